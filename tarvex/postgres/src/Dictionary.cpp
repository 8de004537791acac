#include "Dictionary.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace tarvex::postgres::dictionary {

namespace {

// The shown form of a name column: a name PostgreSQL folds in upper case, any other exactly.
std::string shown(std::string_view column)
{
    return fmt::format("(CASE WHEN {0}::pg_catalog.text COLLATE pg_catalog.\"C\" ~ '^[a-z_][a-z0-9_$]*$' "
                       "THEN pg_catalog.upper({0}::pg_catalog.text COLLATE pg_catalog.\"C\") "
                       "ELSE {0}::pg_catalog.text END)",
        column);
}

std::string upper(std::string_view text)
{
    return fmt::format("pg_catalog.upper({}::pg_catalog.text COLLATE pg_catalog.\"und-x-icu\")", text);
}

// Whether a name column and a bound name are the same without regard to case.
std::string same_name(std::string_view column, std::string_view bound)
{
    return upper(column) + " = " + upper(bound);
}

// A schema that may be a user or a package: not the system's own, nor a session's temporary one.
std::string user_schema(std::string_view alias)
{
    return fmt::format("{0}.nspname NOT IN ('pg_catalog', 'information_schema', 'pg_toast') "
                       "AND {0}.nspname !~ '^pg_(toast_)?temp_'",
        alias);
}

constexpr std::string_view kRoutineKinds = "('p', 'f')";
constexpr std::string_view kRelationKinds = "('r', 'p', 'f', 'v', 'm')";
constexpr std::string_view kTableKinds = "('r', 'p', 'f')";

// The schema ($1 alias) holds routines.
std::string holds_routines(std::string_view alias)
{
    return fmt::format(
        "{}.oid IN (SELECT p.pronamespace FROM pg_catalog.pg_proc p WHERE p.prokind IN {})", alias, kRoutineKinds);
}

// The roles that hold DBA. Its operators are named with their schema: a login's search_path may
// put its own schema before pg_catalog.
const std::string kDbaHolders = R"sql(
SELECT m.oid, m.rolname FROM pg_catalog.pg_roles m
WHERE m.rolsuper OR EXISTS (
    SELECT FROM pg_catalog.pg_roles d
    WHERE d.rolname OPERATOR(pg_catalog.=) 'dba'::pg_catalog.name AND d.oid OPERATOR(pg_catalog.<>) m.oid
      AND pg_catalog.pg_has_role(m.oid, d.oid, 'MEMBER'))
)sql";

// The package schemas: oid, shown name and owner, the owner role's oid.
std::string packages()
{
    return fmt::format("SELECT s.oid, {} AS name, {} AS owner, s.nspowner "
                       "FROM pg_catalog.pg_namespace s JOIN pg_catalog.pg_roles o ON o.oid = s.nspowner "
                       "WHERE {} AND {}",
        shown("s.nspname"), shown("o.rolname"), user_schema("s"), holds_routines("s"));
}

std::string all_users()
{
    return fmt::format(R"sql(
SELECT {} AS username, s.oid::pg_catalog.int8 AS user_id FROM pg_catalog.pg_namespace s
WHERE {} AND (s.oid IN (SELECT c.relnamespace FROM pg_catalog.pg_class c WHERE c.relkind IN {}) OR NOT {})
ORDER BY s.oid
)sql",
        shown("s.nspname"), user_schema("s"), kRelationKinds, holds_routines("s"));
}

std::string all_tables()
{
    return fmt::format(R"sql(
SELECT {} AS owner, {} AS table_name
FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE {} AND c.relkind IN {}
ORDER BY s.oid, c.oid
)sql",
        shown("s.nspname"), shown("c.relname"), user_schema("s"), kTableKinds);
}

std::string all_tab_columns()
{
    return fmt::format(R"sql(
SELECT {} AS owner, {} AS table_name, {} AS column_name,
       pg_catalog.format_type(a.atttypid, a.atttypmod) AS data_type, a.attnum::pg_catalog.int4 AS column_id
FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN {} AND {}
ORDER BY s.oid, c.oid, a.attnum
)sql",
        shown("s.nspname"), shown("c.relname"), shown("a.attname"), kRelationKinds, user_schema("s"));
}

constexpr std::string_view kConstraintKinds = "('p', 'f', 'c', 'u')";
// The column of a constraint's key entry u.attnum.
constexpr std::string_view kKeyColumn
    = "(SELECT a.attname FROM pg_catalog.pg_attribute a WHERE a.attrelid = k.conrelid AND a.attnum = u.attnum)";
constexpr std::string_view kConstraintType = "pg_catalog.translate(k.contype::pg_catalog.text, 'pfcu', 'PRCU')";
constexpr std::string_view kConstraintOrder = "pg_catalog.strpos('pfcu', k.contype::pg_catalog.text), k.oid";

std::string all_constraints()
{
    return fmt::format(R"sql(
SELECT {} AS owner, {} AS constraint_name, {} AS constraint_type, {} AS table_name,
       CASE WHEN k.contype = 'c' THEN pg_catalog.pg_get_constraintdef(k.oid) END AS search_condition,
       {} AS r_owner, {} AS r_constraint_name
FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
LEFT JOIN pg_catalog.pg_constraint rk ON k.contype = 'f' AND rk.conrelid = k.confrelid
    AND rk.conindid = k.conindid AND rk.contype IN ('p', 'u')
LEFT JOIN pg_catalog.pg_class rc ON rc.oid = rk.conrelid
LEFT JOIN pg_catalog.pg_namespace rs ON rs.oid = rc.relnamespace
WHERE k.contype IN {} AND {}
ORDER BY s.oid, c.oid, {}
)sql",
        shown("s.nspname"), shown("k.conname"), kConstraintType, shown("c.relname"), shown("rs.nspname"),
        shown("rk.conname"), kConstraintKinds, user_schema("s"), kConstraintOrder);
}

std::string all_cons_columns()
{
    return fmt::format(R"sql(
SELECT {} AS owner, {} AS constraint_name, {} AS table_name, {} AS column_name, u.position::pg_catalog.int4 AS position
FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid
JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
CROSS JOIN LATERAL pg_catalog.unnest(k.conkey) WITH ORDINALITY AS u(attnum, position)
WHERE k.contype IN {} AND {}
ORDER BY s.oid, c.oid, {}, u.position
)sql",
        shown("s.nspname"), shown("k.conname"), shown("c.relname"), shown(kKeyColumn), kConstraintKinds,
        user_schema("s"), kConstraintOrder);
}

std::string all_source()
{
    return fmt::format(R"sql(
SELECT k.owner, k.name, 'PACKAGE'::pg_catalog.text AS type, l.line::pg_catalog.int4 AS line, l.text
FROM ({0}) k CROSS JOIN LATERAL (
    SELECT 1::pg_catalog.int8 AS line, 'PACKAGE ' || k.name || ' IS' AS text
    UNION ALL
    SELECT 1 + pg_catalog.row_number() OVER (ORDER BY p.oid),
           '    ' || CASE p.prokind WHEN 'p' THEN 'PROCEDURE ' ELSE 'FUNCTION ' END
           || {1} || '(' || pg_catalog.pg_get_function_arguments(p.oid) || ')'
           || CASE p.prokind WHEN 'f' THEN ' RETURN ' || pg_catalog.pg_get_function_result(p.oid) ELSE '' END || ';'
    FROM pg_catalog.pg_proc p WHERE p.pronamespace = k.oid AND p.prokind IN {2}
    UNION ALL
    SELECT 2 + pg_catalog.count(*), 'END ' || k.name || ';'
    FROM pg_catalog.pg_proc p WHERE p.pronamespace = k.oid AND p.prokind IN {2}) l
ORDER BY k.oid, l.line
)sql",
        packages(), shown("p.proname"), kRoutineKinds);
}

std::string dba_role_privs()
{
    return fmt::format(R"sql(
SELECT {} AS grantee, {} AS granted_role
FROM pg_catalog.pg_auth_members am JOIN pg_catalog.pg_roles r ON r.oid OPERATOR(pg_catalog.=) am.roleid
JOIN pg_catalog.pg_roles m ON m.oid OPERATOR(pg_catalog.=) am.member
UNION
SELECT {}, 'DBA' FROM ({}) d
)sql",
        shown("m.rolname"), shown("r.rolname"), shown("d.rolname"), kDbaHolders);
}

// The tables and views named $1 of the owners named $2: found through the catalog's index in
// the spelling bound, else in its folded one, and only where neither exists by comparing the
// names without regard to case. A common table expression `named` (table_oid, schema_oid).
std::string named_tables()
{
    return fmt::format(R"sql(
WITH owners AS (SELECT s.oid FROM pg_catalog.pg_namespace s WHERE {0} AND {1}),
spelled AS (
    SELECT c.oid, c.relnamespace, c.relname FROM pg_catalog.pg_class c
    WHERE c.relname = ANY (ARRAY[$1::pg_catalog.text, pg_catalog.lower($1::pg_catalog.text COLLATE pg_catalog."C")]::pg_catalog.name[])
      AND c.relnamespace IN (SELECT oid FROM owners) AND c.relkind IN {2}),
named AS (
    SELECT oid AS table_oid, relnamespace AS schema_oid FROM spelled
    WHERE relname = $1::pg_catalog.text OR NOT EXISTS (SELECT FROM spelled WHERE relname = $1::pg_catalog.text)
    UNION ALL
    SELECT c.oid, c.relnamespace FROM pg_catalog.pg_class c
    WHERE NOT EXISTS (SELECT FROM spelled) AND {3}
      AND c.relnamespace IN (SELECT oid FROM owners) AND c.relkind IN {2})
)sql",
        user_schema("s"), same_name("s.nspname", "$2"), kRelationKinds, same_name("c.relname", "$1"));
}

// The base type (through domains over domains) of the type `type`, as the lateral row `alias`(oid).
std::string base_type(std::string_view type, std::string_view alias)
{
    return fmt::format(R"sql(LEFT JOIN LATERAL (
    WITH RECURSIVE b(oid, base) AS (
        SELECT t.oid, t.typbasetype FROM pg_catalog.pg_type t WHERE t.oid = {0}
        UNION ALL
        SELECT t.oid, t.typbasetype FROM pg_catalog.pg_type t JOIN b ON t.oid = b.base)
    SELECT b.oid FROM b WHERE b.base = 0) {1} ON true)sql",
        type, alias);
}

}

std::string_view view(std::string_view name)
{
    static const std::array<std::pair<std::string_view, std::string>, 7> views { {
        { "all_users", all_users() },
        { "all_tables", all_tables() },
        { "all_tab_columns", all_tab_columns() },
        { "all_constraints", all_constraints() },
        { "all_cons_columns", all_cons_columns() },
        { "all_source", all_source() },
        { "dba_role_privs", dba_role_privs() },
    } };
    for (const auto& [view_name, definition] : views) {
        if (view_name == name)
            return definition;
    }
    return {};
}

const std::string& is_dba()
{
    static const std::string text = fmt::format(
        "SELECT EXISTS (SELECT FROM ({}) d WHERE d.rolname OPERATOR(pg_catalog.=) CURRENT_USER)", kDbaHolders);
    return text;
}

namespace {

std::string tables()
{
    return fmt::format(R"sql(
SELECT c.relname AS table_name FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
WHERE {} AND {} AND c.relkind IN {}
ORDER BY s.oid, c.oid
)sql",
        user_schema("s"), same_name("s.nspname", "$1"), kTableKinds);
}

std::string columns()
{
    return named_tables() + R"sql(
SELECT a.attname AS column_name FROM named t JOIN pg_catalog.pg_attribute a ON a.attrelid = t.table_oid
WHERE a.attnum > 0 AND NOT a.attisdropped
ORDER BY t.schema_oid, t.table_oid, a.attnum
)sql";
}

std::string constraints()
{
    return named_tables()
        + fmt::format(R"sql(
SELECT {} AS column_name, {} AS constraint_type
FROM named t JOIN pg_catalog.pg_constraint k ON k.conrelid = t.table_oid
CROSS JOIN LATERAL pg_catalog.unnest(k.conkey) WITH ORDINALITY AS u(attnum, position)
WHERE k.contype IN ('p', 'f', 'c')
ORDER BY t.schema_oid, t.table_oid, {}, u.position
)sql",
            kKeyColumn, kConstraintType, kConstraintOrder);
}

}

// Tables and views (kind, owner, name, oid, schema oid, owner role, whether the name is spelled
// as bound) of the user schemas that meet `condition`, of the owner $2 where it is not NULL.
namespace {

std::string relations(std::string_view condition)
{
    return fmt::format("SELECT CASE WHEN c.relkind IN ('v', 'm') THEN 1 ELSE 0 END, {}, {}, c.oid, s.oid, s.nspowner, "
                       "c.relname = $1::pg_catalog.text "
                       "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace "
                       "WHERE {} AND c.relkind IN {} AND {} AND ($2::pg_catalog.text IS NULL OR {})",
        shown("s.nspname"), shown("c.relname"), condition, kRelationKinds, user_schema("s"),
        same_name("s.nspname", "$2"));
}

}

namespace {

// A query over one dictionary view, given as a common table expression.
std::string over(std::string_view name, std::string_view query)
{
    return fmt::format("WITH {} AS ({}) {}", name, view(name), query);
}

std::string own_packages()
{
    return over(
        "all_source", "SELECT DISTINCT name FROM all_source WHERE type = 'PACKAGE' AND " + same_name("owner", "$1"));
}

std::string roles()
{
    return over("dba_role_privs", "SELECT granted_role FROM dba_role_privs WHERE " + same_name("grantee", "$1"));
}

std::string package_owner()
{
    return over("all_source",
        "SELECT owner FROM all_source WHERE type = 'PACKAGE' AND " + same_name("name", "$1") + " AND line = 1");
}

std::string package_source()
{
    return over("all_source",
        "SELECT text FROM all_source WHERE type = 'PACKAGE' AND " + same_name("name", "$1") + " ORDER BY line");
}

}

const std::string* form(catalog::Query query)
{
    using catalog::Query;
    static const std::array<std::pair<Query, std::string>, 7> forms { {
        { Query::OwnPackages, own_packages() },
        { Query::Role, roles() },
        { Query::Tables, tables() },
        { Query::Columns, columns() },
        { Query::Constraints, constraints() },
        { Query::PackageOwner, package_owner() },
        { Query::PackageSource, package_source() },
    } };
    for (const auto& [id, text] : forms) {
        if (id == query)
            return &text;
    }
    return nullptr;
}

const std::string& describe()
{
    // Tables are found through the catalog's index by the spelling bound and its folded one (the
    // spelling bound first); by a case-blind comparison over pg_class only where neither that nor
    // a package has the name.
    static const std::string text = fmt::format(R"sql(
WITH packages AS (
    SELECT 2 AS kind, k.owner, k.name, k.oid, k.oid AS schema_oid, k.nspowner AS owner_role, true AS exact
    FROM ({0}) k
    WHERE {1} AND ($2::pg_catalog.text IS NULL OR {2})),
spelled(kind, owner, name, oid, schema_oid, owner_role, exact) AS ({3}),
found AS (
    SELECT * FROM packages
    UNION ALL
    SELECT * FROM spelled
    UNION ALL
    SELECT * FROM ({4}) blind WHERE NOT EXISTS (SELECT FROM spelled) AND NOT EXISTS (SELECT FROM packages))
SELECT kind, owner, name, oid FROM found
ORDER BY owner_role = (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = CURRENT_USER) DESC, kind = 2 DESC,
         exact DESC, schema_oid, oid
LIMIT 1
)sql",
        packages(), same_name("k.name", "$1"), same_name("k.owner", "$2"),
        relations("c.relname = ANY (ARRAY[$1::pg_catalog.text, "
                  "pg_catalog.lower($1::pg_catalog.text COLLATE pg_catalog.\"C\")]::pg_catalog.name[])"),
        relations(same_name("c.relname", "$1")));
    return text;
}

const std::string& routines()
{
    static const std::string text = fmt::format(R"sql(
SELECT p.oid, p.prokind, {0}, rt.oid, pg_catalog.format_type(p.prorettype, NULL), rt.typcategory,
       p.proretset, p.pronargdefaults, a.position, a.mode, {1}, a.name, a.type,
       pg_catalog.format_type(a.type, NULL), bt.oid, bt.typcategory, t.typtype
FROM pg_catalog.pg_proc p
{2}
JOIN pg_catalog.pg_type rt ON rt.oid = rb.oid
LEFT JOIN LATERAL ROWS FROM (pg_catalog.unnest(coalesce(p.proallargtypes, p.proargtypes::pg_catalog.oid[])),
        pg_catalog.unnest(coalesce(p.proargmodes,
            pg_catalog.array_fill('i'::pg_catalog."char", ARRAY[p.pronargs::pg_catalog.int4]))),
        pg_catalog.unnest(coalesce(p.proargnames, ARRAY[]::pg_catalog.text[])))
    WITH ORDINALITY AS a(type, mode, name, position)
    ON a.type IS NOT NULL
LEFT JOIN pg_catalog.pg_type t ON t.oid = a.type
{3}
LEFT JOIN pg_catalog.pg_type bt ON bt.oid = ab.oid
WHERE p.pronamespace = $1::pg_catalog.oid AND ($2::pg_catalog.oid IS NULL OR p.oid = $2::pg_catalog.oid)
  AND p.prokind IN {4}
ORDER BY p.oid, a.position
)sql",
        shown("p.proname"), shown("a.name"), base_type("p.prorettype", "rb"), base_type("a.type", "ab"), kRoutineKinds);
    return text;
}

const std::string& call_targets()
{
    static const std::string text = fmt::format(R"sql(
SELECT p.oid, n.nspname, p.proname, n.oid
FROM pg_catalog.pg_namespace n JOIN pg_catalog.pg_roles o ON o.oid = n.nspowner
JOIN pg_catalog.pg_proc p ON p.pronamespace = n.oid
WHERE {} AND {} AND {} AND ($3::pg_catalog.text IS NULL OR {}) AND p.prokind IN {}
ORDER BY p.oid
)sql",
        user_schema("n"), same_name("n.nspname", "$1"), same_name("p.proname", "$2"), same_name("o.rolname", "$3"),
        kRoutineKinds);
    return text;
}

}
