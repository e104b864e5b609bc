-- Grows the large library of desk_large_library.sql for the benchmark of the
-- windows with long lists (list_windows), each list at three sizes:
--   fines:  readers GR000601, GR000602, GR000603 with 500, 5,000 and 50,000
--           open fines at A1 (copies whose titles have records), their
--           stored totals to match;
--   queues: 5,000 titles waiting at B1 (A1 has its 50,000 already);
--   copies: records GM900101, GM900102, GM900103 with 1,000, 10,000 and
--           100,000 copies (copy register and circulation rows, a few lent);
--   loans:  readers GR000611, GR000612, GR000613 with 1,000, 10,000 and
--           100,000 closed loans in the last year, each of another copy.
-- Idempotent.

do $$
begin
    if exists (select 1 from call_no_lst where call_no = 'G900101') then
        raise notice 'list window rows present';
        return;
    end if;

    -- Fine j of a reader is of copy (j - 1) % 20,000 + 1 + 300,000 * ((j - 1) / 20,000):
    -- titles 1..20,001, the ones with records.
    insert into exceed_fine_lst (prop_no, cert_id, lend_date, norm_ret_date, ret_date, time_unit, fine_amt,
                                 debt_deal_flag, remark, location_f, rule_no_f)
    select 'GP' || lpad(((j - 1) % 20000 + 1 + 300000 * ((j - 1) / 20000))::text, 7, '0'), r.cert_id,
           to_char(desk_now()::date - 400 + j % 300, 'YYYY-MM-DD') || ' 10:00:00',
           to_char(desk_now()::date - 370 + j % 300, 'YYYY-MM-DD'),
           to_char(desk_now()::date - 360 + j % 300, 'YYYY-MM-DD') || ' 16:00:00', 'D', 1.00, '0',
           '超期', 'A1', 'R1'
      from (values ('GR000601', 500), ('GR000602', 5000), ('GR000603', 50000)) r(cert_id, fines),
           generate_series(1, r.fines) j;
    update reader set debt_flag = f.total
      from (select cert_id, sum(fine_amt) as total from exceed_fine_lst
             where cert_id in ('GR000601', 'GR000602', 'GR000603') and debt_deal_flag = '0' group by cert_id) f
     where reader.cert_id = f.cert_id;

    -- Titles 50,001..55,000 wait at B1, one request each, by readers 1,001..
    insert into relegate_lst (cert_id, call_no, location, relegate_no, relegate_date, relegate_keep_days,
                              relegate_end_date, relegate_location, wkr_no, relegate_flag)
    select 'GR' || lpad((1000 + n)::text, 6, '0'), 'G' || lpad((50000 + n)::text, 6, '0'), 'B1', 1,
           to_char(desk_now()::date - 1, 'YYYY-MM-DD'), 7, to_char(desk_now()::date + 6, 'YYYY-MM-DD'), 'D1',
           '0001', '0'
      from generate_series(1, 5000) n;

    -- Three records of many copies.
    insert into marc (marc_rec_no, marc_type, marc_use_flag, m_call_no, m_title, m_author, m_publisher, m_isbn)
    select 'GM9001' || t.n, 'C', '1', 'G9001' || t.n, t.name, '作者', '出版社', '978-7-9001' || t.n || '-1'
      from (values ('01', '一千复本书'), ('02', '一万复本书'), ('03', '十万复本书')) t(n, name);
    insert into call_no_lst (call_no, marc_rec_no, circ_type_code, lend_grd)
    select 'G9001' || n, 'GM9001' || n, '01', '1' from (values ('01'), ('02'), ('03')) t(n);
    insert into item (prop_no, bar_code, call_no, marc_rec_no, location, book_stat_code, book_lend_flag, price,
                      in_date, year_circ_times, total_circ_times)
    select 'GT' || t.n || lpad(k::text, 6, '0'), 'GTB' || t.n || lpad(k::text, 6, '0'), 'G9001' || t.n,
           'GM9001' || t.n, (array['A1', 'B1', 'A2'])[k % 3 + 1], case when k % 50 = 0 then '42' else '41' end,
           case when k % 1000 = 0 then '1' else '0' end, '30.00', '2024-01-01', k % 5, k % 17
      from (values ('01', 1000), ('02', 10000), ('03', 100000)) t(n, copies), generate_series(1, t.copies) k;
    insert into indi_acct (prop_no, call_no, bar_code, dis_location, year, vol_peri, book_stat_code, price,
                           carrier_code, in_date, rec_flag_upt_date, resp_wkr, marc_rec_no)
    select prop_no, call_no, bar_code, location, '2024', null, book_stat_code, price, '01', in_date, in_date, '0001',
           marc_rec_no
      from item where marc_rec_no in ('GM900101', 'GM900102', 'GM900103');

    -- Closed loans in the last year, loan k of copy k * 7,919 % 1,000,000 + 1.
    insert into lend_hist (cert_id_f, prop_no_f, lend_date, ret_date, excd_days, renew_times, asback_times,
                           resp_wkr, ret_wkr, marc_rec_no_f, preg_flag, rele_flag, rule_no_f)
    select r.cert_id, 'GP' || lpad((k * 7919 % 1000000 + 1)::text, 7, '0'),
           to_char(desk_now()::date - (k % 340) - 20, 'YYYY-MM-DD') || ' 09:00:00',
           to_char(desk_now()::date - (k % 340) - 5, 'YYYY-MM-DD') || ' 17:00:00', k % 3, 0, 0, '0001', '0002',
           'GM' || lpad(((k * 7919 % 1000000 + 1) % 300000 + 1)::text, 6, '0'), '0', '0', 'R1'
      from (values ('GR000611', 1000), ('GR000612', 10000), ('GR000613', 100000)) r(cert_id, loans),
           generate_series(1, r.loans) k;
end $$;

analyze;
