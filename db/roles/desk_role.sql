-- The role the desks log in with, and what it may do in this database.
--
-- Apply it as a superuser to a database built from db/schema and
-- db/procedures (the library's own server, or the local one of scripts/run),
-- again after every change of those files:
--
--     psql -X -v ON_ERROR_STOP=1 -d <database> -f db/roles/desk_role.sql
--
-- then give the role its password (psql: \password consign_desk) and name it
-- with UID/PWD in qorlan.ini or in the desk accounts' libpq password files.
-- The role is made once per server (a later run keeps its password); its
-- rights are granted per database and set anew by every run.
--
-- The role is no superuser, creates no database, role, schema or table, and
-- holds no right to read or write server files or to run server programs. It
-- reads the tables the program reads, writes only those the program writes,
-- and of a row already there only the columns the program changes (which its
-- row locks need too), and runs only the server procedures the program calls;
-- the procedures run with the caller's rights, so what they write is granted
-- here too. The worker rights (user_auth_lst) are checked by
-- the program, not by the server: whoever holds this role's password can do
-- what any worker can, which is why it stays with the desk accounts.
--
-- The procedures of db/procedures are no longer open to every role (PUBLIC):
-- another client of the server that calls them needs EXECUTE granted to its
-- own role.

\set ON_ERROR_STOP 1
set client_min_messages = warning;

do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'consign_desk') then
        create role consign_desk login;
    end if;
end
$$;
alter role consign_desk login nosuperuser nocreatedb nocreaterole noreplication nobypassrls inherit;

-- Nothing held through another role (pg_execute_server_program,
-- pg_read_server_files, ...).
select format('revoke %I from consign_desk', r.rolname)
  from pg_auth_members m join pg_roles r on r.oid = m.roleid
 where m.member = (select oid from pg_roles where rolname = 'consign_desk') \gexec

-- Start from nothing in this database.
revoke all on all tables in schema public from consign_desk;
revoke all on all sequences in schema public from consign_desk;
revoke all on all functions in schema public from consign_desk;
revoke all on all procedures in schema public from consign_desk;
-- No role but the schema's owner creates anything in it (the default since
-- PostgreSQL 15; a database made by an older server keeps the old right).
revoke create on schema public from public;
revoke all on schema public from consign_desk;
grant usage on schema public to consign_desk;

-- Read: every table the program reads.
grant select on
    schema_version, sys_clock, msg_mst, sys_comm_para, tmp_itemlist, job_type, wkr_job_qty,
    circ_rule, rule_comp, group_rule_comp, loca_group, location_lst, location_sort,
    close_day, open_time, stat_type_code, circ_type_code, circ_type_sort,
    classifica_code, cls_group, stat_template, doc_type_code, carrier_code,
    get_mode_code, language_code, country_code, reader_type, lend_grd,
    violate_code, department, limit_type, reader_portrait,
    lib_worker, user_comp_lst, loca_comp_lst, user_auth_lst, user_location,
    marc, marc_data, marc_idx, marc_idx_para, title_field, stopword, max_class_serial,
    reader, reader_cert, cert_loss, lend_hist, lend_hist_bak, exceed_fine_lst,
    lost_recoup_lst, deposit_account_lst,
    call_no_lst, indi_acct, item, lend_lst, preg_lst, preg_arri_lst, reader_volt_lst,
    relegate_lst, relegate_arri_lst, deal_batch_lst, deal_log, alloc_record
to consign_desk;

-- Write: what the desk, the find desk, the management windows, the fine
-- settlement, the workload counter and the password change write (through the
-- procedures too). The circulation rule editor, which no menu opens, is left
-- without the rights it would need (lt_circ_rule, circ_rule).
grant insert, delete on relegate_lst, lend_lst to consign_desk;
grant insert on relegate_arri_lst, exceed_fine_lst, preg_arri_lst, wkr_job_qty, lend_hist, deposit_account_lst
to consign_desk;
-- Of a row already there, the role may change only the columns that the
-- program's statements and the procedures it calls change (the procedures
-- write only the values they are given, and the workload counter adds to its
-- three counts); a row lock needs one of them.
grant update (relegate_no, relegate_keep_days, relegate_end_date, relegate_flag) on relegate_lst to consign_desk;
grant update (relegate_keep_days, relegate_keep_end_date, relegate_lend_date, relegate_ret_date,
              relegate_ret_location, relegate_end_flag) on relegate_arri_lst to consign_desk;
grant update (lend_date, norm_ret_date, resp_wkr) on lend_lst to consign_desk;
grant update (location, book_lend_flag, year_circ_times, total_circ_times, fst_use_date, last_use_date) on item
to consign_desk;
grant update (preg_flag) on preg_lst to consign_desk;
grant update (pregarri_deal_flag) on preg_arri_lst to consign_desk;
grant update (real_fine_amt, bill_no, fine_date, debt_deal_flag, resp_wkr, remark) on exceed_fine_lst
to consign_desk;
grant update (kind, volume, amount) on wkr_job_qty to consign_desk;
grant update (volt_flag, debt_flag, total_lend_qty, year_lend_qty, obligate) on reader to consign_desk;
grant update (volt_deal_flag) on reader_volt_lst to consign_desk;
-- Locked with the reader's row and never written: the role gets the right to
-- update the card's issuing worker alone (shown, never judged by the desks),
-- so that it may not change a card's dates, state, reader or fee.
grant update (resp_wkr) on reader_cert to consign_desk;
grant update (password) on lib_worker to consign_desk;

-- The server procedures: none is open to every role, and the role runs those
-- the program calls (lt_retpregbook through lt_retpregbook_held; the clock's
-- functions in the procedures and in the program's reads, desk_take_now at the
-- start of an action's locks; desk_given_set in the procedures that update a
-- row).
revoke execute on function desk_clock(), desk_now(), desk_take_now(text), desk_given_set(regclass, text[], text[])
from public;
revoke execute on procedure
    sys_getserverdate, xt_wkr_job_qty, lt_circ_rule,
    lt_upd_reader_new, lt_upd_exceed_fine_lst, insert_deposit_account_lst,
    lt_lendbook_new, lt_lendbook, lt_retbook_new, lt_retpregbook, lt_retpregbook_held,
    lt_modiloca, lt_upd_reader_volt_lst, lt_upd_reader
from public;
grant execute on function desk_clock(), desk_now(), desk_take_now(text), desk_given_set(regclass, text[], text[])
to consign_desk;
grant execute on procedure
    sys_getserverdate, xt_wkr_job_qty,
    lt_upd_reader_new, lt_upd_exceed_fine_lst, insert_deposit_account_lst,
    lt_lendbook_new, lt_lendbook, lt_retbook_new, lt_retpregbook, lt_retpregbook_held,
    lt_modiloca, lt_upd_reader_volt_lst, lt_upd_reader
to consign_desk;
