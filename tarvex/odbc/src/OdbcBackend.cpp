#include "tarvex/odbc/Odbc.h"

#include "Catalog.h"
#include "Handles.h"
#include "OdbcText.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/Types.h"
#include "tarvex/backend/Backend.h"
#include "tarvex/backend/BackendError.h"
#include "tarvex/backend/Conversions.h"
#include "tarvex/backend/Placeholders.h"
#include "tarvex/backend/Secret.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <type_traits>

namespace tarvex::odbc {

namespace {

using backend::BackendError;
using backend::BindValue;

constexpr std::string_view kUsersQuery = "select username, user_id from all_users";
constexpr std::string_view kPackagesQuery = "select name from all_source where type = 'PACKAGE' and line = 1";
constexpr std::string_view kOwnPackagesQuery
    = "select distinct name from all_source where type = 'PACKAGE' and owner = :1";
constexpr std::string_view kRoleQuery = "select granted_role from sys.dba_role_privs where grantee = :1";
// The code generator's: a package's owner, and its declaration's lines.
constexpr std::string_view kPackageOwnerQuery
    = "select owner from all_source where type = 'PACKAGE' and name = :1 and line = 1";
constexpr std::string_view kPackageSourceQuery
    = "select text from all_source where type = 'PACKAGE' and name = :1 order by line";

std::int32_t type_code_of(SQLSMALLINT data_type)
{
    switch (data_type) {
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
        return type_code::varchar2;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_BIGINT:
        return type_code::number;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
        return type_code::signed_int;
    case SQL_DOUBLE:
    case SQL_FLOAT:
        return type_code::float_number;
    case SQL_CHAR:
    case SQL_WCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        return type_code::string;
    case SQL_REAL:
        return type_code::real;
    default:
        return type_code::unknown;
    }
}

// A value read as text by its SQL type: integers Int32 where they fit, else Int64; a decimal an
// integer when it is whole and fits, else Float64; reals Float64; a bit a Boolean; any other
// type its text (binary data as the driver's hexadecimal digits). An empty text of a type that has
// no empty value is NULL: MariaDB's driver gives a NULL output argument as an empty text.
vyn::Variant typed_value(const std::optional<std::string>& text, SQLSMALLINT data_type)
{
    if (!text
        || (text->empty() && type_code_of(data_type) != type_code::varchar2
            && type_code_of(data_type) != type_code::string))
        return vyn::Variant::null();
    switch (data_type) {
    case SQL_BIT:
        return vyn::Variant::boolean(*text == "1");
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        if (auto number = backend::parsed<std::int64_t>(*text))
            return backend::integer_value(*number);
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        if (auto whole = backend::parsed<std::int64_t>(*text))
            return backend::integer_value(*whole);
        if (auto point = text->find('.');
            point != std::string::npos && text->find_first_not_of('0', point + 1) == std::string::npos) {
            if (auto whole = backend::parsed<std::int64_t>(std::string_view(*text).substr(0, point)))
                return backend::integer_value(*whole);
        }
        [[fallthrough]];
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        if (auto real = backend::parsed<double>(*text))
            return vyn::Variant(*real);
        break;
    default:
        break;
    }
    return vyn::Variant(vyn::from_utf8(*text));
}

// The SQL type a value is sent as to a statement, whose markers the driver may not describe.
SQLSMALLINT sql_type_of(const BindValue& bind)
{
    if (std::holds_alternative<std::int32_t>(bind) || std::holds_alternative<bool>(bind))
        return SQL_INTEGER;
    if (std::holds_alternative<std::int64_t>(bind))
        return SQL_BIGINT;
    if (std::holds_alternative<double>(bind))
        return SQL_DOUBLE;
    return SQL_VARCHAR;
}

// The values of one statement's markers as texts of stable addresses, bound with SQLBindParameter.
class Parameters {
public:
    struct Parameter {
        std::string text;
        SQLLEN length = SQL_NULL_DATA;
        SQLSMALLINT mode = SQL_PARAM_INPUT;
        SQLSMALLINT data_type = SQL_VARCHAR;
    };

    explicit Parameters(std::size_t count) { m_parameters.reserve(count); }

    // A marker's value; an output one gets room for `room` bytes of the driver's answer.
    void add(const std::optional<std::string>& value, SQLSMALLINT mode, SQLSMALLINT data_type, std::size_t room = 0)
    {
        auto& parameter = m_parameters.emplace_back();
        parameter.text = value.value_or("");
        parameter.length = value ? static_cast<SQLLEN>(value->size()) : SQL_NULL_DATA;
        parameter.text.resize(std::max(parameter.text.size(), room) + 1);
        parameter.mode = mode;
        parameter.data_type = data_type;
    }

    void bind(const Handle& statement, std::string_view sql, const std::vector<RoutineArgument*>& declared = {})
    {
        for (std::size_t i = 0; i < m_parameters.size(); ++i) {
            auto& parameter = m_parameters[i];
            SQLULEN size = std::max<SQLULEN>(parameter.text.size() - 1, 1);
            SQLSMALLINT digits = 0;
            if (i < declared.size() && declared[i]) {
                size = std::max<SQLULEN>(declared[i]->size, 1);
                digits = declared[i]->digits;
            }
            check(SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(i + 1), parameter.mode, SQL_C_CHAR,
                      parameter.data_type, size, digits, parameter.text.data(),
                      static_cast<SQLLEN>(parameter.text.size()), &parameter.length),
                statement, sql);
        }
    }

    // The value the driver left in a marker, as text; nullopt for NULL.
    std::optional<std::string> value(std::size_t index) const
    {
        const auto& parameter = m_parameters[index];
        if (parameter.length == SQL_NULL_DATA)
            return std::nullopt;
        auto length = std::min<std::size_t>(
            static_cast<std::size_t>(std::max<SQLLEN>(parameter.length, 0)), parameter.text.size() - 1);
        return parameter.text.substr(0, length);
    }

private:
    std::vector<Parameter> m_parameters;
};

backend::Rows single_column(std::string_view name, const std::vector<std::string>& values)
{
    backend::Rows rows;
    rows.names.push_back(vyn::from_utf8(name));
    for (const auto& value : values)
        rows.cells.push_back(vyn::Variant(vyn::from_utf8(value)));
    rows.count = values.size();
    return rows;
}

std::string bound_text(std::span<const BindValue> binds, std::size_t index)
{
    return index < binds.size() ? backend::text_of(binds[index]).value_or("") : std::string();
}

std::string upper_case(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Marks a statement as the one running while it executes.
class Running {
public:
    Running(std::atomic<SQLHSTMT>& running, const Handle& statement) noexcept
        : m_running(running)
    {
        m_running.store(statement.get());
    }
    ~Running() { m_running.store(nullptr); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    std::atomic<SQLHSTMT>& m_running;
};

class OdbcBackend final : public backend::Backend {
public:
    OdbcBackend(std::unique_ptr<Handle> environment, std::unique_ptr<Handle> connection, std::string user)
        : m_environment(std::move(environment))
        , m_connection(std::move(connection))
        , m_catalog(*m_connection, upper_case(user))
        , m_user(std::move(user))
    {
        m_quote = info_text(SQL_IDENTIFIER_QUOTE_CHAR);
        if (m_quote == " ")
            m_quote.clear();
        auto keywords = info_text(SQL_KEYWORDS);
        for (std::size_t start = 0; start < keywords.size();) {
            auto comma = std::min(keywords.find(',', start), keywords.size());
            m_keywords.insert(upper_case(keywords.substr(start, comma - start)));
            start = comma + 1;
        }
    }

    ~OdbcBackend() override { SQLDisconnect(m_connection->get()); }

    // The driver bounds each statement by its query timeout, in whole seconds (SQLSTATE HYT00);
    // a cancel stops the statement that runs (SQLCancel, made to be called from another thread).
    void set_time_limit(std::chrono::milliseconds limit) override { m_time_limit = limit; }
    std::chrono::milliseconds time_limit() const noexcept override { return m_time_limit; }
    void cancel() noexcept override
    {
        if (auto statement = m_running.load())
            SQLCancel(statement);
    }
    void begin_call() override { }
    void end_call() noexcept override { }
    OdbcBackend(const OdbcBackend&) = delete;
    OdbcBackend& operator=(const OdbcBackend&) = delete;

    backend::Rows query(std::string_view sql, std::span<const BindValue> binds) override
    {
        if (auto answer = catalog_answer(sql, binds))
            return std::move(*answer);
        if (parse_call(sql))
            throw BackendError(server_error::wrong_statement_kind,
                "a CALL on an ODBC data source returns no rows; use ExecuteSQL", {}, std::string(sql));
        Handle statement(SQL_HANDLE_STMT, m_connection->get());
        auto parameters = prepared(statement, sql, binds);
        if (result_columns(statement, sql) == 0)
            throw BackendError(server_error::wrong_statement_kind,
                "CreateDynaset needs a statement that returns rows; use ExecuteSQL", {}, std::string(sql));
        Running running(m_running, statement);
        check(SQLExecute(statement.get()), statement, sql, true);
        return rows_of(statement, sql);
    }

    backend::Outcome execute(std::string_view sql, std::span<const BindValue> binds) override
    {
        if (auto call = parse_call(sql))
            return run_call(*call, binds, sql);
        Handle statement(SQL_HANDLE_STMT, m_connection->get());
        auto parameters = prepared(statement, sql, binds);
        if (result_columns(statement, sql) != 0)
            throw BackendError(server_error::wrong_statement_kind,
                "ExecuteSQL runs statements that return no rows; use CreateDynaset", {}, std::string(sql));
        Running running(m_running, statement);
        check(SQLExecute(statement.get()), statement, sql, true);
        SQLLEN changed = 0;
        check(SQLRowCount(statement.get(), &changed), statement, sql);
        return static_cast<std::int64_t>(std::max<SQLLEN>(changed, 0));
    }

    backend::ObjectDescription describe(std::string_view name) override
    {
        auto dot = name.find('.');
        auto object = std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
        backend::ObjectDescription description;
        // A package's owner is the session's user, so "USER.PACKAGE" names one too.
        if (dot == std::string_view::npos || same_name(name.substr(0, dot), m_user)) {
            if (auto package = package_named(object)) {
                description.kind = backend::ObjectDescription::Kind::Package;
                description.owner = package_owner();
                description.name = *package;
                description.package = declaration(*package, description);
                return description;
            }
        }
        for (const auto& owner :
            owners_to_search(dot == std::string_view::npos ? std::nullopt : std::optional(name.substr(0, dot)))) {
            if (auto table = m_catalog.table_named(owner, object)) {
                description.kind
                    = table->is_view ? backend::ObjectDescription::Kind::View : backend::ObjectDescription::Kind::Table;
                description.owner = owner;
                description.name = table->name;
                return description;
            }
        }
        throw BackendError(server_error::unknown_object, std::string(name));
    }

    // A plain name that is no keyword of the driver's is written as it is; any other in the
    // database's identifier quotes, a quote inside doubled.
    std::string quoted_name(std::string_view shown) override
    {
        auto plain = !shown.empty() && !(shown.front() >= '0' && shown.front() <= '9')
            && std::all_of(shown.begin(), shown.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
               });
        if ((plain && !m_keywords.contains(upper_case(std::string(shown)))) || m_quote.empty())
            return std::string(shown);
        return quoted(shown);
    }

private:
    std::string info_text(SQLUSMALLINT item) const
    {
        std::string buffer(8192, '\0');
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(
                SQLGetInfo(m_connection->get(), item, buffer.data(), static_cast<SQLSMALLINT>(buffer.size()), &length)))
            return {};
        buffer.resize(std::strlen(buffer.c_str()));
        return buffer;
    }

    std::string quoted(std::string_view name) const
    {
        std::string text = m_quote;
        for (char c : name) {
            text += c;
            if (std::string_view(&c, 1) == m_quote)
                text += c;
        }
        return text + m_quote;
    }

    // The answer to one of the control's dictionary queries through the catalog functions;
    // nullopt for any other text.
    std::optional<backend::Rows> catalog_answer(std::string_view sql, std::span<const BindValue> binds)
    {
        static const std::string tables = vyn::to_utf8(catalog::kTablesQuery);
        static const std::string columns = vyn::to_utf8(catalog::kColumnsQuery);
        static const std::string constraints = vyn::to_utf8(catalog::kConstraintsQuery);
        if (sql == kUsersQuery && binds.empty())
            return users();
        if (sql == tables && binds.size() == 1)
            return tables_of(bound_text(binds, 0));
        if (sql == columns && binds.size() == 2)
            return columns_of(bound_text(binds, 1), bound_text(binds, 0));
        if (sql == constraints && binds.size() == 4 && binds[0] == binds[1] && binds[2] == binds[3])
            return constraints_of(bound_text(binds, 2), bound_text(binds, 0));
        if (sql == kPackagesQuery && binds.empty())
            return single_column("NAME", packages());
        if (sql == kOwnPackagesQuery && binds.size() == 1)
            return single_column("NAME", packages());
        if (sql == kRoleQuery && binds.size() == 1)
            return single_column("GRANTED_ROLE", {});
        if (sql == kPackageOwnerQuery && binds.size() == 1)
            return single_column("OWNER",
                package_named(bound_text(binds, 0)) ? std::vector { package_owner() } : std::vector<std::string> {});
        if (sql == kPackageSourceQuery && binds.size() == 1)
            return single_column("TEXT", source_of(bound_text(binds, 0)));
        return std::nullopt;
    }

    backend::Rows users()
    {
        backend::Rows rows;
        rows.names = { u"USERNAME", u"USER_ID" };
        std::int32_t id = 0;
        for (const auto& owner : m_catalog.owners()) {
            ++id;
            if (owner.holds_routines)
                continue;
            rows.cells.push_back(vyn::Variant(vyn::from_utf8(owner.name)));
            rows.cells.push_back(vyn::Variant(id));
            ++rows.count;
        }
        return rows;
    }

    std::vector<std::string> packages()
    {
        std::vector<std::string> names;
        for (auto& owner : m_catalog.owners()) {
            if (owner.holds_routines)
                names.push_back(std::move(owner.name));
        }
        return names;
    }

    backend::Rows tables_of(const std::string& bound_owner)
    {
        std::vector<std::string> names;
        if (auto owner = m_catalog.owner_named(bound_owner)) {
            for (auto& table : m_catalog.tables(*owner, nullptr, false))
                names.push_back(std::move(table.name));
        }
        return single_column("TABLE_NAME", names);
    }

    backend::Rows columns_of(const std::string& bound_owner, const std::string& bound_table)
    {
        auto names = about_table(bound_owner, bound_table,
            [&](const std::string& owner, const std::string& table) { return m_catalog.columns(owner, table); });
        return single_column("COLUMN_NAME", names);
    }

    backend::Rows constraints_of(const std::string& bound_owner, const std::string& bound_table)
    {
        backend::Rows rows;
        rows.names = { u"COLUMN_NAME", u"CONSTRAINT_TYPE" };
        auto markers = about_table(bound_owner, bound_table,
            [&](const std::string& owner, const std::string& table) { return m_catalog.constraints(owner, table); });
        for (const auto& marker : markers) {
            rows.cells.push_back(vyn::Variant(vyn::from_utf8(marker.column)));
            rows.cells.push_back(vyn::Variant(vyn::String(1, static_cast<char16_t>(marker.type))));
            ++rows.count;
        }
        return rows;
    }

    // What `ask` answers about a table of an owner, both bound in any case: asked of the names as
    // bound first, which is how they are stored nearly always, and again under their stored
    // spellings only where that gave nothing, since finding the spellings takes catalog calls that
    // cost a driver more than the answer (an SQLTables call for a table, on MariaDB, as long as
    // SQLColumns).
    template<class Ask>
    std::invoke_result_t<Ask, const std::string&, const std::string&> about_table(
        const std::string& bound_owner, const std::string& bound_table, Ask ask)
    {
        if (m_catalog.may_be_stored_owner(bound_owner)) {
            auto found = ask(bound_owner, bound_table);
            if (!found.empty())
                return found;
        }
        auto owner = m_catalog.owner_named(bound_owner);
        auto table = owner ? m_catalog.table_named(*owner, bound_table) : std::nullopt;
        if (!table || (*owner == bound_owner && table->name == bound_table))
            return {};
        return ask(*owner, table->name);
    }

    std::optional<std::string> package_named(std::string_view bound)
    {
        auto names = packages();
        auto found = std::find(names.begin(), names.end(), bound);
        if (found == names.end())
            found = std::find_if(names.begin(), names.end(), [&](const auto& name) { return same_name(name, bound); });
        if (found == names.end())
            return std::nullopt;
        return *found;
    }

    // A declaration built from the catalog: "PACKAGE <NAME> IS", one routine a line, "END <NAME>;".
    std::vector<std::string> source_of(std::string_view bound)
    {
        auto package = package_named(bound);
        if (!package)
            return {};
        std::vector<std::string> lines { fmt::format("PACKAGE {} IS", *package) };
        for (const auto& routine : m_catalog.routines(*package)) {
            std::vector<std::string> arguments;
            for (const auto& argument : routine.arguments) {
                auto mode = argument.mode == SQL_PARAM_OUTPUT ? "OUT"
                    : argument.mode == SQL_PARAM_INPUT_OUTPUT ? "IN OUT"
                                                              : "IN";
                arguments.push_back(fmt::format("{} {} {}", argument.name, mode, argument.type_name));
            }
            lines.push_back(fmt::format("    {} {}({}){};", routine.function ? "FUNCTION" : "PROCEDURE", routine.name,
                fmt::join(arguments, ", "), routine.function ? " RETURN " + routine.result.type_name : ""));
        }
        lines.push_back(fmt::format("END {};", *package));
        return lines;
    }

    // ODBC names no owner of a schema or catalog: a package is shown as the session user's.
    std::string package_owner() const { return upper_case(m_user); }

    // The owners a name without one is looked for in: the user's own (the schema or catalog of
    // the user's name, or the connection's current catalog), then every other; with `owner`,
    // that one.
    std::vector<std::string> owners_to_search(std::optional<std::string_view> owner)
    {
        if (owner) {
            auto found = m_catalog.owner_named(*owner);
            return found ? std::vector<std::string> { *found } : std::vector<std::string> {};
        }
        std::vector<std::string> names;
        if (auto own = m_catalog.owner_named(m_user))
            names.push_back(*own);
        else if (auto current = current_catalog(); !current.empty() && m_catalog.users_are_catalogs())
            names.push_back(current);
        for (auto& other : m_catalog.owners()) {
            if (std::find(names.begin(), names.end(), other.name) == names.end() && !other.holds_routines)
                names.push_back(std::move(other.name));
        }
        return names;
    }

    std::string current_catalog() const
    {
        std::string buffer(1024, '\0');
        SQLINTEGER length = 0;
        if (!SQL_SUCCEEDED(SQLGetConnectAttr(m_connection->get(), SQL_ATTR_CURRENT_CATALOG, buffer.data(),
                static_cast<SQLINTEGER>(buffer.size()), &length)))
            return {};
        buffer.resize(std::strlen(buffer.c_str()));
        return buffer;
    }

    backend::PackageDeclaration declaration(const std::string& package, const backend::ObjectDescription& description)
    {
        std::vector<backend::SubprogramDeclaration> subprograms;
        for (const auto& routine : m_catalog.routines(package))
            subprograms.push_back(subprogram_of(routine));
        return backend::declared_package(description.owner, description.name, std::move(subprograms));
    }

    static bool gives_back(const RoutineArgument& argument)
    {
        return argument.mode == SQL_PARAM_OUTPUT || argument.mode == SQL_PARAM_INPUT_OUTPUT;
    }

    static bool has_result(const Routine& routine)
    {
        return routine.function && std::none_of(routine.arguments.begin(), routine.arguments.end(), gives_back);
    }

    static backend::SubprogramDeclaration subprogram_of(const Routine& routine)
    {
        backend::SubprogramDeclaration subprogram;
        subprogram.kind = routine.function ? backend::SubprogramDeclaration::Kind::Function
                                           : backend::SubprogramDeclaration::Kind::Procedure;
        subprogram.name = routine.name;
        for (const auto& argument : routine.arguments) {
            auto mode = argument.mode == SQL_PARAM_OUTPUT ? ArgumentMode::Out
                : argument.mode == SQL_PARAM_INPUT_OUTPUT ? ArgumentMode::InOut
                                                          : ArgumentMode::In;
            subprogram.arguments.push_back(backend::ArgumentDeclaration {
                argument.name, mode, argument.type_name, type_code_of(argument.data_type), false });
        }
        if (routine.function) {
            subprogram.return_type = routine.result.type_name;
            subprogram.return_code = type_code_of(routine.result.data_type);
        }
        subprogram.has_result = has_result(routine);
        return subprogram;
    }

    // Prepares a statement with its markers bound, one value a marker.
    std::unique_ptr<Parameters> prepared(
        const Handle& statement, std::string_view sql, std::span<const BindValue> binds)
    {
        if (m_time_limit.count() > 0) {
            auto seconds = static_cast<SQLULEN>((m_time_limit.count() + 999) / 1000);
            // ODBC takes an integer attribute in its pointer argument.
            auto value = reinterpret_cast<SQLPOINTER>(seconds); // NOLINT(performance-no-int-to-ptr)
            SQLSetStmtAttr(statement.get(), SQL_ATTR_QUERY_TIMEOUT, value, 0);
        }
        if (sql.find('\0') != std::string_view::npos)
            throw BackendError(server_error::sql_error, "the statement holds a NUL character", {}, std::string(sql));
        auto translation = translate(sql, m_catalog.mysql_family());
        if (translation.several_statements)
            throw BackendError(server_error::several_statements, "send one statement at a time", {}, std::string(sql));
        backend::check_placeholders(translation.placeholders, binds.size(), sql);
        check(SQLPrepare(statement.get(), reinterpret_cast<SQLCHAR*>(translation.text.data()),
                  static_cast<SQLINTEGER>(translation.text.size())),
            statement, sql);
        auto parameters = std::make_unique<Parameters>(translation.placeholders.size());
        for (int number : translation.placeholders) {
            const auto& bind = binds[static_cast<std::size_t>(number - 1)];
            parameters->add(backend::text_of(bind), SQL_PARAM_INPUT, sql_type_of(bind));
        }
        parameters->bind(statement, sql);
        return parameters;
    }

    static SQLSMALLINT result_columns(const Handle& statement, std::string_view sql)
    {
        SQLSMALLINT columns = 0;
        check(SQLNumResultCols(statement.get(), &columns), statement, sql);
        return columns;
    }

    static backend::Rows rows_of(const Handle& statement, std::string_view sql)
    {
        backend::Rows rows;
        auto columns = result_columns(statement, sql);
        std::vector<SQLSMALLINT> types;
        for (SQLSMALLINT column = 1; column <= columns; ++column) {
            std::array<SQLCHAR, 256> name {};
            SQLSMALLINT length = 0;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLSMALLINT nullable = 0;
            check(SQLDescribeCol(statement.get(), static_cast<SQLUSMALLINT>(column), name.data(),
                      static_cast<SQLSMALLINT>(name.size()), &length, &type, &size, &digits, &nullable),
                statement, sql);
            rows.names.push_back(vyn::from_utf8(reinterpret_cast<const char*>(name.data())));
            types.push_back(type);
        }
        while (check(SQLFetch(statement.get()), statement, sql, true) != SQL_NO_DATA) {
            for (SQLSMALLINT column = 1; column <= columns; ++column) {
                rows.cells.push_back(typed_value(text_cell(statement, static_cast<SQLUSMALLINT>(column)),
                    types[static_cast<std::size_t>(column - 1)]));
            }
            ++rows.count;
        }
        return rows;
    }

    Routine call_target(const CallText& call, std::span<const BindValue> binds, std::string_view sql)
    {
        if (binds.size() != call.arguments)
            throw BackendError(server_error::bind_mismatch,
                fmt::format("{} placeholders, {} values", call.arguments, binds.size()), {}, std::string(sql));
        if (auto package = package_named(call.package)) {
            auto routines = m_catalog.routines(*package);
            auto named = [&](const Routine& routine) { return routine.name == call.routine; };
            auto found = std::find_if(routines.begin(), routines.end(), named);
            if (found == routines.end())
                found = std::find_if(routines.begin(), routines.end(),
                    [&](const Routine& routine) { return same_name(routine.name, call.routine); });
            if (found != routines.end() && found->arguments.size() == call.arguments) {
                m_call_package = *package;
                return std::move(*found);
            }
        }
        throw BackendError(server_error::unknown_object,
            fmt::format("{} with {} arguments", sql.substr(0, sql.find('(')), call.arguments), {}, std::string(sql));
    }

    // Room for a value of the declared type as UTF-8 text, with its sign and point.
    static std::size_t room_for(const RoutineArgument& argument)
    {
        return std::clamp<std::size_t>(static_cast<std::size_t>(argument.size) * 4 + 4, 64, 1 << 20);
    }

    // A function that gives only its result runs as "SELECT package.function(?, ...)", since not
    // every driver takes ODBC's "{? = call ...}" (MariaDB's does not); any other routine as "{call
    // package.routine(?, ...)}" with every argument a marker of its declared type and mode.
    // PostgreSQL's driver writes both as a SELECT, which the server refuses for a procedure with
    // SQLSTATE 42809: a procedure there runs as its own CALL.
    backend::Outcome run_call(const CallText& call, std::span<const BindValue> binds, std::string_view sql)
    {
        auto routine = call_target(call, binds, sql);
        try {
            return run_routine(routine, binds, sql);
        } catch (const BackendError& failure) {
            if (!m_catalog.postgresql() || failure.code().sqlstate() != "42809")
                throw;
        }
        return run_postgresql_procedure(std::move(routine), binds, sql);
    }

    // How a call binds its arguments: each in its own mode, with room for what it gives back; or
    // every one as an input, an OUT one as NULL.
    enum class ArgumentModes { own, inputs };

    // Runs "<opening>PACKAGE.ROUTINE(?, ...)<closing>" on `statement`, a marker an argument, with
    // the caller's values bound through `parameters`.
    void run_call_text(const Handle& statement, Parameters& parameters, std::string_view opening, Routine& routine,
        std::span<const BindValue> binds, std::string_view closing, ArgumentModes modes, std::string_view sql)
    {
        std::string text = std::string(opening) + quoted(m_call_package) + "." + quoted(routine.name) + "(";
        std::vector<RoutineArgument*> declared;
        for (std::size_t i = 0; i < routine.arguments.size(); ++i) {
            auto& argument = routine.arguments[i];
            text += i ? ", ?" : "?";
            auto value = argument.mode == SQL_PARAM_OUTPUT ? std::nullopt : backend::text_of(binds[i]);
            if (modes == ArgumentModes::inputs)
                parameters.add(value, SQL_PARAM_INPUT, argument.data_type);
            else
                parameters.add(value, argument.mode, argument.data_type, gives_back(argument) ? room_for(argument) : 0);
            declared.push_back(&argument);
        }
        text += closing;
        check(
            SQLPrepare(statement.get(), reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
            statement, sql);
        parameters.bind(statement, sql, declared);
        check(SQLExecute(statement.get()), statement, sql, true);
    }

    backend::Outcome run_routine(Routine& routine, std::span<const BindValue> binds, std::string_view sql)
    {
        bool selects = has_result(routine);
        Handle statement(SQL_HANDLE_STMT, m_connection->get());
        Parameters parameters(routine.arguments.size());
        run_call_text(statement, parameters, selects ? "SELECT " : "{call ", routine, binds, selects ? ")" : ")}",
            ArgumentModes::own, sql);
        std::vector<vyn::Variant> values;
        std::optional<vyn::Variant> result;
        if (selects) {
            auto rows = rows_of(statement, sql);
            result = rows.count > 0 && !rows.cells.empty() ? rows.cells.front() : vyn::Variant::null();
        }
        // Output values are the driver's once every result of the call has been read past.
        while (check(SQLMoreResults(statement.get()), statement, sql, true) != SQL_NO_DATA) { }
        for (std::size_t i = 0; i < routine.arguments.size(); ++i) {
            const auto& argument = routine.arguments[i];
            values.push_back(gives_back(argument) ? typed_value(parameters.value(i), argument.data_type)
                                                  : backend::bound_value(binds[i]));
        }
        if (result)
            values.push_back(std::move(*result));
        return values;
    }

    // PostgreSQL's CALL takes every argument as an input (an OUT one as NULL) and gives one row of
    // the IN OUT and OUT arguments' values, in their order.
    backend::Outcome run_postgresql_procedure(Routine routine, std::span<const BindValue> binds, std::string_view sql)
    {
        Handle statement(SQL_HANDLE_STMT, m_connection->get());
        Parameters parameters(routine.arguments.size());
        run_call_text(statement, parameters, "CALL ", routine, binds, ")", ArgumentModes::inputs, sql);
        auto given_back = rows_of(statement, sql);
        std::vector<vyn::Variant> values;
        std::size_t next = 0;
        for (std::size_t i = 0; i < routine.arguments.size(); ++i) {
            if (!gives_back(routine.arguments[i]))
                values.push_back(backend::bound_value(binds[i]));
            else if (given_back.count > 0 && next < given_back.columns())
                values.push_back(std::move(given_back.cells[next++]));
            else
                values.push_back(vyn::Variant::null());
        }
        return values;
    }

    std::unique_ptr<Handle> m_environment;
    std::unique_ptr<Handle> m_connection;
    Catalog m_catalog;
    std::string m_user;
    std::string m_quote;
    std::set<std::string, std::less<>> m_keywords;
    std::string m_call_package;
    std::chrono::milliseconds m_time_limit { 0 };
    // The statement running now, for a cancel from another thread.
    std::atomic<SQLHSTMT> m_running { nullptr };
};

// The connection string of a location with the login's attributes; refuses a location that names
// a user or a password of its own, or whose braces do not close.
std::string connection_string(std::string_view location, std::string_view user, std::string_view password)
{
    auto keys = connection_keys(location);
    if (!keys)
        throw BackendError(
            server_error::alias_file_malformed, "the ODBC connection string has a '{' that does not close");
    for (const auto& key : *keys) {
        if (key == "UID" || key == "PWD" || key == "USER" || key == "PASSWORD")
            throw BackendError(server_error::alias_file_malformed,
                fmt::format("the ODBC connection string names {}; the login gives the user and the password", key));
    }
    std::string text(location);
    if (!text.empty() && text.back() != ';')
        text += ';';
    text += connection_attribute("UID", user);
    if (!password.empty())
        text += ";" + connection_attribute("PWD", password);
    return text;
}

// The failure of a login: a wrong user or password in one message naming neither; a data source
// or driver that does not exist; a server that does not answer, with the driver's message unless
// it holds the password.
[[noreturn]] void refuse_login(const Handle& connection, std::string_view password)
{
    auto found = diagnostics_of(connection);
    if (found.state.starts_with("28"))
        throw BackendError(server_error::login_failed, "the user name or the password is wrong");
    if (!password.empty() && found.text.find(password) != std::string::npos)
        found.text = "[" + found.state + "] the driver's message is left out, as it repeats the password";
    // The driver manager's: no data source or driver of that name, or a driver it cannot load.
    if (found.text.find("[IM002]") != std::string::npos || found.text.find("[IM003]") != std::string::npos
        || found.text.find("[Driver Manager]Can't open lib") != std::string::npos)
        throw BackendError(server_error::alias_file_malformed, found.text);
    if (found.state == "42000")
        throw BackendError(server_error::no_privilege, found.text);
    throw BackendError(server_error::backend_unavailable, found.text);
}

}

bool is_odbc_location(std::string_view location) noexcept
{
    return location.starts_with("odbc:");
}

std::unique_ptr<backend::Backend> open(std::string_view location, std::string_view user, std::string_view password)
{
    if (user.empty() || user.find('\0') != std::string_view::npos || password.find('\0') != std::string_view::npos)
        throw BackendError(server_error::login_failed, "the user name or the password is wrong");
    location.remove_prefix(std::string_view("odbc:").size());
    auto text = connection_string(location, user, password);
    backend::WipedOnExit wiped(text);
    auto environment = std::make_unique<Handle>(SQL_HANDLE_ENV, nullptr);
    check(SQLSetEnvAttr(environment->get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        *environment, "the ODBC version");
    auto connection = std::make_unique<Handle>(SQL_HANDLE_DBC, environment->get());
    SQLSMALLINT length = 0;
    auto result = SQLDriverConnect(connection->get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
        static_cast<SQLSMALLINT>(text.size()), nullptr, 0, &length, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(result))
        refuse_login(*connection, password);
    return std::make_unique<OdbcBackend>(std::move(environment), std::move(connection), std::string(user));
}

}
