-- Server procedures of the reader and money tables. Values arrive by position;
-- a NULL value leaves its column unchanged. Every procedure raises on failure
-- and never commits: the caller's transaction decides.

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

-- One row of the money journal: reader, record type, pay mode, flag, date-time,
-- bill number, worker, amount. A bill number already used raises a unique violation.
create or replace procedure insert_deposit_account_lst(
    p_cert_id text, p_rec_type text, p_pay_mode text, p_rec_flag text,
    p_oper_date text, p_bill_no text, p_resp_wkr text, p_amount numeric)
language plpgsql as $$
begin
    if p_amount is null or p_amount < 0 then
        raise exception using errcode = 'P0001', message = 'ORA-20107: 金额错误：' || coalesce(p_amount::text, '');
    end if;
    insert into deposit_account_lst
        (cert_id, rec_type, pay_mode, rec_flag, oper_date, bill_no, resp_wkr, amount)
    values
        (p_cert_id, p_rec_type, coalesce(p_pay_mode, '0'), coalesce(p_rec_flag, '1'),
         p_oper_date, p_bill_no, p_resp_wkr, p_amount);
end;
$$;
