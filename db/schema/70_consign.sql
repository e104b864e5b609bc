-- Searches of the find desk and the return management: the pick list by
-- request date, the found list by arrival date.
create index relegate_lst_date_idx on relegate_lst (relegate_date);
create index relegate_arri_date_idx on relegate_arri_lst (relegate_arri_date);

-- The lists over a range of days are read a page at a time in the order they
-- show, each page starting after the last one on the index that gives the
-- order: the found copies still waiting for collection by title, and the
-- copies coming home (on their way or accepted) by return date.
create index relegate_arri_open_title_idx on relegate_arri_lst (call_no, id) where relegate_end_flag < '3';
create index relegate_arri_home_date_idx on relegate_arri_lst (relegate_ret_date, id)
    where relegate_end_flag >= '4' and relegate_end_flag <= '5';
