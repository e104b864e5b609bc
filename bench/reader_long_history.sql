-- Grows the large library of desk_large_library.sql for the reader list
-- benchmark: reader GR000501 with 5,000 and reader GR000502 with 20,000 closed
-- loans in the last year, each loan of another copy (nearly every one of
-- another title). Idempotent.

do $$
begin
    if exists (select 1 from lend_hist where cert_id_f = 'GR000502') then
        raise notice 'long reader histories present';
        return;
    end if;

    insert into lend_hist (cert_id_f, prop_no_f, lend_date, ret_date, excd_days, renew_times, asback_times,
                           resp_wkr, ret_wkr, preg_flag, rele_flag, rule_no_f)
    select r.cert_id, 'GP' || lpad((k * 7919 % 1000000 + 1)::text, 7, '0'),
           to_char(desk_now()::date - (k % 350) - 10, 'YYYY-MM-DD') || ' 09:00:00',
           to_char(desk_now()::date - (k % 350), 'YYYY-MM-DD') || ' 17:00:00', k % 3, 0, 0, '0001', '0002', '0',
           '0', 'R1'
      from (values ('GR000501', 5000), ('GR000502', 20000)) r(cert_id, loans),
           generate_series(1, r.loans) k;
end $$;

analyze;
