-- The lists over a range of days (the find desk's found list, the return
-- management's lists) are read a page at a time in the order they show: the
-- indexes that give that order for the rows they list.
create index relegate_arri_open_title_idx on relegate_arri_lst (call_no, id) where relegate_end_flag < '3';
create index relegate_arri_home_date_idx on relegate_arri_lst (relegate_ret_date, id)
    where relegate_end_flag >= '4' and relegate_end_flag <= '5';
