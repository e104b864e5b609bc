-- A year of a busy central library on top of the large library of
-- desk_large_library.sql, for the benchmark of the lists over a range of days
-- (year_lists): bench_year(f) adds f times a year's traffic, set-based.
-- A year (f = 1):
--   300,000 finished requests (served or cancelled) over the last 365 days at
--     the ten locations, and 1,000 requests placed in the last week still
--     waiting (one title each, at B1), besides the large library's 100,000;
--   240,000 finished found copies over the year: collected (20 %), lent on
--     (8 %), accepted home (70 %), and on their way home when returned in the
--     last three days (2 %); and 1,000 found in the last week still waiting
--     for collection, besides the large library's 20,000;
--   four more locations (Y1, Y2 of the main library's group, Y3, Y4 of the
--     branch's), ten in all;
--   readers GR000621 and GR000622 with 10,000 and 50,000 open fines.
-- Not idempotent: run once on a fresh clone.

create or replace function bench_year(f integer) returns void language plpgsql as $$
declare
    locations text[] := array['A1', 'B1', 'A2', 'D1', 'D2', 'RR', 'Y1', 'Y2', 'Y3', 'Y4'];
    desks text[] := array['D1', 'D2'];
begin
    insert into location_lst (location, location_name, location_property, short_loca_name, group_id,
                              location_dept)
    values ('Y1', '总馆二库', '01', '二库', '01', '总馆'), ('Y2', '总馆三库', '01', '三库', '01', '总馆'),
           ('Y3', '分馆二库', '05', '分二', '05', '分馆'), ('Y4', '分馆三库', '05', '分三', '05', '分馆')
    on conflict do nothing;

    -- Finished requests: request n of title (n * 7) % 300,000 + 1, reader
    -- n % 200,000 + 1, placed (n % 365) days ago.
    insert into relegate_lst (cert_id, call_no, location, relegate_no, relegate_date, relegate_keep_days,
                              relegate_end_date, relegate_location, wkr_no, relegate_flag)
    select 'GR' || lpad((n % 200000 + 1)::text, 6, '0'), 'G' || lpad(((n * 7) % 300000 + 1)::text, 6, '0'),
           locations[n % 10 + 1], 0, to_char(desk_now()::date - n % 365, 'YYYY-MM-DD'), 7,
           to_char(desk_now()::date - n % 365 + 7, 'YYYY-MM-DD'), desks[n % 2 + 1], '0001',
           case when n % 5 = 0 then '2' else '1' end
      from generate_series(1, 300000 * f) n;
    -- Waiting requests of the last week: titles 150,001.. at B1, one each,
    -- by readers 1.. (who wait for nothing in the large library).
    insert into relegate_lst (cert_id, call_no, location, relegate_no, relegate_date, relegate_keep_days,
                              relegate_end_date, relegate_location, wkr_no, relegate_flag)
    select 'GR' || lpad((n % 100000 + 1)::text, 6, '0'), 'G' || lpad((150000 + n)::text, 6, '0'), 'B1', 1,
           to_char(desk_now()::date - n % 7, 'YYYY-MM-DD'), 7, to_char(desk_now()::date - n % 7 + 7, 'YYYY-MM-DD'),
           desks[n % 2 + 1], '0001', '0'
      from generate_series(1, 1000 * f) n;

    -- Finished found copies: copy n % 1,000,000 + 1 found (n % 365) days ago
    -- for reader n % 200,000 + 1, returned two weeks later.
    insert into relegate_arri_lst (cert_id, prop_no, call_no, relegate_arri_date, relegate_noti_date,
                                   relegate_keep_days, relegate_keep_end_date, relegate_lend_date, relegate_ret_date,
                                   relegate_location, relegate_find_location, relegate_ret_location,
                                   relegate_end_flag, resp_wkr, relegate_date)
    select 'GR' || lpad((n % 200000 + 1)::text, 6, '0'), 'GP' || lpad((n % 1000000 + 1)::text, 7, '0'),
           'G' || lpad(((n % 1000000 + 1) % 300000 + 1)::text, 6, '0'), d.arri, d.arri, 7,
           to_char(d.day + 7, 'YYYY-MM-DD'), to_char(d.day + 2, 'YYYY-MM-DD'),
           case when s.flag in ('4', '5') then to_char(least(d.day + 14, desk_now()::date), 'YYYY-MM-DD') end,
           desks[n % 2 + 1], locations[n % 10 + 1], case when s.flag in ('4', '5') then locations[n % 10 + 1] end,
           s.flag, '0001', to_char(d.day - 3, 'YYYY-MM-DD')
      from generate_series(1, 240000 * f) n,
           lateral (select desk_now()::date - n % 365 as day,
                           to_char(desk_now()::date - n % 365, 'YYYY-MM-DD') as arri) d,
           lateral (select case when n % 50 = 0 and n % 365 < 17 then '4'
                                when n % 100 < 20 then '3'
                                when n % 100 < 28 then '6'
                                else '5' end as flag) s;
    -- Found copies of the last week still waiting for collection: copies
    -- 700,001.. (the large library's are 600,001..620,000).
    insert into relegate_arri_lst (cert_id, prop_no, call_no, relegate_arri_date, relegate_noti_date,
                                   relegate_keep_days, relegate_keep_end_date, relegate_location,
                                   relegate_find_location, relegate_end_flag, resp_wkr, relegate_date)
    select 'GR' || lpad((n % 200000 + 1)::text, 6, '0'), 'GP' || lpad((700000 + n)::text, 7, '0'),
           'G' || lpad(((700000 + n) % 300000 + 1)::text, 6, '0'), to_char(desk_now()::date - n % 7, 'YYYY-MM-DD'),
           to_char(desk_now()::date - n % 7, 'YYYY-MM-DD'), 7, to_char(desk_now()::date - n % 7 + 7, 'YYYY-MM-DD'),
           desks[n % 2 + 1], locations[n % 3 + 1], case when n % 3 = 0 then '1' else '2' end, '0001',
           to_char(desk_now()::date - n % 7 - 3, 'YYYY-MM-DD')
      from generate_series(1, 1000 * f) n;

    -- Readers with 10,000 and 50,000 open fines of copies whose titles have
    -- records (titles 1..20,000), their stored totals to match.
    insert into exceed_fine_lst (prop_no, cert_id, lend_date, norm_ret_date, ret_date, time_unit, fine_amt,
                                 debt_deal_flag, remark, location_f, rule_no_f)
    select 'GP' || lpad(((j - 1) % 20000 + 1 + 300000 * ((j - 1) / 20000))::text, 7, '0'), r.cert_id,
           to_char(desk_now()::date - 400 + j % 300, 'YYYY-MM-DD') || ' 10:00:00',
           to_char(desk_now()::date - 370 + j % 300, 'YYYY-MM-DD'),
           to_char(desk_now()::date - 360 + j % 300, 'YYYY-MM-DD') || ' 16:00:00', 'D', 1.00, '0', '超期', 'A1',
           'R1'
      from (values ('GR000621', 10000), ('GR000622', 50000)) r(cert_id, fines), generate_series(1, r.fines) j;
    update reader set debt_flag = t.total
      from (select cert_id, sum(fine_amt) as total from exceed_fine_lst
             where cert_id in ('GR000621', 'GR000622') and debt_deal_flag = '0' group by cert_id) t
     where reader.cert_id = t.cert_id;
end $$;
