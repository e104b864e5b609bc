-- Version 2 to 3: the desks' role may lock a reader's card row but no longer
-- rewrite the card: of reader_cert it may update the issuing worker's column
-- alone (what a row lock needs), not the card's dates, state, reader or fee.
-- db/roles/desk_role.sql, which the upgrade applies after the last step,
-- makes the same grant; the step holds the change itself.
do $$
begin
    if exists (select 1 from pg_roles where rolname = 'consign_desk') then
        revoke update on reader_cert from consign_desk;
        grant update (resp_wkr) on reader_cert to consign_desk;
    end if;
end
$$;
