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

// The rows `alias` of pg_class or pg_proc (`catalog`) that the schema `schema` (an oid) holds, as
// a FROM entry and its condition: "FROM <entry> WHERE <condition>". Neither catalog has an index by
// schema, but PostgreSQL records every relation and routine it makes in pg_depend against its
// schema (DROP SCHEMA finds them there), and pg_depend has an index by the object referred to: so
// the cost follows the schema's size and not the database's. The catalog's own number is compared
// as a number: the planner would otherwise also read pg_depend's index of every object of that
// catalog to intersect the two.
struct SchemaObjects {
    std::string from;
    std::string condition;
};

// The rows `link` of pg_depend that record the objects of `catalog` the schema `schema` holds.
std::string schema_dependents(std::string_view link, std::string_view catalog, std::string_view schema)
{
    return fmt::format("{0}.refclassid = 'pg_catalog.pg_namespace'::pg_catalog.regclass AND {0}.refobjid = {1} "
                       "AND {0}.refobjsubid = 0 AND {0}.classid::pg_catalog.int8 = "
                       "'pg_catalog.{2}'::pg_catalog.regclass::pg_catalog.int8 AND {0}.deptype = 'n'",
        link, schema, catalog);
}

// Whether the row `alias` of pg_class or pg_proc (`catalog`) is one the schema `schema` holds, as
// a lookup by oid of the sorted numbers pg_depend records of the schema: one step for the planner,
// where a join with pg_depend is one more to order, and rows in the order of their oids.
std::string held_by(std::string_view catalog, std::string_view alias, std::string_view schema)
{
    auto link = fmt::format("{}_in", alias);
    return fmt::format(
        "{0}.oid = ANY (ARRAY(SELECT {1}.objid FROM pg_catalog.pg_depend {1} WHERE {2})) AND {0}.{3} = {4}", alias,
        link, schema_dependents(link, catalog, schema), catalog == "pg_proc" ? "pronamespace" : "relnamespace", schema);
}

SchemaObjects schema_objects(std::string_view catalog, std::string_view alias, std::string_view schema)
{
    auto link = fmt::format("{}_in", alias);
    return { fmt::format(
                 "pg_catalog.pg_depend {0} JOIN pg_catalog.{1} {2} ON {2}.oid = {0}.objid", link, catalog, alias),
        fmt::format("{} AND {}.{} = {}", schema_dependents(link, catalog, schema), alias,
            catalog == "pg_proc" ? "pronamespace" : "relnamespace", schema) };
}

// Whether the schema `alias` holds a row of `catalog` whose `kind` column is one of `kinds`: a
// lookup a schema that stops at the first such row. (An EXISTS beside an OR may be planned as a
// hash of every schema's objects.)
std::string holds(std::string_view alias, std::string_view catalog, std::string_view kind, std::string_view kinds)
{
    auto objects = schema_objects(catalog, "o", fmt::format("{}.oid", alias));
    return fmt::format("coalesce((SELECT true FROM {} WHERE {} AND o.{} IN {} LIMIT 1), false)", objects.from,
        objects.condition, kind, kinds);
}

// The schema ($1 alias) holds routines.
std::string holds_routines(std::string_view alias)
{
    return holds(alias, "pg_proc", "prokind", kRoutineKinds);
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
WHERE {} AND ({} OR NOT {})
ORDER BY s.oid
)sql",
        shown("s.nspname"), user_schema("s"), holds("s", "pg_class", "relkind", kRelationKinds), holds_routines("s"));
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
    auto routines = schema_objects("pg_proc", "p", "k.oid");
    return fmt::format(R"sql(
SELECT k.owner, k.name, 'PACKAGE'::pg_catalog.text AS type, l.line::pg_catalog.int4 AS line, l.text
FROM ({0}) k CROSS JOIN LATERAL (
    SELECT 1::pg_catalog.int8 AS line, 'PACKAGE ' || k.name || ' IS' AS text
    UNION ALL
    SELECT 1 + pg_catalog.row_number() OVER (ORDER BY p.oid),
           '    ' || CASE p.prokind WHEN 'p' THEN 'PROCEDURE ' ELSE 'FUNCTION ' END
           || {1} || '(' || pg_catalog.pg_get_function_arguments(p.oid) || ')'
           || CASE p.prokind WHEN 'f' THEN ' RETURN ' || pg_catalog.pg_get_function_result(p.oid) ELSE '' END || ';'
    FROM {3} WHERE {4} AND p.prokind IN {2}
    UNION ALL
    SELECT 2 + pg_catalog.count(*), 'END ' || k.name || ';'
    FROM {3} WHERE {4} AND p.prokind IN {2}) l
ORDER BY k.oid, l.line
)sql",
        packages(), shown("p.proname"), kRoutineKinds, routines.from, routines.condition);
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
    auto tables = schema_objects("pg_class", "c", "o.oid");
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
    SELECT c.oid, c.relnamespace FROM owners o CROSS JOIN LATERAL (SELECT c.oid, c.relnamespace FROM {4} WHERE {5}
        AND NOT EXISTS (SELECT FROM spelled) AND {3} AND c.relkind IN {2}) c)
)sql",
        user_schema("s"), same_name("s.nspname", "$2"), kRelationKinds, same_name("c.relname", "$1"), tables.from,
        tables.condition);
}

// The row of pg_type of the oid `type`, found by one lookup wherever it stands in a plan.
std::string type_row(std::string_view type)
{
    return fmt::format("SELECT t.oid, t.typbasetype, t.typcategory, t.typtype FROM pg_catalog.pg_type t "
                       "WHERE t.oid = {} LIMIT 1",
        type);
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
    auto tables = schema_objects("pg_class", "c", "s.oid");
    return fmt::format(R"sql(
SELECT c.relname AS table_name FROM pg_catalog.pg_namespace s CROSS JOIN LATERAL (
    SELECT c.oid, c.relname FROM {} WHERE {} AND c.relkind IN {}) c
WHERE {} AND {}
ORDER BY s.oid, c.oid
)sql",
        tables.from, tables.condition, kTableKinds, user_schema("s"), same_name("s.nspname", "$1"));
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

std::string relations(std::string_view from, std::string_view condition)
{
    return fmt::format("SELECT CASE WHEN c.relkind IN ('v', 'm') THEN 1 ELSE 0 END, {}, {}, c.oid, s.oid, s.nspowner, "
                       "c.relname = $1::pg_catalog.text FROM {} "
                       "WHERE {} AND c.relkind IN {} AND {} AND ($2::pg_catalog.text IS NULL OR {})",
        shown("s.nspname"), shown("c.relname"), from, condition, kRelationKinds, user_schema("s"),
        same_name("s.nspname", "$2"));
}

// The relations named $1 in the spelling bound or in its folded one, through pg_class's index by
// name.
std::string spelled_relations()
{
    return relations("pg_catalog.pg_class c JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace",
        "c.relname = ANY (ARRAY[$1::pg_catalog.text, "
        "pg_catalog.lower($1::pg_catalog.text COLLATE pg_catalog.\"C\")]::pg_catalog.name[])");
}

// The relations whose name is $1 without regard to case, read schema by schema.
std::string case_blind_relations()
{
    auto tables = schema_objects("pg_class", "c", "s.oid");
    return relations(fmt::format("pg_catalog.pg_namespace s JOIN {} ON {}", tables.from, tables.condition),
        same_name("c.relname", "$1"));
}

}

namespace {

// "SELECT <columns> FROM <view> <rest>" over one dictionary view, given as a subquery of the
// view's name; a form so starts with what it selects.
std::string over(std::string_view columns, std::string_view name, std::string_view rest)
{
    return fmt::format("SELECT {} FROM ({}) {} {}", columns, view(name), name, rest);
}

std::string users()
{
    return over("username, user_id", "all_users", "ORDER BY user_id");
}

// Every package, in the order of all_source, without making the lines of their source.
std::string all_packages()
{
    return fmt::format("SELECT k.name FROM ({}) k ORDER BY k.oid", packages());
}

// The packages of an owner, without making the lines of every package's source.
std::string own_packages()
{
    return fmt::format("SELECT k.name FROM ({}) k WHERE {} ORDER BY k.oid", packages(), same_name("k.owner", "$1"));
}

std::string roles()
{
    return over("granted_role", "dba_role_privs", "WHERE " + same_name("grantee", "$1"));
}

std::string package_owner()
{
    return over("owner", "all_source", "WHERE type = 'PACKAGE' AND " + same_name("name", "$1") + " AND line = 1");
}

std::string package_source()
{
    return over("text", "all_source", "WHERE type = 'PACKAGE' AND " + same_name("name", "$1") + " ORDER BY line");
}

}

const std::string* form(catalog::Query query)
{
    using catalog::Query;
    static const std::array<std::pair<Query, std::string>, 9> forms { {
        { Query::Users, users() },
        { Query::Packages, all_packages() },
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
        packages(), same_name("k.name", "$1"), same_name("k.owner", "$2"), spelled_relations(), case_blind_relations());
    return text;
}

const std::string& routines()
{
    // One row a routine: its arguments stay in pg_proc's arrays, and its name as stored, which the
    // backend expands and shows.
    static const std::string text = fmt::format(R"sql(
SELECT p.oid, p.prokind, p.proname, p.prorettype, p.proretset, p.pronargdefaults, p.proargtypes, p.proallargtypes,
       p.proargmodes, p.proargnames
FROM pg_catalog.pg_proc p
WHERE {} AND ($2::pg_catalog.oid IS NULL OR p.oid = $2::pg_catalog.oid) AND p.prokind IN {}
ORDER BY p.oid
)sql",
        held_by("pg_proc", "p", "$1::pg_catalog.oid"), kRoutineKinds);
    return text;
}

const std::string& routine_names()
{
    static const std::string text = fmt::format(R"sql(
SELECT p.oid, p.prokind, p.proname
FROM pg_catalog.pg_proc p
WHERE {} AND p.prokind IN {}
ORDER BY p.oid
)sql",
        held_by("pg_proc", "p", "$1::pg_catalog.oid"), kRoutineKinds);
    return text;
}

const std::string& routine_types()
{
    // Each step of the chain from a type to its base is a lookup of one row: planned as a join,
    // the chain's unknown length makes the planner hash all of pg_type.
    static const std::string text = fmt::format(R"sql(
WITH RECURSIVE chain(oid, current, base) AS (
    SELECT t.oid, t.oid, t.typbasetype FROM pg_catalog.unnest($1::pg_catalog.oid[]) u(oid) CROSS JOIN LATERAL ({}) t
    UNION ALL
    SELECT c.oid, t.oid, t.typbasetype FROM chain c CROSS JOIN LATERAL ({}) t)
SELECT c.oid, c.current, b.typcategory, pg_catalog.format_type(c.oid, NULL), t.typtype
FROM chain c CROSS JOIN LATERAL ({}) b CROSS JOIN LATERAL ({}) t
WHERE c.base = 0
)sql",
        type_row("u.oid"), type_row("c.base"), type_row("c.current"), type_row("c.oid"));
    return text;
}

const std::string& call_targets()
{
    static const auto objects = schema_objects("pg_proc", "p", "n.oid");
    static const std::string text = fmt::format(R"sql(
SELECT p.oid, n.nspname, p.proname, n.oid
FROM pg_catalog.pg_namespace n JOIN pg_catalog.pg_roles o ON o.oid = n.nspowner
JOIN {} ON {}
WHERE {} AND {} AND {} AND ($3::pg_catalog.text IS NULL OR {}) AND p.prokind IN {}
ORDER BY p.oid
)sql",
        objects.from, objects.condition, user_schema("n"), same_name("n.nspname", "$1"), same_name("p.proname", "$2"),
        same_name("o.rolname", "$3"), kRoutineKinds);
    return text;
}

}
