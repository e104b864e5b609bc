-- Invariants of the circulation and money records. Every row returned names a
-- broken invariant; none means the records are sound. The concurrency and
-- lost-connection tests run it after every test.

-- Waiting numbers of one queue (title at a location) are positive, each once.
-- (Cancelling the expired requests of a location leaves gaps behind.)
select 'queue ' || call_no || '@' || location || ' numbers ' || string_agg(relegate_no::text, ',' order by relegate_no)
  from relegate_lst where relegate_flag = '0'
 group by call_no, location
having count(distinct relegate_no) <> count(*) or min(relegate_no) < 1
union all
-- A reader waits once per title.
select 'reader ' || cert_id || ' waits ' || count(*) || ' times for ' || call_no
  from relegate_lst where relegate_flag = '0'
 group by cert_id, call_no having count(*) > 1
union all
-- The waiting, still valid requests of a queue stay within the limit (a
-- negative setting is the number itself, a positive one per lendable copy).
select 'queue ' || w.call_no || '@' || w.location || ' has ' || w.n || ' waiting, limit ' || w.lim
  from (select r.call_no, r.location, count(*) as n,
               (select case when p.v < 0 then -p.v
                            else p.v * (select count(*) from item i where i.call_no = r.call_no
                                           and i.location = r.location and i.book_stat_code = '41') end
                  from (select coalesce(nullif(trim(sys_para_value), ''), '0')::numeric as v
                          from sys_comm_para where sys_para_code = 8) p) as lim
          from relegate_lst r
         where r.relegate_flag = '0' and r.relegate_end_date >= to_char(desk_now(), 'YYYY-MM-DD')
         group by r.call_no, r.location) w
 where w.n > w.lim
union all
-- A copy on loan (to a reader or to a consignment) has one loan; any other has none.
select 'copy ' || i.prop_no || ' flagged ' || i.book_lend_flag || ' has ' || count(l.prop_no) || ' loans'
  from item i left join lend_lst l on l.prop_no = i.prop_no
 group by i.prop_no, i.book_lend_flag
having (i.book_lend_flag in ('1', '3') and count(l.prop_no) <> 1)
    or (i.book_lend_flag in ('0', '2') and count(l.prop_no) <> 0)
union all
-- A copy flagged found has one open found row; one with an open found row is flagged found.
select 'copy ' || i.prop_no || ' flagged ' || i.book_lend_flag || ' has ' || count(f.id) || ' open found rows'
  from item i left join relegate_arri_lst f on f.prop_no = i.prop_no and f.relegate_end_flag in ('1', '2')
 group by i.prop_no, i.book_lend_flag
having (i.book_lend_flag = '3' and count(f.id) <> 1) or (i.book_lend_flag <> '3' and count(f.id) <> 0)
union all
-- An open found row has its loan: the copy lent to the requester it was found for.
select 'found copy ' || f.prop_no || ' has no loan of ' || f.cert_id
  from relegate_arri_lst f where f.relegate_end_flag in ('1', '2')
   and not exists (select 1 from lend_lst l where l.prop_no = f.prop_no and l.cert_id = f.cert_id)
union all
select 'collected copy ' || f.prop_no || ' has no loan of ' || f.cert_id
  from relegate_arri_lst f where f.relegate_end_flag = '3'
   and not exists (select 1 from lend_lst l where l.prop_no = f.prop_no and l.cert_id = f.cert_id)
union all
-- A copy goes home (or is lent on) only when the requester's loan has ended:
-- no such row after the collection of a loan still open. (A row of an earlier
-- loan may still wait for its acceptance when the copy is found again.)
select 'copy ' || f.prop_no || ' travels home still lent to ' || f.cert_id
  from relegate_arri_lst f where f.relegate_end_flag in ('4', '6')
   and exists (select 1 from lend_lst l, relegate_arri_lst o
                where l.prop_no = f.prop_no and l.cert_id = f.cert_id and o.prop_no = f.prop_no
                  and o.cert_id = f.cert_id and o.relegate_end_flag = '3' and o.id < f.id)
union all
-- Dates of the loans and returns. A loan has its due date, and is not due
-- before it was lent (a day loan on its day at the earliest; an hour loan,
-- "yyyy-mm-ddhh:mm:ss", at its time).
select 'loan of ' || prop_no || ' to ' || cert_id || ' has no due date'
  from lend_lst where coalesce(norm_ret_date, '') = ''
union all
select 'loan of ' || prop_no || ' to ' || cert_id || ' lent ' || lend_date || ' is due ' || norm_ret_date
  from lend_lst
 where lend_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$'
   and case when norm_ret_date ~ '^\d{4}-\d{2}-\d{2}$' then norm_ret_date < left(lend_date, 10)
            when norm_ret_date ~ '^\d{4}-\d{2}-\d{2} ?\d{2}:\d{2}:\d{2}$'
                then left(norm_ret_date, 10) || ' ' || right(norm_ret_date, 8) < lend_date
            else false end
union all
-- No return before its loan.
select 'return of ' || prop_no_f || ' by ' || cert_id_f || ' at ' || ret_date || ', lent ' || lend_date
  from lend_hist
 where lend_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$' and ret_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$'
   and ret_date < lend_date
union all
-- A copy's loans never overlap: each is lent no earlier than every return of
-- the copy lent before it (times "yyyy-mm-dd hh:mm:ss" compare as texts).
select 'copy ' || o.p || ' lent ' || o.l || ', returned from an earlier loan ' || o.prev
  from (select p, l, max(r) over (partition by p order by l, r nulls last
                                  rows between unbounded preceding and 1 preceding) as prev
          from (select prop_no_f collate "C" as p, lend_date collate "C" as l, ret_date collate "C" as r
                  from lend_hist
                 where lend_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$'
                   and ret_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$'
                union all
                select prop_no, lend_date, null from lend_lst
                 where lend_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$') loans) o
 where o.l < o.prev
union all
-- A settlement is never dated before its fine: neither the fine row's date
-- nor its journal row's lies before the return that made the fine.
select 'fine of ' || prop_no || ' by ' || cert_id || ' returned ' || ret_date || ', settled ' || fine_date
  from exceed_fine_lst
 where debt_deal_flag = '1' and fine_date < ret_date
   and ret_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$'
   and fine_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$'
union all
select 'bill ' || d.bill_no || ' booked ' || d.oper_date || ', its fine of ' || f.prop_no || ' returned ' || f.ret_date
  from deposit_account_lst d
  join exceed_fine_lst f on f.bill_no = d.bill_no and f.debt_deal_flag = '1'
 where d.oper_date < f.ret_date
   and f.ret_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$'
   and d.oper_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$'
union all
-- The rows of one return carry its one day: its fine is dated as its history
-- row, and the row a copy away from home travels with (no finding desk) as a
-- return of the copy by the borrower (when the history holds any).
select 'fine of ' || f.prop_no || ' by ' || f.cert_id || ' returned ' || f.ret_date || ', history ' || h.ret_date
  from exceed_fine_lst f
  join lend_hist h on h.prop_no_f = f.prop_no and h.cert_id_f = f.cert_id and h.lend_date = f.lend_date
 where left(f.ret_date, 10) is distinct from left(h.ret_date, 10)
union all
select 'copy ' || t.prop_no || ' travels home from ' || t.cert_id || ' since ' || t.relegate_ret_date
       || ', no return of that day'
  from relegate_arri_lst t
 where t.relegate_find_location is null and t.relegate_end_flag in ('4', '5', '6')
   and exists (select 1 from lend_hist h where h.prop_no_f = t.prop_no and h.cert_id_f = t.cert_id)
   and not exists (select 1 from lend_hist h where h.prop_no_f = t.prop_no and h.cert_id_f = t.cert_id
                      and left(h.ret_date, 10) = t.relegate_ret_date)
union all
-- A return's fine follows the loan's overdue days (or hours) under its rule:
-- counted from the due date it was judged by to the return, priced by the
-- rule, its decimals as system parameter 9 keeps them.
select 'fine of ' || o.prop_no || ' by ' || o.cert_id || ': ' || o.fine_amt || ' for ' || o.excd_days
       || o.time_unit || ', the rule gives ' || o.due || ' for ' || o.n || o.time_unit
  from (select c.*,
               case c.mode when 1 then trunc(c.raw, 1) when 2 then trunc(c.raw + 0.05, 1) else c.raw end as due
          from (select f.prop_no, f.cert_id, f.fine_amt, f.time_unit, h.excd_days, u.n,
                       case when u.n > r.fst_fine_days
                            then r.fst_fine_days * r.fst_fine_price + (u.n - r.fst_fine_days) * r.other_fine_price
                            else u.n * r.fst_fine_price end as raw,
                       (select coalesce(nullif(trim(sys_para_value), ''), '0')::numeric
                          from sys_comm_para where sys_para_code = 9) as mode
                  from exceed_fine_lst f
                  join lend_hist h on h.prop_no_f = f.prop_no and h.cert_id_f = f.cert_id
                                  and h.lend_date = f.lend_date
                  join circ_rule r on r.rule_no = f.rule_no_f
                  cross join lateral (
                      select case
                          when f.ret_date !~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$' then null
                          when f.time_unit = 'D' and f.norm_ret_date ~ '^\d{4}-\d{2}-\d{2}$'
                              then greatest(0, left(f.ret_date, 10)::date - f.norm_ret_date::date)
                          when f.time_unit = 'H' and f.norm_ret_date ~ '^\d{4}-\d{2}-\d{2} ?\d{2}:\d{2}:\d{2}$'
                              then greatest(0, (left(f.ret_date, 10)::date - left(f.norm_ret_date, 10)::date) * 24
                                    + substr(f.ret_date, 12, 2)::int - left(right(f.norm_ret_date, 8), 2)::int)
                          end as n) u
                 where u.n is not null) c) o
 where o.n <> o.excd_days or o.fine_amt <> o.due
union all
-- A reader's stored unpaid total is the sum of his open fines. The demo reader
-- DZ0007 keeps a stored total (5.00) that disagrees with his open fines (3.00) on
-- purpose: the fine window finds and corrects it.
select 'reader ' || r.cert_id || ' owes ' || r.debt_flag || ', open fines ' || coalesce(o.s, 0)
  from reader r left join (select cert_id, sum(fine_amt) as s from exceed_fine_lst
                            where debt_deal_flag = '0' group by cert_id) o on o.cert_id = r.cert_id
 where r.debt_flag <> coalesce(o.s, 0)
   and not (r.cert_id = 'DZ0007' and r.debt_flag = 5.00 and coalesce(o.s, 0) = 3.00)
union all
-- A journal row of fines books what its rows settled: a payment the amounts
-- charged, a waiver the fines let go.
select 'bill ' || d.bill_no || ' of type ' || d.rec_type || ' books ' || d.amount || ', its fines ' || s.amount
  from deposit_account_lst d
  join (select bill_no, sum(real_fine_amt) as paid, sum(fine_amt) as fines from exceed_fine_lst
         where debt_deal_flag = '1' group by bill_no) f on f.bill_no = d.bill_no
  cross join lateral (select case d.rec_type when '5' then f.paid else f.fines end as amount) s
 where d.amount <> s.amount
union all
-- A bill number is used once.
select 'bill ' || bill_no || ' used ' || count(*) || ' times'
  from deposit_account_lst where bill_no is not null group by bill_no having count(*) > 1;
