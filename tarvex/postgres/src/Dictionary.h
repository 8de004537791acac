#pragma once

// The session's dictionary over pg_catalog: temporary views with the names and columns the
// embedded backend's dictionary has, made by every new session (PostgreSQL's default TEMP
// privilege is all they need), and the catalog queries of Describe and CALL.
namespace tarvex::postgres::dictionary {

// Makes the views; its last statement returns one row: whether the session's user holds "DBA".
// Names that PostgreSQL folds are shown in upper case (tvx_shown); name columns compare without
// regard to case (tvx_names), as the control upper-cases every name it binds. The collation's
// locale is spelled in ICU's own syntax: its BCP 47 twin "und-u-ks-level2" names the same collator,
// but PostgreSQL 15 takes about 10 ms longer to create a collation from it in a new session.
inline constexpr const char* kSessionSetup = R"sql(
CREATE COLLATION pg_temp.tvx_names (provider = icu, locale = 'und@colStrength=secondary', deterministic = false);
CREATE FUNCTION pg_temp.tvx_shown(name) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$SELECT CASE WHEN $1 ~ '^[a-z_][a-z0-9_$]*$'
    THEN translate($1, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') ELSE $1::text END$$;
-- A domain's base type, through domains over domains; any other type itself.
CREATE FUNCTION pg_temp.tvx_base_type(oid) RETURNS oid LANGUAGE sql STABLE PARALLEL SAFE AS $$
    WITH RECURSIVE b(oid, base) AS (
        SELECT t.oid, t.typbasetype FROM pg_type t WHERE t.oid = $1
        UNION ALL
        SELECT t.oid, t.typbasetype FROM pg_type t JOIN b ON t.oid = b.base)
    SELECT oid FROM b WHERE base = 0$$;
CREATE VIEW pg_temp.tvx_schemas AS
    SELECT n.oid, n.nspname, n.nspowner FROM pg_namespace n
    WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'pg_toast')
      AND n.nspname !~ '^pg_(toast_)?temp_';
CREATE VIEW pg_temp.tvx_dba AS
    SELECT m.oid, m.rolname FROM pg_roles m
    WHERE m.rolsuper OR EXISTS (
        SELECT FROM pg_roles d WHERE d.rolname = 'dba' AND d.oid <> m.oid AND pg_has_role(m.oid, d.oid, 'MEMBER'));
CREATE VIEW pg_temp.all_users AS
    SELECT pg_temp.tvx_shown(s.nspname) COLLATE pg_temp.tvx_names AS username, s.oid::int8 AS user_id
    FROM pg_temp.tvx_schemas s
    WHERE EXISTS (SELECT FROM pg_class c WHERE c.relnamespace = s.oid AND c.relkind IN ('r', 'p', 'f', 'v', 'm'))
       OR NOT EXISTS (SELECT FROM pg_proc p WHERE p.pronamespace = s.oid AND p.prokind IN ('p', 'f'))
    ORDER BY s.oid;
CREATE VIEW pg_temp.all_tables AS
    SELECT pg_temp.tvx_shown(s.nspname) COLLATE pg_temp.tvx_names AS owner,
           pg_temp.tvx_shown(c.relname) COLLATE pg_temp.tvx_names AS table_name
    FROM pg_class c JOIN pg_temp.tvx_schemas s ON s.oid = c.relnamespace
    WHERE c.relkind IN ('r', 'p', 'f')
    ORDER BY s.oid, c.oid;
CREATE VIEW pg_temp.all_tab_columns AS
    SELECT pg_temp.tvx_shown(s.nspname) COLLATE pg_temp.tvx_names AS owner,
           pg_temp.tvx_shown(c.relname) COLLATE pg_temp.tvx_names AS table_name,
           pg_temp.tvx_shown(a.attname) COLLATE pg_temp.tvx_names AS column_name,
           format_type(a.atttypid, a.atttypmod) AS data_type, a.attnum::int4 AS column_id
    FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_temp.tvx_schemas s ON s.oid = c.relnamespace
    WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r', 'p', 'f', 'v', 'm')
    ORDER BY s.oid, c.oid, a.attnum;
CREATE VIEW pg_temp.all_constraints AS
    SELECT pg_temp.tvx_shown(s.nspname) COLLATE pg_temp.tvx_names AS owner,
           pg_temp.tvx_shown(k.conname) COLLATE pg_temp.tvx_names AS constraint_name,
           translate(k.contype::text, 'pfcu', 'PRCU') AS constraint_type,
           pg_temp.tvx_shown(c.relname) COLLATE pg_temp.tvx_names AS table_name,
           CASE WHEN k.contype = 'c' THEN pg_get_constraintdef(k.oid) END AS search_condition
    FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN pg_temp.tvx_schemas s ON s.oid = c.relnamespace
    WHERE k.contype IN ('p', 'f', 'c', 'u')
    ORDER BY s.oid, c.oid, position(k.contype::text IN 'pfcu'), k.oid;
CREATE VIEW pg_temp.all_cons_columns AS
    SELECT pg_temp.tvx_shown(s.nspname) COLLATE pg_temp.tvx_names AS owner,
           pg_temp.tvx_shown(k.conname) COLLATE pg_temp.tvx_names AS constraint_name,
           pg_temp.tvx_shown(c.relname) COLLATE pg_temp.tvx_names AS table_name,
           pg_temp.tvx_shown((SELECT a.attname FROM pg_attribute a WHERE a.attrelid = k.conrelid AND a.attnum = u.attnum))
               COLLATE pg_temp.tvx_names AS column_name, u.position::int4 AS position
    FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN pg_temp.tvx_schemas s ON s.oid = c.relnamespace
    CROSS JOIN LATERAL unnest(k.conkey) WITH ORDINALITY AS u(attnum, position)
    WHERE k.contype IN ('p', 'f', 'c', 'u')
    ORDER BY s.oid, c.oid, position(k.contype::text IN 'pfcu'), k.oid, u.position;
CREATE VIEW pg_temp.tvx_packages AS
    SELECT s.oid, pg_temp.tvx_shown(s.nspname) COLLATE pg_temp.tvx_names AS name,
           pg_temp.tvx_shown(o.rolname) COLLATE pg_temp.tvx_names AS owner, s.nspowner
    FROM pg_temp.tvx_schemas s JOIN pg_roles o ON o.oid = s.nspowner
    WHERE EXISTS (SELECT FROM pg_proc p WHERE p.pronamespace = s.oid AND p.prokind IN ('p', 'f'));
CREATE VIEW pg_temp.all_source AS
    SELECT k.owner, k.name, 'PACKAGE'::text AS type, l.line::int4 AS line, l.text
    FROM pg_temp.tvx_packages k CROSS JOIN LATERAL (
        SELECT 1::int8 AS line, 'PACKAGE ' || k.name || ' IS' AS text
        UNION ALL
        SELECT 1 + row_number() OVER (ORDER BY p.oid),
               '    ' || CASE p.prokind WHEN 'p' THEN 'PROCEDURE ' ELSE 'FUNCTION ' END
               || pg_temp.tvx_shown(p.proname) || '(' || pg_get_function_arguments(p.oid) || ')'
               || CASE p.prokind WHEN 'f' THEN ' RETURN ' || pg_get_function_result(p.oid) ELSE '' END || ';'
        FROM pg_proc p WHERE p.pronamespace = k.oid AND p.prokind IN ('p', 'f')
        UNION ALL
        SELECT 2 + count(*), 'END ' || k.name || ';'
        FROM pg_proc p WHERE p.pronamespace = k.oid AND p.prokind IN ('p', 'f')) l
    ORDER BY k.oid, l.line;
CREATE VIEW pg_temp.dba_role_privs AS
    SELECT pg_temp.tvx_shown(m.rolname) COLLATE pg_temp.tvx_names AS grantee,
           pg_temp.tvx_shown(r.rolname) COLLATE pg_temp.tvx_names AS granted_role
    FROM pg_auth_members am JOIN pg_roles r ON r.oid = am.roleid JOIN pg_roles m ON m.oid = am.member
    UNION
    SELECT pg_temp.tvx_shown(d.rolname), 'DBA' FROM pg_temp.tvx_dba d;
-- The tables ($1) of owners ($2) that a browser's query names in upper case: found through the
-- catalog's index in the spelling bound or folded, and only where neither exists by comparing
-- the names without regard to case.
CREATE FUNCTION pg_temp.tvx_named_tables(table_name text, owner text) RETURNS TABLE (table_oid oid, schema_oid oid)
LANGUAGE sql STABLE AS $$
    WITH owners AS (
        SELECT s.oid FROM pg_temp.tvx_schemas s
        WHERE pg_temp.tvx_shown(s.nspname) COLLATE pg_temp.tvx_names = owner),
    spelled AS (
        SELECT c.oid, c.relnamespace FROM pg_class c
        WHERE c.relname = ANY (ARRAY[table_name, lower(table_name COLLATE "C")]::name[])
          AND c.relnamespace IN (SELECT oid FROM owners) AND c.relkind IN ('r', 'p', 'f', 'v', 'm'))
    SELECT oid, relnamespace FROM spelled
    UNION ALL
    SELECT c.oid, c.relnamespace FROM pg_class c
    WHERE NOT EXISTS (SELECT FROM spelled) AND c.relname::text COLLATE pg_temp.tvx_names = table_name
      AND c.relnamespace IN (SELECT oid FROM owners) AND c.relkind IN ('r', 'p', 'f', 'v', 'm')
$$;
SELECT EXISTS (SELECT FROM pg_temp.tvx_dba WHERE rolname = current_user);
)sql";

// The dictionary queries of tarvex/CatalogQueries.h, with the same binds, as pg_catalog queries
// that give the same rows; their first column holds names as the catalog stores them, shown by
// the backend. Tables of an owner ($1):
inline constexpr const char* kTables = R"sql(
SELECT c.relname AS table_name FROM pg_class c JOIN pg_temp.tvx_schemas s ON s.oid = c.relnamespace
WHERE pg_temp.tvx_shown(s.nspname) COLLATE pg_temp.tvx_names = $1 AND c.relkind IN ('r', 'p', 'f')
ORDER BY s.oid, c.oid
)sql";
// Columns of a table ($1) of an owner ($2):
inline constexpr const char* kColumns = R"sql(
SELECT a.attname AS column_name FROM pg_temp.tvx_named_tables($1, $2) t JOIN pg_attribute a ON a.attrelid = t.table_oid
WHERE a.attnum > 0 AND NOT a.attisdropped
ORDER BY t.schema_oid, t.table_oid, a.attnum
)sql";
// Primary-key, foreign-key and check rows of a table's columns (the browser's query binds the table
// twice and the owner twice, the same each time): $1 the table, $2 the owner.
inline constexpr const char* kConstraints = R"sql(
SELECT (SELECT a.attname FROM pg_attribute a WHERE a.attrelid = k.conrelid AND a.attnum = u.attnum) AS column_name,
       translate(k.contype::text, 'pfcu', 'PRCU') AS constraint_type
FROM pg_temp.tvx_named_tables($1, $2) t JOIN pg_constraint k ON k.conrelid = t.table_oid
CROSS JOIN LATERAL unnest(k.conkey) WITH ORDINALITY AS u(attnum, position)
WHERE k.contype IN ('p', 'f', 'c')
ORDER BY t.schema_oid, t.table_oid, position(k.contype::text IN 'pfcu'), k.oid, u.position
)sql";

// The object Describe names: $1 the name, $2 the owner or NULL. Rows: kind (0 table, 1 view,
// 2 package), owner, name, oid; the user's own first, then in the order of the schemas, a package
// before a table of the same name.
inline constexpr const char* kDescribe = R"sql(
SELECT kind, owner, name, oid FROM (
    SELECT 2 AS kind, k.owner, k.name, k.oid, k.oid AS rank, k.nspowner AS owner_role FROM pg_temp.tvx_packages k
    UNION ALL
    SELECT CASE WHEN c.relkind IN ('v', 'm') THEN 1 ELSE 0 END, pg_temp.tvx_shown(s.nspname) COLLATE pg_temp.tvx_names,
           pg_temp.tvx_shown(c.relname) COLLATE pg_temp.tvx_names, c.oid, s.oid, s.nspowner
    FROM pg_class c JOIN pg_temp.tvx_schemas s ON s.oid = c.relnamespace
    WHERE c.relkind IN ('r', 'p', 'f', 'v', 'm')) d
WHERE d.name = $1 AND ($2::text IS NULL OR d.owner = $2)
ORDER BY d.owner_role = (SELECT oid FROM pg_roles WHERE rolname = current_user) DESC, d.rank, d.kind DESC
LIMIT 1
)sql";

// The routines of a package schema ($1 its oid; $2 one routine's oid, or NULL for all), in creation order, one row an
// argument (a routine without arguments has one row with a NULL position). Columns: 0 the routine's oid, 1 kind,
// 2 shown name, 3 result type's base oid (a domain's base type), 4 the result type's name, 5 the base's category, 6
// whether it returns a set, 7 how many input arguments have defaults; 8 the argument's position, 9 mode, 10 shown name,
// 11 name as stored, 12 type oid, 13 type name, 14 the base type's oid, 15 its category, 16 the type's typtype.
inline constexpr const char* kRoutines = R"sql(
SELECT p.oid, p.prokind, pg_temp.tvx_shown(p.proname), rt.oid, format_type(p.prorettype, NULL), rt.typcategory,
       p.proretset, p.pronargdefaults, a.position, a.mode, pg_temp.tvx_shown(a.name::name), a.name, a.type,
       format_type(a.type, NULL), bt.oid, bt.typcategory, t.typtype
FROM pg_proc p JOIN pg_type rt ON rt.oid = pg_temp.tvx_base_type(p.prorettype)
LEFT JOIN LATERAL unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]),
        coalesce(p.proargmodes, array_fill('i'::"char", ARRAY[p.pronargs::int4])),
        coalesce(p.proargnames, ARRAY[]::text[])) WITH ORDINALITY AS a(type, mode, name, position)
    ON a.type IS NOT NULL
LEFT JOIN pg_type t ON t.oid = a.type
LEFT JOIN pg_type bt ON bt.oid = pg_temp.tvx_base_type(a.type)
WHERE p.pronamespace = $1 AND ($2::oid IS NULL OR p.oid = $2) AND p.prokind IN ('p', 'f')
ORDER BY p.oid, a.position
)sql";

// The routines a CALL may mean, in creation order: $1 the package, $2 the routine, $3 the owner or
// NULL. Rows: oid, schema and routine name as stored, the schema's oid.
inline constexpr const char* kCallTargets = R"sql(
SELECT p.oid, n.nspname, p.proname, k.oid
FROM pg_temp.tvx_packages k JOIN pg_proc p ON p.pronamespace = k.oid JOIN pg_namespace n ON n.oid = k.oid
WHERE k.name = $1 AND pg_temp.tvx_shown(p.proname) COLLATE pg_temp.tvx_names = $2
  AND ($3::text IS NULL OR k.owner = $3) AND p.prokind IN ('p', 'f')
ORDER BY p.oid
)sql";

// The keywords a name cannot be written unquoted as.
inline constexpr const char* kKeywords = "SELECT word FROM pg_catalog.pg_get_keywords() WHERE catcode <> 'U'";

}
