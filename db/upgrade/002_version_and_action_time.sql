-- Version 1 to 2. Version 1 is any library built before the schema recorded
-- its version; two such builds are in use, and this step brings either to
-- version 2 (hence the "if not exists" below):
--   - the version record itself;
--   - an action's own time: desk_clock() is the clock, desk_now() the time the
--     action took with desk_take_now(), else the clock;
--   - no loan without its due date;
--   - a return never dated before its loan (lt_retbook_new);
--   - the queue management's list of the titles waiting at a location.

create table if not exists schema_version (
    id      integer primary key default 1 check (id = 1),
    version integer not null
);
insert into schema_version (version) select 1 where not exists (select 1 from schema_version);

-- The clock itself, read anew at every call.
-- PL/pgSQL, not SQL: a SQL function with a subquery is not inlined, and the
-- server then plans its body anew in every statement that calls it (a fifth of
-- a millisecond a call); a PL/pgSQL function keeps its plan for the session.
create or replace function desk_clock() returns timestamp
language plpgsql stable as $$
declare
    v_pinned timestamp;
    v_zone   text;
begin
    select pinned_at, time_zone into v_pinned, v_zone from sys_clock where id = 1;
    return coalesce(v_pinned, clock_timestamp() at time zone coalesce(v_zone, 'Asia/Shanghai'));
end
$$;

-- The time of the action in whose transaction it is called: the one the
-- action took (desk_take_now), else the clock. Everything a desk action writes
-- and every procedure it calls after taking its time is dated by that one
-- reading, whatever the clock does meanwhile.
create or replace function desk_now() returns timestamp
language plpgsql stable as $$
declare
    v_taken text := current_setting('desk.action_now', true);
begin
    if v_taken is not null and v_taken <> '' then
        return v_taken::timestamp;
    end if;
    return desk_clock();
end
$$;

-- Takes the time of the action, to the second, for the rest of the calling
-- transaction and gives it as "yyyy-mm-dd hh:mm:ss": the clock, or `p_after`
-- when that is later ("yyyy-mm-dd hh:mm:ss" of a row the action follows, such
-- as the loan a return closes: in the hour that repeats in autumn the clock
-- may stand before it). A desk action takes it first in the round trip that
-- takes its locks, after its questions.
create or replace function desk_take_now(p_after text default null) returns text
language plpgsql volatile as $$
declare
    v_now text := to_char(desk_clock(), 'YYYY-MM-DD HH24:MI:SS');
begin
    if p_after ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$' and p_after > v_now then
        begin
            v_now := to_char(p_after::timestamp, 'YYYY-MM-DD HH24:MI:SS');
        exception when others then
            null; -- not a time: the clock stands
        end;
    end if;
    perform set_config('desk.action_now', v_now, true);
    return v_now;
end
$$;

-- An open loan without its due date cannot be given one here: which date is
-- right is the library's to say. The step stops, naming them, and leaves the
-- library as it was; once each has its date the step goes through.
do $$
declare
    v_loans text;
begin
    select string_agg(format('copy %s lent to %s on %s', prop_no, cert_id, coalesce(lend_date, '?')), '; '
                      order by prop_no)
      into v_loans from lend_lst where norm_ret_date is null;
    if v_loans is not null then
        raise exception 'open loans without a due date: %', v_loans
            using hint = 'Give each its due date (UPDATE lend_lst SET norm_ret_date = ''yyyy-mm-dd'' '
                         'WHERE prop_no = ...), then upgrade again.';
    end if;
end
$$;
alter table lend_lst alter column norm_ret_date set not null;

-- Close a loan: history row, fine row and unpaid total, copy back on the shelf.
create or replace procedure lt_retbook_new(
    p_prop_no text, p_cert_id text, p_due text, p_count integer, p_fine numeric,
    p_unit text, p_fine_text text, p_wkr_no text)
language plpgsql as $$
declare
    v_loan lend_lst%rowtype;
    v_now  text := to_char(desk_now(), 'YYYY-MM-DD HH24:MI:SS');
    v_fine numeric(12,2) := round(coalesce(p_fine, 0), 2);
begin
    select * into v_loan from lend_lst
     where prop_no = p_prop_no and cert_id = p_cert_id for update;
    if not found then
        raise exception using errcode = 'P0001',
            message = 'ORA-20004: 无此借阅记录：' || coalesce(p_prop_no, '');
    end if;
    -- Never returned before it was lent: in the hour the clock repeats in
    -- autumn the return takes the loan's time.
    if v_loan.lend_date ~ '^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$' and v_loan.lend_date > v_now then
        v_now := v_loan.lend_date;
    end if;

    insert into lend_hist (cert_id_f, prop_no_f, lend_date, ret_date, excd_days,
                           renew_date, renew_times, asback_date, asback_times,
                           resp_wkr, ret_wkr, marc_rec_no_f, cls_id, attachment, preg_flag, rele_flag, rule_no_f)
    values (v_loan.cert_id, v_loan.prop_no, v_loan.lend_date, v_now, coalesce(p_count, 0),
            v_loan.renew_date, coalesce(v_loan.renew_times, 0), v_loan.asback_date, coalesce(v_loan.asback_times, 0),
            v_loan.resp_wkr, p_wkr_no, (select marc_rec_no from item where prop_no = p_prop_no),
            v_loan.cls_id, v_loan.attachment,
            v_loan.preg_flag, v_loan.rele_flag, v_loan.rule_no_f);

    if v_fine > 0 then
        insert into exceed_fine_lst (prop_no, cert_id, lend_date, norm_ret_date, ret_date,
                                     time_unit, fine_amt, real_fine_amt, debt_deal_flag,
                                     remark, location_f, renew_date, renew_times,
                                     asback_date, asback_times, rule_no_f)
        values (v_loan.prop_no, v_loan.cert_id, v_loan.lend_date, coalesce(p_due, v_loan.norm_ret_date), v_now,
                coalesce(nullif(p_unit, ''), 'D'), v_fine, 0, '0',
                p_fine_text, v_loan.location_f, v_loan.renew_date, coalesce(v_loan.renew_times, 0),
                v_loan.asback_date, coalesce(v_loan.asback_times, 0), v_loan.rule_no_f);
        update reader set debt_flag = coalesce(debt_flag, 0) + v_fine where cert_id = p_cert_id;
    end if;

    delete from lend_lst where prop_no = p_prop_no and cert_id = p_cert_id;
    update item set book_lend_flag = '0' where prop_no = p_prop_no;
end $$;

-- The titles waiting at a location, in call-number order (queue management's list).
create index if not exists relegate_lst_wait_loca_idx on relegate_lst (location, call_no)
    where relegate_flag = '0';
