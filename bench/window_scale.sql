-- The rows window_scale adds to the large library (desk_large_library.sql):
-- 50,000 copies found at A2 for readers with a mail address, of titles
-- without a record, 5,000 of them notified 40 days ago and the rest 41 days
-- ago; and 1,000,000 titles GW0000000.. whose title key WIDE<n> (seven
-- digits) a prefix search finds in tens or all at once. Idempotent.

do $$
begin
    if exists (select 1 from marc where marc_rec_no = 'GW0000000') then
        raise notice 'window_scale rows present';
        return;
    end if;

    insert into relegate_arri_lst (cert_id, prop_no, call_no, relegate_arri_date, relegate_noti_date,
                                   relegate_keep_days, relegate_keep_end_date, relegate_location,
                                   relegate_find_location, relegate_end_flag, resp_wkr, relegate_date)
    select 'GR' || lpad(n::text, 6, '0'), 'GP' || lpad((620000 + n)::text, 7, '0'),
           'G' || lpad(((620000 + n) % 300000 + 1)::text, 6, '0'),
           to_char(desk_now()::date - 42, 'YYYY-MM-DD'),
           to_char(desk_now()::date - case when n <= 5000 then 40 else 41 end, 'YYYY-MM-DD'), 7,
           to_char(desk_now()::date - 35, 'YYYY-MM-DD'), 'D2', 'D1', '2', '0001',
           to_char(desk_now()::date - 45, 'YYYY-MM-DD')
      from generate_series(1, 50000) n;
    update reader set email = lower(cert_id) || '@example.com' where cert_id between 'GR000001' and 'GR050000';

    insert into marc (marc_rec_no, marc_type, marc_use_flag, m_call_no, m_title, m_author, m_publisher, m_isbn)
    select 'GW' || lpad(n::text, 7, '0'), '0', '1', 'W' || lpad(n::text, 7, '0'),
           '宽书名' || n, '作者' || (n % 5000), '出版社' || (n % 300), '978-9-' || lpad(n::text, 7, '0') || '-1'
      from generate_series(0, 999999) n;
    insert into marc_idx (marc_rec_no, marc_idx_grp, marc_idx_cont)
    select 'GW' || lpad(n::text, 7, '0'), '02', 'WIDE' || lpad(n::text, 7, '0')
      from generate_series(0, 999999) n;
end $$;

analyze;
