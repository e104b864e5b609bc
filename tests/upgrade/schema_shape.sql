-- The shape of the library's schema, one row per fact, in a fixed order: the
-- tables, views and sequences with their owners and rights, the columns in
-- their order, the constraints, indexes, triggers, functions and procedures
-- with their text and rights, the types, and the rights on the schema. Two
-- databases with the same rows have the same schema; the upgrade test
-- compares an upgraded library's with a fresh build's.
with rel as (
    select c.oid, c.relname, c.relkind, c.relowner, c.relacl
      from pg_class c
     where c.relnamespace = 'public'::regnamespace and c.relkind in ('r', 'p', 'v', 'm', 'S', 'f')
)
select fact from (
    select 'relation ' || relname || ' kind=' || relkind::text || ' owner=' || pg_get_userbyid(relowner)
           || ' rights=' || coalesce(relacl::text, '-') as fact
      from rel
    union all
    select 'column ' || rel.relname || '.' || a.attname
           || ' #' || row_number() over (partition by rel.oid order by a.attnum)
           || ' ' || format_type(a.atttypid, a.atttypmod)
           || case when a.attnotnull then ' not null' else '' end
           || coalesce(' default ' || pg_get_expr(d.adbin, d.adrelid), '')
           || coalesce(' collate ' || nullif(co.collname, 'default'), '')
           || case when a.attidentity <> '' then ' identity ' || a.attidentity::text else '' end
           || case when a.attgenerated <> '' then ' generated' else '' end
           || coalesce(' rights=' || a.attacl::text, '')
      from rel
      join pg_attribute a on a.attrelid = rel.oid and a.attnum > 0 and not a.attisdropped
      left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
      left join pg_collation co on co.oid = a.attcollation
    union all
    select 'constraint ' || rel.relname || ' ' || con.conname || ' ' || pg_get_constraintdef(con.oid)
           || case when con.condeferrable then ' deferrable' else '' end
      from pg_constraint con join rel on rel.oid = con.conrelid
    union all
    select 'index ' || pg_get_indexdef(i.indexrelid)
      from pg_index i join rel on rel.oid = i.indrelid
    union all
    select 'trigger ' || pg_get_triggerdef(t.oid)
      from pg_trigger t join rel on rel.oid = t.tgrelid
     where not t.tgisinternal
    union all
    select 'view ' || rel.relname || ' ' || pg_get_viewdef(rel.oid)
      from rel where rel.relkind in ('v', 'm')
    union all
    select 'sequence ' || s.seqrelid::regclass || ' ' || format_type(s.seqtypid, null)
           || ' start=' || s.seqstart || ' by=' || s.seqincrement || ' min=' || s.seqmin || ' max=' || s.seqmax
           || ' cache=' || s.seqcache || case when s.seqcycle then ' cycle' else '' end
      from pg_sequence s join rel on rel.oid = s.seqrelid
    union all
    select 'routine ' || p.oid::regprocedure || ' owner=' || pg_get_userbyid(p.proowner)
           || ' rights=' || coalesce(p.proacl::text, '-') || E'\n' || pg_get_functiondef(p.oid)
      from pg_proc p
     where p.pronamespace = 'public'::regnamespace and p.prokind in ('f', 'p')
    union all
    select 'type ' || t.typname || ' kind=' || t.typtype::text
           || coalesce(' labels=' || (select string_agg(e.enumlabel, ',' order by e.enumsortorder)
                                        from pg_enum e where e.enumtypid = t.oid), '')
           || coalesce(' base=' || format_type(nullif(t.typbasetype, 0), t.typtypmod), '')
      from pg_type t
     where t.typnamespace = 'public'::regnamespace and t.typtype in ('e', 'd', 'r')
    union all
    select 'schema public owner=' || pg_get_userbyid(n.nspowner) || ' rights=' || coalesce(n.nspacl::text, '-')
      from pg_namespace n where n.nspname = 'public'
) facts
order by fact;
