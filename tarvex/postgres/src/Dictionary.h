#pragma once

#include "tarvex/CatalogQueries.h"

#include <string>
#include <string_view>

// The session's dictionary: plain statements over pg_catalog. A session makes no object and
// writes nothing, so it works on a hot standby, through a pooler in transaction mode, under
// default_transaction_read_only and for a role that may create nothing. Every relation, function,
// type and collation is named with its schema, so no login's search_path changes what they read;
// the statements that decide who holds DBA name their operators with their schema too.
//
// Names that PostgreSQL folds are shown in upper case; the backend's own queries compare names
// without regard to case (ICU's upper case of both sides), as the control upper-cases every name
// it binds.
namespace tarvex::postgres::dictionary {

// The definition of a dictionary view (all_users, all_tables, all_tab_columns, all_constraints,
// all_cons_columns, all_source, dba_role_privs) as the body of a common table expression of a
// user's statement; empty for any other name.
std::string_view view(std::string_view name);

// One row: whether the session's user holds "DBA" (a superuser, or a member of a role named dba
// other than that role itself).
const std::string& is_dba();

// The backend's own form of a query of tarvex/CatalogQueries.h: every query of the list has one. A
// form takes the query's binds, except that of Constraints, which takes $1
// the table and $2 the owner (the control binds each twice); its first column holds names as the
// catalog stores them or shown, which the backend shows. Tables, Columns and Constraints find
// their table through the catalog's index; every form compares names without regard to case.
const std::string* form(catalog::Query query);

// The object Describe names: $1 the name, $2 the owner or NULL. Rows: kind (0 table, 1 view,
// 2 package), owner, name, oid; the caller's own object first (a package before a table), then a
// package, then other users' tables and views in the order of their schemas.
const std::string& describe();

// The routines of a package schema ($1 its oid; $2 one routine's oid, or NULL for all), in
// creation order, one row a routine. Columns: 0 oid, 1 kind, 2 name as stored, 3 result type's oid,
// 4 whether it returns a set, 5 how many input arguments have defaults, and pg_proc's arrays of its
// arguments: 6 proargtypes, 7 proallargtypes, 8 proargmodes, 9 proargnames (as stored).
const std::string& routines();

// The routines of a package schema ($1 its oid) as a listing shows them, in creation order:
// 0 oid, 1 kind, 2 name as stored.
const std::string& routine_names();

// The types of the oids $1 (an array): 0 the oid, 1 its base type's oid (a domain's base, through
// domains over domains), 2 the base's category, 3 the type's name, 4 its typtype.
const std::string& routine_types();

// The routines a CALL may mean, in creation order: $1 the package, $2 the routine, $3 the owner or
// NULL. Rows: oid, schema and routine name as stored, the schema's oid.
const std::string& call_targets();

// The keywords a name cannot be written unquoted as.
inline constexpr const char* kKeywords = "SELECT word FROM pg_catalog.pg_get_keywords() WHERE catcode <> 'U'";

}
