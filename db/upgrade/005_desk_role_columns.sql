-- Version 4 to 5: the desks' role writes only the columns the desks write.
-- The procedures that update a row by position write only the values they are
-- given (desk_given_set), and the role's right to update whole tables becomes
-- the right to update the columns the program's statements and those
-- procedures change. db/roles/desk_role.sql, which the upgrade applies after
-- the last step, makes the same grants; the step holds the change itself.

-- The SET list of an update that writes only the values given: for each
-- column of `p_cols` whose value in `p_vals` (the same place) is not NULL,
-- "<column> = ($1[<place>])::<the column's type>", the values to be passed as
-- the first parameter of the statement; NULL when none is given. A procedure
-- that leaves a column unchanged for a NULL value so writes no other column,
-- and its caller needs the right to update those columns alone.
create or replace function desk_given_set(p_table regclass, p_cols text[], p_vals text[]) returns text
language sql stable as $$
    select string_agg(format('%I = ($1[%s])::%s', c.col, c.n, format_type(a.atttypid, a.atttypmod)), ', '
                      order by c.n)
      from unnest(p_cols, p_vals) with ordinality as c(col, val, n)
      join pg_attribute a on a.attrelid = p_table and a.attname = c.col and a.attnum > 0 and not a.attisdropped
     where c.val is not null
$$;

-- Update a reader row: 31 values in the column order of reader.
create or replace procedure lt_upd_reader_new(
    p_cert_id text, p_redr_type_code text, p_lend_grd text, p_r_dep_id text,
    p_name text, p_sex text, p_birthday text, p_id_card text,
    p_education text, p_occupation text, p_duty text, p_position text,
    p_dept text, p_address text, p_postcode text, p_tele text,
    p_mobile text, p_volt_flag numeric, p_debt_flag numeric, p_redr_reg_day text,
    p_redr_del_day text, p_redr_flag text, p_email text, p_code01 text,
    p_code02 text, p_remark text, p_total_lend_qty numeric, p_year_lend_qty numeric,
    p_deposit numeric, p_obligate numeric, p_password text)
language plpgsql as $$
declare
    -- Positions 2 to 31: the columns, and the values given for them.
    v_cols constant text[] := array[
        'redr_type_code', 'lend_grd', 'r_dep_id', 'name', 'sex', 'birthday', 'id_card', 'education',
        'occupation', 'duty', 'position', 'dept', 'address', 'postcode', 'tele', 'mobile',
        'volt_flag', 'debt_flag', 'redr_reg_day', 'redr_del_day', 'redr_flag', 'email',
        'code01', 'code02', 'remark', 'total_lend_qty', 'year_lend_qty', 'deposit', 'obligate', 'password'];
    v_vals text[] := array[
        p_redr_type_code, p_lend_grd, p_r_dep_id, p_name, p_sex, p_birthday, p_id_card, p_education,
        p_occupation, p_duty, p_position, p_dept, p_address, p_postcode, p_tele, p_mobile,
        p_volt_flag::integer::text, p_debt_flag::text, p_redr_reg_day, p_redr_del_day, p_redr_flag, p_email,
        p_code01, p_code02, p_remark, p_total_lend_qty::integer::text, p_year_lend_qty::integer::text,
        p_deposit::text, p_obligate::text, p_password];
    v_set  text := desk_given_set('reader', v_cols, v_vals);
    v_rows bigint;
begin
    if p_debt_flag < 0 then
        raise exception using errcode = 'P0001', message = 'ORA-20101: 读者欠款总额不能为负数：' || p_debt_flag;
    end if;
    if p_obligate < 0 then
        raise exception using errcode = 'P0001', message = 'ORA-20102: 读者预付款不能为负数：' || p_obligate;
    end if;
    -- Only the columns given are written (desk_given_set).
    if v_set is null then
        select count(*) into v_rows from reader where cert_id = p_cert_id;
    else
        execute 'update reader set ' || v_set || ' where cert_id = $2' using v_vals, p_cert_id;
        get diagnostics v_rows = row_count;
    end if;
    if v_rows = 0 then
        raise exception using errcode = 'P0001', message = 'ORA-20103: 无此读者：' || coalesce(p_cert_id, '');
    end if;
end;
$$;

-- Update an overdue-fine row: 19 values in the column order of exceed_fine_lst,
-- the first three the row's key. Settling a row (debt_deal_flag '1') requires
-- the row to be open still, so no fine is ever settled twice.
create or replace procedure lt_upd_exceed_fine_lst(
    p_prop_no text, p_cert_id text, p_lend_date text,
    p_norm_ret_date text, p_ret_date text, p_time_unit text, p_fine_amt numeric,
    p_renew_date text, p_renew_times numeric, p_asback_date text, p_asback_times numeric,
    p_real_fine_amt numeric, p_bill_no text, p_fine_date text, p_debt_deal_flag text,
    p_resp_wkr text, p_remark text, p_location_f text, p_rule_no_f text)
language plpgsql as $$
declare
    v_flag text;
    -- Positions 4 to 19: the columns, and the values given for them.
    v_cols constant text[] := array[
        'norm_ret_date', 'ret_date', 'time_unit', 'fine_amt', 'renew_date', 'renew_times', 'asback_date',
        'asback_times', 'real_fine_amt', 'bill_no', 'fine_date', 'debt_deal_flag', 'resp_wkr', 'remark',
        'location_f', 'rule_no_f'];
    v_vals text[] := array[
        p_norm_ret_date, p_ret_date, p_time_unit, p_fine_amt::text, p_renew_date, p_renew_times::integer::text,
        p_asback_date, p_asback_times::integer::text, p_real_fine_amt::text, p_bill_no, p_fine_date,
        p_debt_deal_flag, p_resp_wkr, p_remark, p_location_f, p_rule_no_f];
    v_set  text := desk_given_set('exceed_fine_lst', v_cols, v_vals);
begin
    select debt_deal_flag into v_flag
      from exceed_fine_lst
     where prop_no = p_prop_no and cert_id = p_cert_id and lend_date = p_lend_date
       for update;
    if not found then
        raise exception using errcode = 'P0001',
            message = 'ORA-20104: 无此超期罚款记录：' || coalesce(p_prop_no, '') || ' ' || coalesce(p_lend_date, '');
    end if;
    if p_debt_deal_flag = '1' and v_flag <> '0' then
        raise exception using errcode = 'P0001',
            message = 'ORA-20105: 该超期罚款已经处理：' || p_prop_no || ' ' || p_lend_date;
    end if;
    if p_real_fine_amt < 0 or p_fine_amt < 0 then
        raise exception using errcode = 'P0001', message = 'ORA-20106: 罚款金额不能为负数';
    end if;
    -- Only the columns given are written (desk_given_set).
    if v_set is not null then
        execute 'update exceed_fine_lst set ' || v_set || ' where prop_no = $2 and cert_id = $3 and lend_date = $4'
          using v_vals, p_prop_no, p_cert_id, p_lend_date;
    end if;
end;
$$;

-- Violation row keyed by reader and punish date; NULL leaves a column as it is.
create or replace procedure lt_upd_reader_volt_lst(
    p_cert_id text, p_punish_date text, p_volt_code text, p_prop_no text, p_location_f text,
    p_real_fine_amt numeric, p_fine_date text, p_bill_no text, p_froz_end_date text,
    p_volt_deal_flag text, p_resp_wkr text, p_remark text)
language plpgsql as $$
declare
    -- Positions 3 to 12: the columns, and the values given for them.
    v_cols constant text[] := array[
        'volt_code', 'prop_no', 'location_f', 'real_fine_amt', 'fine_date', 'bill_no', 'froz_end_date',
        'volt_deal_flag', 'resp_wkr', 'remark'];
    v_vals text[] := array[
        p_volt_code, p_prop_no, p_location_f, p_real_fine_amt::text, p_fine_date, p_bill_no, p_froz_end_date,
        p_volt_deal_flag, p_resp_wkr, p_remark];
    v_set  text := desk_given_set('reader_volt_lst', v_cols, v_vals);
    v_rows bigint;
begin
    -- Only the columns given are written (desk_given_set).
    if v_set is null then
        select count(*) into v_rows from reader_volt_lst where cert_id = p_cert_id and punish_date = p_punish_date;
    else
        execute 'update reader_volt_lst set ' || v_set || ' where cert_id = $2 and punish_date = $3'
          using v_vals, p_cert_id, p_punish_date;
        get diagnostics v_rows = row_count;
    end if;
    if v_rows = 0 then
        raise exception using errcode = 'P0001',
            message = 'ORA-20006: 无此违章记录：' || coalesce(p_cert_id, '') || ' ' || coalesce(p_punish_date, '');
    end if;
end $$;

revoke execute on function desk_given_set(regclass, text[], text[]) from public;
do $$
begin
    if exists (select 1 from pg_roles where rolname = 'consign_desk') then
        -- A table's right revoked takes its columns' rights with it.
        revoke update on relegate_lst, relegate_arri_lst, lend_lst, item, preg_lst, preg_arri_lst,
            exceed_fine_lst, wkr_job_qty, reader, reader_volt_lst from consign_desk;
        grant update (relegate_no, relegate_keep_days, relegate_end_date, relegate_flag) on relegate_lst
            to consign_desk;
        grant update (relegate_keep_days, relegate_keep_end_date, relegate_lend_date, relegate_ret_date,
                      relegate_ret_location, relegate_end_flag) on relegate_arri_lst to consign_desk;
        grant update (lend_date, norm_ret_date, resp_wkr) on lend_lst to consign_desk;
        grant update (location, book_lend_flag, year_circ_times, total_circ_times, fst_use_date, last_use_date)
            on item to consign_desk;
        grant update (preg_flag) on preg_lst to consign_desk;
        grant update (pregarri_deal_flag) on preg_arri_lst to consign_desk;
        grant update (real_fine_amt, bill_no, fine_date, debt_deal_flag, resp_wkr, remark) on exceed_fine_lst
            to consign_desk;
        grant update (kind, volume, amount) on wkr_job_qty to consign_desk;
        grant update (volt_flag, debt_flag, total_lend_qty, year_lend_qty, obligate) on reader to consign_desk;
        grant update (volt_deal_flag) on reader_volt_lst to consign_desk;
        grant execute on function desk_given_set(regclass, text[], text[]) to consign_desk;
    end if;
end
$$;
