-- The largest queue of list_windows: 500,000 titles waiting at A2, one request
-- each (200,000 titles G300001.. added to the 300,000 of the large library,
-- with headers but no records), by readers 1,001..100,000. Idempotent; about
-- half a minute.

do $$
begin
    if exists (select 1 from call_no_lst where call_no = 'G500000') then
        raise notice 'queue of 500,000 titles present';
        return;
    end if;
    insert into marc (marc_rec_no, marc_type, marc_use_flag, m_call_no, m_title, m_author, m_publisher, m_isbn)
    select 'GM' || lpad(n::text, 6, '0'), '0', '1', 'G' || lpad(n::text, 6, '0'), '书名' || n, '作者' || (n % 5000),
           '出版社' || (n % 300), '978-7-' || lpad(n::text, 6, '0') || '-1'
      from generate_series(300001, 500000) n;
    insert into call_no_lst (call_no, marc_rec_no, circ_type_code, lend_grd)
    select 'G' || lpad(n::text, 6, '0'), 'GM' || lpad(n::text, 6, '0'), '01', '1'
      from generate_series(300001, 500000) n;
    insert into relegate_lst (cert_id, call_no, location, relegate_no, relegate_date, relegate_keep_days,
                              relegate_end_date, relegate_location, wkr_no, relegate_flag)
    select 'GR' || lpad(((n - 1) % 99000 + 1001)::text, 6, '0'), 'G' || lpad(n::text, 6, '0'), 'A2', 1,
           to_char(desk_now()::date - 1, 'YYYY-MM-DD'), 7, to_char(desk_now()::date + 6, 'YYYY-MM-DD'), 'D1',
           '0001', '0'
      from generate_series(1, 500000) n;
end $$;

analyze;
