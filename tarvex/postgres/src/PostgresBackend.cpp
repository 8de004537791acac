#include "tarvex/postgres/Postgres.h"

#include "ArrayText.h"
#include "CallWatch.h"
#include "Cells.h"
#include "Dictionary.h"
#include "Libpq.h"
#include "SqlText.h"
#include "StreamedRows.h"
#include "tarvex/CatalogQueries.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/Types.h"
#include "tarvex/backend/Backend.h"
#include "tarvex/backend/BackendError.h"
#include "tarvex/backend/Conversions.h"
#include "tarvex/backend/Placeholders.h"
#include "tarvex/backend/Secret.h"

#include <fmt/format.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>

namespace tarvex::postgres {

namespace {

using backend::BackendError;
using backend::BindValue;

// The type code of a built-in type of the fixed list; unknown for any other.
std::int32_t built_in_type_code(Oid type)
{
    switch (type) {
    case oid::varchar:
        return type_code::varchar2;
    case oid::numeric:
    case oid::int8:
        return type_code::number;
    case oid::int2:
    case oid::int4:
        return type_code::signed_int;
    case oid::float8:
        return type_code::float_number;
    case oid::text:
    case oid::bpchar:
        return type_code::string;
    case oid::name:
    case oid::character:
        return type_code::varchar;
    case oid::float4:
        return type_code::real;
    case oid::object_id:
        return type_code::unsigned_int;
    case oid::tuple_id:
        return type_code::row_id;
    default:
        return type_code::unknown;
    }
}

// The type code an argument of a PostgreSQL type reports, of a domain its base type's: the
// built-in types of the list, then by category: other numeric types (money) Number, other string
// types (citext) String, arrays Varray; the oid aliases Unsigned Int, as oid is.
std::int32_t type_code_of(Oid type, std::string_view category)
{
    if (std::find(oid::aliases.begin(), oid::aliases.end(), type) != oid::aliases.end())
        return type_code::unsigned_int;
    auto code = built_in_type_code(type);
    if (code != type_code::unknown)
        return code;
    if (category == "N")
        return type_code::number;
    if (category == "S")
        return type_code::string;
    return category == "A" ? type_code::varray : type_code::unknown;
}

// Bind values as libpq's text parameters, NULL as a null pointer. PostgreSQL's texts cannot hold
// a NUL character, and libpq would cut the value there: such a value is refused.
class Parameters {
public:
    Parameters(std::span<const BindValue> binds, std::string_view sql)
    {
        m_texts.reserve(binds.size());
        for (const auto& bind : binds)
            m_texts.push_back(backend::text_of(bind));
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            if (m_texts[i] && m_texts[i]->find('\0') != std::string::npos)
                throw BackendError(server_error::sql_error,
                    fmt::format("bind value {} holds a NUL character, which PostgreSQL text cannot hold", i + 1), {},
                    std::string(sql));
            m_pointers.push_back(m_texts[i] ? m_texts[i]->c_str() : nullptr);
        }
    }

    int count() const noexcept { return static_cast<int>(m_pointers.size()); }
    const char* const* values() const noexcept { return m_pointers.data(); }

private:
    std::vector<std::optional<std::string>> m_texts;
    std::vector<const char*> m_pointers;
};

// One argument of a routine, as the catalog has it.
struct RoutineArgument {
    // Shown, "ARG<n>" where the catalog has none.
    std::string name;
    // As the catalog stores it, for named notation; empty where there is none.
    std::string stored_name;
    char mode = 'i';
    Oid type = 0;
    std::string type_name;
    std::int32_t type_code = 0;
    // A pseudo-type (anyelement, "any", ...): such a parameter is typed from its value.
    bool pseudo = false;
    bool has_default = false;
};

struct Routine {
    Oid id = 0;
    char kind = 'p';
    std::string name;
    std::string return_type;
    std::int32_t return_code = 0;
    bool returns_set = false;
    bool has_result = false;
    std::vector<RoutineArgument> arguments;
};

bool is_input(char mode)
{
    return mode == 'i' || mode == 'b' || mode == 'v';
}

bool gives_back(char mode)
{
    return mode == 'o' || mode == 'b';
}

// The last `count` input arguments have defaults; a function's result is its own value only when it
// is one value: not a set, not void, and not the record of its OUT and INOUT arguments.
void complete(Routine& routine, int defaults, bool returns_void)
{
    for (auto it = routine.arguments.rbegin(); it != routine.arguments.rend() && defaults > 0; ++it) {
        if (is_input(it->mode)) {
            it->has_default = true;
            --defaults;
        }
    }
    bool gives_arguments_back = std::any_of(routine.arguments.begin(), routine.arguments.end(),
        [](const RoutineArgument& argument) { return gives_back(argument.mode); });
    routine.has_result = routine.kind == 'f' && !routine.returns_set && !returns_void && !gives_arguments_back;
}

Oid oid_of(std::string_view text)
{
    Oid number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        throw BackendError(server_error::backend_unavailable, fmt::format("the catalog gave \"{}\" for an oid", text));
    return number;
}

// A routine as pg_proc holds it: its types known by oid only, its defaults not yet placed.
struct RoutineRow {
    Routine routine;
    Oid return_type = 0;
    int defaults = 0;
};

// The arguments in pg_proc's arrays of `row` of the routines query, their types by oid only; the
// columns of a TABLE result are no arguments.
std::vector<RoutineArgument> arguments_of(PGresult* result, int row)
{
    auto text = [&](int column) { return std::string_view(PQgetvalue(result, row, column)); };
    std::vector<Oid> types;
    if (auto all_types = array_elements(text(7))) {
        for (const auto& type : *all_types)
            types.push_back(oid_of(type.value_or("")));
    } else {
        types = vector_numbers(text(6));
    }
    auto modes = array_elements(text(8)).value_or(std::vector<std::optional<std::string>> {});
    auto names = array_elements(text(9)).value_or(std::vector<std::optional<std::string>> {});
    auto element = [](const auto& elements, std::size_t at) {
        return at < elements.size() && elements[at] ? std::string_view(*elements[at]) : std::string_view();
    };
    std::vector<RoutineArgument> arguments;
    arguments.reserve(types.size());
    for (std::size_t at = 0; at < types.size(); ++at) {
        auto mode = element(modes, at);
        if (mode == "t")
            continue;
        auto stored = element(names, at);
        auto name = stored.empty() ? fmt::format("ARG{}", arguments.size() + 1) : shown_name(stored);
        arguments.push_back(RoutineArgument {
            std::move(name), std::string(stored), mode.empty() ? 'i' : mode[0], types[at], {}, 0, false, false });
    }
    return arguments;
}

RoutineRow routine_row(PGresult* result, int row)
{
    auto value = [&](int column) { return std::string(PQgetvalue(result, row, column)); };
    RoutineRow found { Routine { oid_of(value(0)), value(1)[0], shown_name(value(2)), {}, 0, value(4) == "t", false,
                           arguments_of(result, row) },
        oid_of(value(3)), std::stoi(value(5)) };
    return found;
}

// Every type the routines use: results and arguments.
std::set<Oid> used_types(const std::vector<RoutineRow>& rows)
{
    std::set<Oid> types;
    for (const auto& row : rows) {
        types.insert(row.return_type);
        for (const auto& argument : row.routine.arguments)
            types.insert(argument.type);
    }
    return types;
}

// An array's text form of `oids`, to bind.
std::string array_text(const std::set<Oid>& oids)
{
    return fmt::format("{{{}}}", fmt::join(oids, ","));
}

struct TypeFacts {
    std::string name;
    std::int32_t code = type_code::unknown;
    // A pseudo-type (anyelement, "any", ...).
    bool pseudo = false;
};

// The routine of `row` with its types' names and codes, its defaults placed.
Routine typed(RoutineRow row, const std::unordered_map<Oid, TypeFacts>& types)
{
    auto facts = [&](Oid type) {
        auto found = types.find(type);
        return found == types.end() ? TypeFacts {} : found->second;
    };
    auto& routine = row.routine;
    auto result = facts(row.return_type);
    routine.return_type = result.name;
    routine.return_code = result.code;
    for (auto& argument : routine.arguments) {
        auto type = facts(argument.type);
        argument.type_name = std::move(type.name);
        argument.type_code = type.code;
        argument.pseudo = type.pseudo;
    }
    complete(routine, row.defaults, result.name == "void");
    return std::move(routine);
}

bool takes_array(const RoutineArgument& argument)
{
    return argument.mode == 'v' || argument.type == oid::any_array || argument.type == oid::any_compatible_array;
}

// An argument of the polymorphic family whose type the call's values settle (anyelement,
// anynonarray, anycompatible, ...), not one of its arrays, nor "any", which stands alone.
bool is_polymorphic_element(const RoutineArgument& argument)
{
    return argument.pseudo && !takes_array(argument) && argument.type != oid::any;
}

// The type a value is sent with to a pseudo-typed parameter; unknown for a NULL and a text.
Oid type_of_value(const BindValue& value)
{
    return std::visit(
        [](const auto& given) -> Oid {
            using T = std::decay_t<decltype(given)>;
            if constexpr (std::is_same_v<T, bool>)
                return oid::boolean;
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return oid::int4;
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return oid::int8;
            else if constexpr (std::is_same_v<T, double>)
                return oid::float8;
            else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::u16string>)
                return oid::text;
            else
                return oid::unknown;
        },
        value);
}

// The array type of a type a value can have.
Oid array_of(Oid element)
{
    switch (element) {
    case oid::boolean:
        return oid::boolean_array;
    case oid::int4:
        return oid::int4_array;
    case oid::int8:
        return oid::int8_array;
    case oid::float8:
        return oid::float8_array;
    case oid::text:
        return oid::text_array;
    default:
        return oid::unknown;
    }
}

// The type the call's values give the polymorphic family: that of the first element argument
// with a value; unknown where none has one.
Oid polymorphic_element_type(const std::vector<RoutineArgument>& arguments, std::span<const BindValue> binds)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        auto type = is_polymorphic_element(arguments[i]) ? type_of_value(binds[i]) : oid::unknown;
        if (type != oid::unknown)
            return type;
    }
    return oid::unknown;
}

// The type a parameter is sent with: the argument's declared type, or for a pseudo-type one from
// the values. A NULL of the polymorphic family takes the type the others settle, so that the
// server can choose among overloads (NVL(NULL, 5)); a text for an array argument (VARIADIC
// anyarray) is the array of that type, since an unknown there would be read as one element. A
// text for VARIADIC "any", which nothing settles, is a text[].
Oid parameter_type(const RoutineArgument& argument, const BindValue& value, Oid element)
{
    if (!argument.pseudo)
        return argument.type;
    auto type = type_of_value(value);
    bool array = takes_array(argument);
    if (array && type == oid::text)
        return argument.type == oid::any ? oid::text_array : array_of(element);
    if (type == oid::unknown && !array && argument.type != oid::any)
        return element;
    return type;
}

// What a CALL runs: ExecuteSQL's call gives the arguments' values and the result, CreateDynaset's
// every row of the function.
enum class CallForm : std::uint8_t { Values, Rows };

// A routine call's statement: its text with $1, $2, ... and the parameters' values and types.
struct CallStatement {
    std::string text;
    std::vector<BindValue> values;
    std::vector<Oid> types;
};

// The routine a CALL means and its name, quoted, as the statement writes it.
struct CallTarget {
    Routine routine;
    std::string qualified;
};

ArgumentMode mode_of(char mode)
{
    switch (mode) {
    case 'o':
        return ArgumentMode::Out;
    case 'b':
        return ArgumentMode::InOut;
    default:
        return ArgumentMode::In;
    }
}

class PostgresBackend;

// The session a package's routines were listed in, to read each one whole from when it is asked
// for; none once that session closed.
struct ListingSession {
    PostgresBackend* backend = nullptr;
};

// The routines of a package schema listed by kind and name, each read whole when it is asked for.
class ListedRoutines final : public backend::SubprogramDetails {
public:
    ListedRoutines(std::shared_ptr<const ListingSession> session, std::string schema, std::vector<Oid> routines)
        : m_session(std::move(session))
        , m_schema(std::move(schema))
        , m_routines(std::move(routines))
    {
    }

    backend::SubprogramDeclaration read(std::size_t position) const override;

private:
    std::shared_ptr<const ListingSession> m_session;
    std::string m_schema;
    std::vector<Oid> m_routines;
};

backend::SubprogramDeclaration declaration_of(Routine routine)
{
    backend::SubprogramDeclaration subprogram;
    bool function = routine.kind == 'f';
    subprogram.kind
        = function ? backend::SubprogramDeclaration::Kind::Function : backend::SubprogramDeclaration::Kind::Procedure;
    subprogram.name = std::move(routine.name);
    subprogram.arguments.reserve(routine.arguments.size());
    for (auto& argument : routine.arguments) {
        subprogram.arguments.push_back(backend::ArgumentDeclaration { std::move(argument.name), mode_of(argument.mode),
            std::move(argument.type_name), argument.type_code, argument.has_default });
    }
    if (function) {
        subprogram.return_type = std::move(routine.return_type);
        subprogram.return_code = routine.return_code;
    }
    subprogram.returns_set = routine.returns_set;
    subprogram.has_result = routine.has_result;
    return subprogram;
}

class PostgresBackend final : public backend::Backend {
public:
    explicit PostgresBackend(ConnectionHandle connection)
        : m_connection(std::move(connection))
        , m_watch(m_connection.get())
    {
    }
    ~PostgresBackend() override { m_listing->backend = nullptr; }
    PostgresBackend(const PostgresBackend&) = delete;
    PostgresBackend& operator=(const PostgresBackend&) = delete;

    // The whole declaration of one routine of the package schema `schema`, as one call of the host.
    backend::SubprogramDeclaration routine_declaration(const std::string& schema, Oid routine)
    {
        return backend::within_call(*this, [&] {
            auto found = routines(schema, std::to_string(routine));
            if (found.empty())
                throw BackendError(server_error::unknown_object,
                    fmt::format("routine {} of the package was dropped after the package was described", routine));
            return declaration_of(std::move(found.front()));
        });
    }

    backend::Rows query(std::string_view sql, std::span<const BindValue> binds) override
    {
        if (auto tuned = tuned_query(sql, binds)) {
            if (tuned->query == catalog::Query::Role)
                check_role_view_right(sql);
            return rows_of(catalog(*tuned->sql, tuned->binds, sql).get(), 1);
        }
        if (auto call = parse_call(sql, standard_strings()))
            return call_rows(*call, binds, sql);
        auto text = sent_text(checked_translation(sql, binds.size()));
        row_columns(text, sql);
        return rows_of(run_text(text, binds, sql, PGRES_TUPLES_OK).get());
    }

    // A plain query's rows as they are read; every other statement's read at once, since reading
    // them again (going back, or after a failure) runs the statement again.
    std::unique_ptr<backend::RowStream> open_rows(std::string_view sql, std::span<const BindValue> binds) override
    {
        if (tuned_query(sql, binds) || parse_call(sql, standard_strings()))
            return Backend::open_rows(sql, binds);
        auto translation = checked_translation(sql, binds.size());
        if (!translation.plain_query)
            return Backend::open_rows(sql, binds);
        auto names = send_plain_query(sent_text(translation), binds, sql);
        return std::make_unique<StreamedRows>(connection(), m_reading, m_watch, std::move(names), std::string(sql));
    }

    backend::Outcome execute(std::string_view sql, std::span<const BindValue> binds) override
    {
        if (auto call = parse_call(sql, standard_strings()))
            return run_call(*call, binds, sql);
        auto translation = checked_translation(sql, binds.size());
        auto text = sent_text(translation);
        // A change without RETURNING runs at once, in one round trip; any other statement is
        // described first, so that one that returns rows never runs here.
        if (!translation.change_without_rows && PQnfields(description(text).get()) != 0)
            throw BackendError(server_error::wrong_statement_kind,
                "ExecuteSQL runs statements that return no rows; use CreateDynaset", {}, std::string(sql));
        auto result = run_text(text, binds, sql, PGRES_COMMAND_OK);
        return backend::parsed<std::int64_t>(PQcmdTuples(result.get())).value_or(0);
    }

    // A name shown in upper case stands for its lower-case spelling, which needs no quotes unless
    // it is a keyword; any other name is written exactly, in quotes.
    std::string quoted_name(std::string_view shown) override
    {
        auto stored = role_name(shown);
        if (is_folded_name(stored) && !keywords().contains(stored))
            return std::string(shown);
        return identifier(stored.c_str());
    }

    backend::ObjectDescription describe(std::string_view name) override
    {
        auto dot = name.find('.');
        std::vector<BindValue> binds { std::string(dot == std::string_view::npos ? name : name.substr(dot + 1)),
            dot == std::string_view::npos ? BindValue {} : BindValue { std::string(name.substr(0, dot)) } };
        auto found = catalog(dictionary::describe(), binds, name);
        if (PQntuples(found.get()) == 0)
            throw BackendError(server_error::unknown_object, std::string(name));
        backend::ObjectDescription description;
        description.kind = static_cast<backend::ObjectDescription::Kind>(std::stoi(PQgetvalue(found.get(), 0, 0)));
        description.owner = PQgetvalue(found.get(), 0, 1);
        description.name = PQgetvalue(found.get(), 0, 2);
        if (description.kind == backend::ObjectDescription::Kind::Package)
            description.package = package(PQgetvalue(found.get(), 0, 3), description);
        return description;
    }

    void set_time_limit(std::chrono::milliseconds limit) override { m_watch.set_time_limit(limit); }
    std::chrono::milliseconds time_limit() const noexcept override { return m_watch.time_limit(); }
    void cancel() noexcept override { m_watch.cancel(); }
    void begin_call() override { m_watch.begin_call(); }
    void end_call() noexcept override { m_watch.end_call(); }
    void raise_if_timed_out(const BackendError& failure) const override
    {
        if (auto passed = as_time_limit_passed(failure))
            throw *passed;
    }

private:
    PGconn* connection() const noexcept { return m_connection.get(); }

    // The failure as time_limit_passed where it is the cancel of a statement that the call's time
    // limit made, or that the server made by itself: its own statement_timeout (one an alias
    // sets). A cancel the server reports always names its statement.
    std::optional<BackendError> as_time_limit_passed(const BackendError& failure) const
    {
        if (failure.number() != server_error::statement_cancelled || failure.statement().empty()
            || (m_watch.cancel_sent() && !m_watch.timed_out()))
            return std::nullopt;
        auto detail = m_watch.timed_out()
            ? fmt::format("the statement ran longer than its time limit of {} ms", m_watch.time_limit().count())
            : failure.message().substr(server_error::kind_text(server_error::statement_cancelled).size() + 2);
        return BackendError(server_error::time_limit_passed, detail, {}, failure.statement());
    }

    // The connection, ready for another statement: a result whose rows are still being read from
    // it first reads all of them into memory. Every statement is sent through it.
    PGconn* free_connection()
    {
        auto* open = m_reading;
        if (!open)
            return connection();
        try {
            open->hold_rest();
        } catch (const BackendError& failure) {
            auto stopped = as_time_limit_passed(failure).value_or(failure);
            open->stop_with(stopped.with_context("; it stopped while the dynaset's rows were read ahead for another "
                                                 "statement, whose call it was"));
            throw;
        }
        return connection();
    }

    // The session's standard_conforming_strings, as the server last reported it.
    bool standard_strings() const noexcept
    {
        const char* setting = PQparameterStatus(connection(), "standard_conforming_strings");
        return !setting || std::string_view(setting) != "off";
    }

    // The backend's own form of a catalog query of the control, with the binds it takes; nullopt
    // for any other text, which goes as it is written.
    struct Tuned {
        const std::string* sql;
        std::vector<BindValue> binds;
        catalog::Query query;
    };
    static std::optional<Tuned> tuned_query(std::string_view sql, std::span<const BindValue> binds)
    {
        auto query = catalog::query_of(sql, binds.size());
        const std::string* form = query ? dictionary::form(*query) : nullptr;
        if (!form)
            return std::nullopt;
        if (*query != catalog::Query::Constraints)
            return Tuned { form, { binds.begin(), binds.end() }, *query };
        if (binds[0] != binds[1] || binds[2] != binds[3])
            return std::nullopt;
        return Tuned { form, { binds[0], binds[2] }, *query };
    }

    void check_role_view_right(std::string_view sql)
    {
        if (!is_dba())
            throw BackendError(server_error::no_privilege,
                fmt::format(
                    "{} may not read sys.dba_role_privs; that needs the role DBA", shown_name(PQuser(connection()))),
                {}, std::string(sql));
    }

    Translation checked_translation(std::string_view sql, std::size_t values)
    {
        if (sql.find('\0') != std::string_view::npos)
            throw BackendError(server_error::sql_error, "the statement holds a NUL character", {}, std::string(sql));
        auto translation = translate(sql, standard_strings());
        if (translation.several_statements)
            throw BackendError(server_error::several_statements, "send one statement at a time", {}, std::string(sql));
        backend::check_placeholders(translation.placeholders, values, sql);
        if (translation.reads_role_view)
            check_role_view_right(sql);
        return translation;
    }

    bool is_dba()
    {
        if (!m_is_dba) {
            auto result = catalog(dictionary::is_dba(), {}, "whether the session's user holds DBA");
            m_is_dba = std::string_view(PQgetvalue(result.get(), 0, 0)) == "t";
        }
        return *m_is_dba;
    }

    // The text the server runs: the translation with the dictionary views it names as common
    // table expressions.
    static std::string sent_text(const Translation& translation)
    {
        if (translation.views.empty())
            return translation.text;
        std::string views;
        for (const auto& name : translation.views)
            views += fmt::format("{}{} AS ({})", views.empty() ? "" : ", ", name, dictionary::view(name));
        auto text = translation.text;
        text.insert(translation.views_at, translation.views_join_with ? " " + views + "," : "WITH " + views + " ");
        return text;
    }

    // The server's description of the statement, before it runs. Parse and description go in one
    // round trip and one synchronisation, so that a pooler in transaction or statement mode gives
    // both to one server connection.
    ResultHandle description(const std::string& text)
    {
        begin_pipeline();
        bool sent = send_description(text) && PQpipelineSync(connection()) == 1;
        ResultHandle parsed = sent ? command_result() : nullptr;
        ResultHandle described = sent ? command_result() : nullptr;
        end_pipeline(connection());
        checked(connection(), parsed.release(), PGRES_COMMAND_OK, text);
        return checked(connection(), described.release(), PGRES_COMMAND_OK, text);
    }

    // The names of the columns of a statement's rows; raises wrong_statement_kind for a statement
    // that returns none.
    std::vector<vyn::String> row_columns(const std::string& text, std::string_view sql)
    {
        auto described = description(text);
        if (PQnfields(described.get()) == 0)
            throw BackendError(server_error::wrong_statement_kind,
                "CreateDynaset needs a statement that returns rows; use ExecuteSQL", {}, std::string(sql));
        return column_names(described.get());
    }

    // Sends a plain query's parse, description and run in one round trip, its rows then to be
    // read one at a time; the names of its columns. A plain query changes nothing by its own words,
    // so it may run before its description shows that it returns rows.
    std::vector<vyn::String> send_plain_query(
        const std::string& text, std::span<const BindValue> binds, std::string_view sql)
    {
        Parameters parameters(binds, sql);
        begin_pipeline();
        bool sent = send_description(text)
            && PQsendQueryPrepared(connection(), "", parameters.count(), parameters.values(), nullptr, nullptr, 0) == 1
            && PQpipelineSync(connection()) == 1;
        ResultHandle parsed = sent ? command_result() : nullptr;
        ResultHandle described = sent ? command_result() : nullptr;
        bool rows = described && PQresultStatus(described.get()) == PGRES_COMMAND_OK && PQnfields(described.get()) > 0;
        if (rows && PQsetSingleRowMode(connection()) == 1)
            return column_names(described.get());
        while (PGresult* left = PQgetResult(connection()))
            PQclear(left);
        end_pipeline(connection());
        checked(connection(), parsed.release(), PGRES_COMMAND_OK, text);
        checked(connection(), described.release(), PGRES_COMMAND_OK, text);
        if (!rows)
            throw BackendError(server_error::wrong_statement_kind,
                "CreateDynaset needs a statement that returns rows; use ExecuteSQL", {}, std::string(sql));
        throw BackendError(server_error::backend_unavailable,
            fmt::format("libpq cannot read the rows of {} one at a time", server_name(connection())));
    }

    // Enters pipeline mode on the connection, ready for another statement.
    void begin_pipeline()
    {
        if (!PQenterPipelineMode(free_connection()))
            throw BackendError(server_error::backend_unavailable,
                fmt::format("the connection to {} is not ready; connect again", server_name(connection())));
    }

    // Queues parsing `text` as the unnamed statement and describing it.
    bool send_description(const std::string& text)
    {
        return PQsendPrepare(connection(), "", text.c_str(), 0, nullptr) == 1
            && PQsendDescribePrepared(connection(), "") == 1;
    }

    // The result of the pipeline's next command, read to its end.
    ResultHandle command_result()
    {
        ResultHandle result(PQgetResult(connection()));
        if (result) {
            while (PGresult* more = PQgetResult(connection()))
                PQclear(more);
        }
        return result;
    }

    ResultHandle run_text(
        const std::string& text, std::span<const BindValue> binds, std::string_view sql, ExecStatusType expected)
    {
        Parameters parameters(binds, sql);
        return checked(connection(),
            PQexecParams(
                free_connection(), text.c_str(), parameters.count(), nullptr, parameters.values(), nullptr, nullptr, 0),
            expected, sql);
    }

    // One of the server's own catalog queries, its names bound.
    ResultHandle catalog(const std::string& sql, std::span<const BindValue> binds, std::string_view about)
    {
        return run_text(sql, binds, about, PGRES_TUPLES_OK);
    }

    // The routines of a package schema (or the one routine `only`), in creation order.
    std::vector<Routine> routines(const std::string& schema, const std::optional<std::string>& only)
    {
        std::vector<BindValue> binds { schema, only ? BindValue { *only } : BindValue {} };
        auto result = catalog(dictionary::routines(), binds, schema);
        std::vector<RoutineRow> rows;
        rows.reserve(static_cast<std::size_t>(PQntuples(result.get())));
        for (int row = 0; row < PQntuples(result.get()); ++row)
            rows.push_back(routine_row(result.get(), row));
        result.reset();
        auto types = type_facts(used_types(rows));
        std::vector<Routine> found;
        found.reserve(rows.size());
        for (auto& row : rows)
            found.push_back(typed(std::move(row), types));
        return found;
    }

    // What the catalog says of each type of `oids`.
    std::unordered_map<Oid, TypeFacts> type_facts(const std::set<Oid>& oids)
    {
        std::unordered_map<Oid, TypeFacts> facts;
        if (oids.empty())
            return facts;
        std::vector<BindValue> binds { array_text(oids) };
        auto result = catalog(dictionary::routine_types(), binds, "the types of the routines");
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            auto value = [&](int column) { return std::string_view(PQgetvalue(result.get(), row, column)); };
            facts[oid_of(value(0))]
                = TypeFacts { std::string(value(3)), type_code_of(oid_of(value(1)), value(2)), value(4) == "p" };
        }
        return facts;
    }

    // The package's routines by kind and name, each read whole when it is asked for: a listing
    // reads no argument arrays and resolves no types.
    backend::PackageDeclaration package(const std::string& schema, const backend::ObjectDescription& description)
    {
        auto found = catalog(dictionary::routine_names(), std::vector<BindValue> { schema }, schema);
        auto rows = PQntuples(found.get());
        backend::PackageDeclaration listed { description.owner, description.name, {}, nullptr };
        listed.subprograms.reserve(static_cast<std::size_t>(rows));
        std::vector<Oid> oids;
        oids.reserve(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            oids.push_back(oid_of(PQgetvalue(found.get(), row, 0)));
            bool function = *PQgetvalue(found.get(), row, 1) == 'f';
            listed.subprograms.push_back({ function ? backend::SubprogramDeclaration::Kind::Function
                                                    : backend::SubprogramDeclaration::Kind::Procedure,
                shown_name(PQgetvalue(found.get(), row, 2)) });
        }
        listed.details = std::make_shared<const ListedRoutines>(m_listing, schema, std::move(oids));
        return listed;
    }

    // The routine a CALL means: the first of the package's routines of that name with one argument a
    // placeholder whose declared types are those the call writes.
    CallTarget call_target(const CallText& call, std::span<const BindValue> binds, std::string_view sql)
    {
        if (binds.size() != call.types.size())
            throw BackendError(server_error::bind_mismatch,
                fmt::format("{} placeholders, {} values", call.types.size(), binds.size()), {}, std::string(sql));
        std::vector<BindValue> names { call.package, call.routine,
            call.owner ? BindValue { *call.owner } : BindValue {} };
        auto targets = catalog(dictionary::call_targets(), names, sql);
        for (int row = 0; row < PQntuples(targets.get()); ++row) {
            auto candidates
                = routines(PQgetvalue(targets.get(), row, 3), std::string(PQgetvalue(targets.get(), row, 0)));
            if (!candidates.empty() && takes(candidates.front(), call)) {
                return { std::move(candidates.front()),
                    identifier(PQgetvalue(targets.get(), row, 1)) + "."
                        + identifier(PQgetvalue(targets.get(), row, 2)) };
            }
        }
        throw BackendError(server_error::unknown_object,
            fmt::format("{} with {} arguments{}", sql.substr(0, sql.find('(')), call.types.size(), typed_as(call)), {},
            std::string(sql));
    }

    static bool takes(const Routine& routine, const CallText& call)
    {
        if (routine.arguments.size() != call.types.size())
            return false;
        for (std::size_t i = 0; i < call.types.size(); ++i) {
            if (call.types[i] && !same_type_name(*call.types[i], routine.arguments[i].type_name))
                return false;
        }
        return true;
    }

    // " of the types (integer, -, text)" for a call that writes types, "-" where it writes none.
    static std::string typed_as(const CallText& call)
    {
        if (std::none_of(call.types.begin(), call.types.end(), [](const auto& type) { return type.has_value(); }))
            return {};
        std::vector<std::string> types;
        for (const auto& type : call.types)
            types.push_back(type.value_or("-"));
        return fmt::format(" of the types ({})", fmt::join(types, ", "));
    }

    std::string identifier(const char* name)
    {
        std::unique_ptr<char, decltype(&PQfreemem)> quoted(
            PQescapeIdentifier(connection(), name, std::strlen(name)), &PQfreemem);
        if (!quoted)
            throw BackendError(server_error::out_of_memory, "cannot quote a name");
        return quoted.get();
    }

    // The statement of a call: a procedure through CALL (OUT arguments passed as NULL), a function
    // through SELECT with its input arguments, its result as one value (SELECT f(...)) where the
    // call gives it back, else its row or rows (SELECT * FROM f(...)). An argument left out for its
    // default makes the ones after it named.
    CallStatement call_statement(const CallTarget& target, std::span<const BindValue> binds, CallForm form)
    {
        const auto& routine = target.routine;
        bool function = routine.kind == 'f';
        CallStatement statement { call_start(routine, form) + target.qualified + "(", {}, {} };
        auto element = polymorphic_element_type(routine.arguments, binds);
        bool named = false;
        for (std::size_t i = 0; i < routine.arguments.size(); ++i) {
            const auto& argument = routine.arguments[i];
            if (function && argument.mode == 'o')
                continue;
            if (argument.has_default && std::holds_alternative<backend::NoValue>(binds[i])) {
                named = true;
                continue;
            }
            add_parameter(statement, argument, binds[i], element, named);
        }
        statement.text += ")";
        return statement;
    }

    // Appends an argument's parameter, by name where `named`; an OUT one is NULL. `element` is the
    // type the call's values give the polymorphic family.
    void add_parameter(
        CallStatement& statement, const RoutineArgument& argument, const BindValue& value, Oid element, bool named)
    {
        if (named && argument.stored_name.empty())
            throw BackendError(server_error::bind_mismatch,
                fmt::format("argument {} has no name, so it cannot follow an argument left out for its default; "
                            "give the arguments before it a value",
                    argument.name));
        statement.values.push_back(argument.mode == 'o' ? BindValue {} : value);
        statement.types.push_back(parameter_type(argument, statement.values.back(), element));
        statement.text += fmt::format("{}{}{}${}", statement.values.size() > 1 ? ", " : "",
            argument.mode == 'v' ? "VARIADIC " : "", named ? identifier(argument.stored_name.c_str()) + " => " : "",
            statement.values.size());
    }

    static std::string call_start(const Routine& routine, CallForm form)
    {
        if (routine.kind != 'f')
            return "CALL ";
        return form == CallForm::Values && routine.has_result ? "SELECT " : "SELECT * FROM ";
    }

    ResultHandle run(const CallStatement& statement, std::string_view sql)
    {
        Parameters parameters(statement.values, sql);
        ResultHandle result(PQexecParams(free_connection(), statement.text.c_str(), parameters.count(),
            statement.types.data(), parameters.values(), nullptr, nullptr, 0));
        auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        return checked(
            connection(), result.release(), status == PGRES_COMMAND_OK ? PGRES_COMMAND_OK : PGRES_TUPLES_OK, sql);
    }

    // Every argument's value after the call, and a function's result after them.
    backend::Outcome run_call(const CallText& call, std::span<const BindValue> binds, std::string_view sql)
    {
        auto target = call_target(call, binds, sql);
        if (target.routine.returns_set)
            throw BackendError(server_error::wrong_statement_kind,
                fmt::format("{} returns a set of rows; use CreateDynaset with the same CALL", target.qualified), {},
                std::string(sql));
        auto result = run(call_statement(target, binds, CallForm::Values), sql);
        return values_after(target.routine, binds, result.get());
    }

    // Every row a function gives.
    backend::Rows call_rows(const CallText& call, std::span<const BindValue> binds, std::string_view sql)
    {
        auto target = call_target(call, binds, sql);
        if (target.routine.kind != 'f')
            throw BackendError(server_error::wrong_statement_kind,
                fmt::format("{} is a procedure, which returns no rows; use ExecuteSQL", target.qualified), {},
                std::string(sql));
        return rows_of(run(call_statement(target, binds, CallForm::Rows), sql).get());
    }

    static std::vector<vyn::Variant> values_after(
        const Routine& routine, std::span<const BindValue> binds, const PGresult* result)
    {
        bool has_row = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0;
        int column = 0;
        auto next_cell = [&] {
            return has_row && column < PQnfields(result) ? cell_value(result, 0, column++) : vyn::Variant::null();
        };
        std::vector<vyn::Variant> values;
        for (std::size_t i = 0; i < routine.arguments.size(); ++i)
            values.push_back(gives_back(routine.arguments[i].mode) ? next_cell() : backend::bound_value(binds[i]));
        if (routine.has_result)
            values.push_back(next_cell());
        return values;
    }

    // The server's keywords that a name cannot be unquoted (all but the unreserved ones), read
    // when first needed.
    const std::set<std::string, std::less<>>& keywords()
    {
        if (!m_keywords) {
            auto result = catalog(dictionary::kKeywords, {}, "the server's keywords");
            std::set<std::string, std::less<>> words;
            for (int row = 0; row < PQntuples(result.get()); ++row)
                words.emplace(PQgetvalue(result.get(), row, 0));
            m_keywords = std::move(words);
        }
        return *m_keywords;
    }

    ConnectionHandle m_connection;
    // Asked of the server when a statement first needs it.
    std::optional<bool> m_is_dba;
    std::optional<std::set<std::string, std::less<>>> m_keywords;
    // Declared after the connection, so that its watch thread stops before the connection closes.
    CallWatch m_watch;
    // The result whose rows are still being read from the connection, if any.
    StreamedRows* m_reading = nullptr;
    std::shared_ptr<ListingSession> m_listing = std::make_shared<ListingSession>(ListingSession { this });
};

backend::SubprogramDeclaration ListedRoutines::read(std::size_t position) const
{
    if (!m_session->backend)
        throw BackendError(server_error::backend_unavailable,
            "the database this package was described in is closed; describe the package again");
    return m_session->backend->routine_declaration(m_schema, m_routines.at(position));
}

// libpq's default notice processor writes to standard error; notices of the session's own
// statements and of users' routines are not the host's output.
void ignore_notice(void*, const char*) { }

// Where the server reports a startup failure, its SQLSTATE and its primary message: libpq's text
// of a failed connection with verbose errors holds "SEVERITY:  XXXXX: message" (the last attempt
// last), whatever the server's language.
struct StartupFailure {
    std::string state;
    std::string message;
};

std::optional<StartupFailure> startup_failure(std::string_view text)
{
    for (auto at = text.rfind(":  "); at != std::string_view::npos; at = at == 0 ? at : text.rfind(":  ", at - 1)) {
        auto code = text.substr(at + 3, 7);
        bool coded = code.size() == 7 && code.substr(5) == ": "
            && std::all_of(code.begin(), code.begin() + 5,
                [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z'); });
        if (coded) {
            auto message = text.substr(at + 10);
            return StartupFailure { std::string(code.substr(0, 5)),
                std::string(message.substr(0, message.find('\n'))) };
        }
        if (at == 0)
            break;
    }
    return std::nullopt;
}

// A refused login by what the server said, each kind of refusal its own number; a wrong user or
// password keeps one message that names neither. None holds the password: the server's messages
// at startup never hold it, and libpq's own texts (which may quote the location) are not shown.
[[noreturn]] void refuse_login(const char* const* keywords, const char* const* values, PGconn* connection,
    const std::optional<StartupFailure>& failure)
{
    auto server = server_name(connection);
    auto state = failure ? std::string_view(failure->state) : std::string_view();
    auto said = [&] { return fmt::format("{} (SQLSTATE {})", failure->message, failure->state); };
    if (state.starts_with("28"))
        throw BackendError(server_error::login_failed, "the user name or the password is wrong");
    if (state == "3D000" || (state == "08P01" && failure->message.starts_with("no such database")))
        throw BackendError(server_error::unknown_database,
            fmt::format("the database the alias names is not on {}: {}", server, said()));
    if (state == "53300")
        throw BackendError(server_error::too_many_connections,
            fmt::format("{} takes no more connections now; try again later: {}", server, said()));
    if (state == "42704" || state == "22023" || state == "22P02"
        || (state == "08P01" && failure->message.find("startup parameter") != std::string::npos))
        throw BackendError(server_error::startup_option_refused,
            fmt::format("{} refused an option of the alias's connection: {}", server, said()));
    if (state == "57P03")
        throw BackendError(
            server_error::backend_unavailable, fmt::format("{} takes no connections now: {}", server, said()));
    if (failure)
        throw BackendError(server_error::login_failed, fmt::format("{} refused the login: {}", server, said()));
    switch (PQpingParams(keywords, values, 1)) {
    case PQPING_NO_RESPONSE:
        throw BackendError(server_error::backend_unavailable, fmt::format("no answer from {}", server));
    case PQPING_NO_ATTEMPT:
        throw BackendError(
            server_error::alias_file_malformed, "the alias's location is not a PostgreSQL connection URI");
    default:
        throw BackendError(server_error::login_failed, "the user name or the password is wrong");
    }
}

// Connects without blocking in libpq's own loop, so that the connection's errors can be verbose
// (with their SQLSTATE) from the start.
ConnectionHandle connect(const char* const* keywords, const char* const* values)
{
    ConnectionHandle connection(PQconnectStartParams(keywords, values, 1));
    if (!connection)
        throw BackendError(server_error::out_of_memory, "libpq cannot start a connection");
    PQsetErrorVerbosity(connection.get(), PQERRORS_VERBOSE);
    auto status = PQstatus(connection.get()) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        pollfd socket { PQsocket(connection.get()),
            static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0 };
        if (socket.fd < 0 || (::poll(&socket, 1, -1) < 0 && errno != EINTR))
            break;
        status = PQconnectPoll(connection.get());
    }
    PQsetErrorVerbosity(connection.get(), PQERRORS_DEFAULT);
    return connection;
}

// How often the server checks, while a statement runs, that the session's host is still there:
// a host that dies leaves no statement running for longer.
constexpr std::string_view kHostCheck = "-c client_connection_check_interval=5000";

// The startup options of a URI location with the host check first, so that the alias's own
// options (its own interval too) come after it and win; nullopt for a service= location, whose
// options the service file gives.
std::optional<std::string> startup_options(const std::string& location)
{
    if (location.starts_with("service="))
        return std::nullopt;
    std::string options(kHostCheck);
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> parsed(
        PQconninfoParse(location.c_str(), &error), &PQconninfoFree);
    PQfreemem(error);
    for (auto* option = parsed.get(); option && option->keyword; ++option) {
        if (std::string_view(option->keyword) == "options" && option->val && *option->val)
            options += std::string(" ") + option->val;
    }
    return options;
}

}

bool is_server_location(std::string_view location) noexcept
{
    return location.starts_with("postgresql://") || location.starts_with("postgres://")
        || location.starts_with("service=");
}

std::unique_ptr<backend::Backend> open(std::string_view location, std::string_view user, std::string_view password)
{
    auto role = role_name(user);
    if (role.empty() || role.find('\0') != std::string::npos || password.find('\0') != std::string_view::npos)
        throw BackendError(server_error::login_failed, "the user name or the password is wrong");
    std::string dbname(location);
    std::string secret(password);
    backend::WipedOnExit wiped(secret);
    auto options = startup_options(dbname);
    std::vector<const char*> keywords { "dbname", "user", "client_encoding", "fallback_application_name" };
    std::vector<const char*> values { dbname.c_str(), role.c_str(), "UTF8", "vyntree" };
    if (!secret.empty()) {
        keywords.push_back("password");
        values.push_back(secret.c_str());
    }
    if (options) {
        keywords.push_back("options");
        values.push_back(options->c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    auto connection = connect(keywords.data(), values.data());
    auto failure = startup_failure(PQerrorMessage(connection.get()));
    // A pooler that takes no startup options at all refuses the host check too; the session then
    // goes without it, unless the alias asked for options of its own.
    if (options && *options == kHostCheck && PQstatus(connection.get()) != CONNECTION_OK && failure
        && failure->state == "08P01" && failure->message.find("startup parameter") != std::string::npos) {
        keywords[keywords.size() - 2] = nullptr;
        connection = connect(keywords.data(), values.data());
        failure = startup_failure(PQerrorMessage(connection.get()));
    }
    if (PQstatus(connection.get()) != CONNECTION_OK)
        refuse_login(keywords.data(), values.data(), connection.get(), failure);
    PQsetNoticeProcessor(connection.get(), ignore_notice, nullptr);
    return std::make_unique<PostgresBackend>(std::move(connection));
}

}
