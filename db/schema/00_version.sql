-- The version of this schema. Every change of db/ comes with a step in
-- db/upgrade/ (NNN_<what>.sql brings a library of version NNN-1 to NNN; see
-- db/upgrade/README.md), and a library built from these files records the
-- number of the last step. The program reads it at start and works only on
-- the version it was built for (kSchemaVersion in common/basDBVersion.h).
create table schema_version (
    id      integer primary key default 1 check (id = 1),
    version integer not null
);
insert into schema_version (version) values (5);
