#include "OtherSchemas.h"

#include "DatabaseFiles.h"
#include "SqlLexer.h"
#include "WrittenNames.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tarvex::engine {

namespace {

// Connections of the dictionary's own it keeps open: each holds its schema's parsed definitions
// (about 3.6 MB for 11,000 tables). A search of the whole dictionary reads every user's schema in
// turn, and with fewer connections than schemas each search would parse every schema again.
constexpr std::size_t kOpenReaders = 16;

std::string ascii_capitals(std::string_view name)
{
    std::string capitals(name);
    for (auto& c : capitals) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return capitals;
}

// Whether a statement of the connection has started and not yet finished: detaching a schema
// renumbers the schemas after it under such a statement.
bool statement_running(sqlite3* db)
{
    for (auto* stmt = sqlite().next_stmt(db, nullptr); stmt; stmt = sqlite().next_stmt(db, stmt)) {
        if (sqlite().stmt_busy(stmt))
            return true;
    }
    return false;
}

[[noreturn]] void too_many(std::string_view why)
{
    throw EngineError(server_error::schema_cap,
        fmt::format("the embedded backend reaches at most {} other users' schemas at once; {}", schema_cap(), why));
}

// A damaged file or one that is no longer the file attached.
bool unreachable(const EngineError& failure)
{
    return failure.number() == server_error::corrupt_database || failure.number() == server_error::no_privilege;
}

template<class Entry>
Entry* find_user(std::vector<Entry>& entries, std::size_t user)
{
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.user == user; });
    return found == entries.end() ? nullptr : &*found;
}

}

OtherSchemas::OtherSchemas(sqlite3* db, CatalogStore catalog, std::int64_t own_id, Notice notice)
    : m_db(db)
    , m_catalog(std::move(catalog))
    , m_notice(std::move(notice))
{
    for (auto& user : m_catalog.users()) {
        if (user.id == own_id)
            continue;
        m_by_name.emplace(ascii_capitals(user.name), m_users.size());
        m_users.push_back(std::move(user));
    }
}

OtherSchemas::~OtherSchemas() = default;

SchemaRead* OtherSchemas::definitions(const std::string& user)
{
    auto found = m_by_name.find(ascii_capitals(user));
    if (found == m_by_name.end())
        return nullptr;
    if (auto* schema = attached(found->second)) {
        if (!schema->read)
            schema->read = std::make_unique<SchemaRead>(m_db, m_users[schema->user].name);
        return schema->read.get();
    }
    if (auto* open = reader(found->second))
        return open->read.get();
    return open_reader(found->second);
}

OtherSchemas::Attached* OtherSchemas::attached(std::size_t user)
{
    auto* schema = find_user(m_attached, user);
    if (schema)
        schema->used = ++m_clock;
    return schema;
}

OtherSchemas::Reader* OtherSchemas::reader(std::size_t user)
{
    auto* open = find_user(m_readers, user);
    if (open)
        open->used = ++m_clock;
    return open;
}

SchemaRead* OtherSchemas::open_reader(std::size_t index)
{
    const auto& user = m_users[index];
    if (!has_content(user.schema_file))
        return nullptr;
    if (m_readers.size() == kOpenReaders) {
        auto oldest = std::min_element(
            m_readers.begin(), m_readers.end(), [](const auto& a, const auto& b) { return a.used < b.used; });
        m_readers.erase(oldest);
    }
    auto check = m_catalog.file_check(user);
    Reader open { index, nullptr, nullptr, ++m_clock };
    try {
        // Opened for writing, as an attach would be, though only read: a read-only connection to
        // a file in WAL mode leaves its -wal and -shm files behind.
        open.db = open_checked(
            check ? &*check : nullptr, [&] { return open_database(user.schema_file.string(), SQLITE_OPEN_READWRITE); });
        // Its first statement reads the file's definitions.
        open.read = std::make_unique<SchemaRead>(open.db.get(), "main");
    } catch (const EngineError& failure) {
        if (!unreachable(failure))
            throw;
        m_notice(fmt::format("the schema of {} is left out: {}", user.name, failure.message()));
        return nullptr;
    }
    m_readers.push_back(std::move(open));
    return m_readers.back().read.get();
}

std::vector<std::size_t> OtherSchemas::named_users(std::string_view statement, std::span<const BindValue> binds) const
{
    std::vector<std::size_t> users;
    auto names = qualifiers(statement);
    for (auto& schema : pragma_schemas(statement, binds))
        names.push_back(std::move(schema));
    for (const auto& name : names) {
        auto found = m_by_name.find(ascii_capitals(name));
        if (found != m_by_name.end() && std::find(users.begin(), users.end(), found->second) == users.end())
            users.push_back(found->second);
    }
    return users;
}

void OtherSchemas::reach(std::string_view statement, std::span<const BindValue> binds)
{
    auto named = named_users(statement, binds);
    // ATTACH would create a missing file: a schema without one holds no tables to reach. An
    // attached file that is there but is no regular file is refused by the attach.
    std::erase_if(named, [&](std::size_t user) {
        const auto& file = m_users[user].schema_file;
        std::error_code error;
        return m_users[user].attached_file ? !std::filesystem::exists(file, error) : !has_content(file);
    });
    std::vector<std::size_t> missing;
    for (auto user : named) {
        if (!attached(user))
            missing.push_back(user);
    }
    if (missing.empty())
        return;
    if (named.size() > static_cast<std::size_t>(schema_cap()))
        too_many(fmt::format("this statement names {}", named.size()));
    for (auto user : missing) {
        if (m_attached.size() == static_cast<std::size_t>(schema_cap()))
            make_room(named);
        attach(user);
    }
}

void OtherSchemas::hold(std::string_view statement, std::span<const BindValue> binds, sqlite3_stmt* prepared)
{
    auto named = named_users(statement, binds);
    if (named.empty())
        m_holds.erase(prepared);
    else
        m_holds[prepared] = std::move(named);
}

std::vector<std::size_t> OtherSchemas::held_by_live_statements()
{
    std::vector<std::size_t> held;
    auto holds = std::move(m_holds);
    m_holds.clear();
    for (auto* stmt = sqlite().next_stmt(m_db, nullptr); stmt; stmt = sqlite().next_stmt(m_db, stmt)) {
        auto found = holds.find(stmt);
        if (found == holds.end())
            continue;
        held.insert(held.end(), found->second.begin(), found->second.end());
        m_holds.insert(holds.extract(found));
    }
    return held;
}

void OtherSchemas::attach(std::size_t index)
{
    const auto& user = m_users[index];
    auto check = m_catalog.file_check(user);
    // Prepared before the check begins: preparing may open the journals of schemas already open.
    Stmt statement(m_db, "ATTACH ?1 AS ?2");
    statement.bind(1, user.schema_file.string()).bind(2, user.name);
    try {
        open_checked(check ? &*check : nullptr, [&] {
            statement.run();
            return true;
        });
    } catch (const EngineError& failure) {
        if (failure.number() == server_error::no_privilege)
            throw;
        throw failure.with_context(fmt::format(" (schema file {} of {})", user.schema_file.string(), user.name));
    }
    m_attached.push_back({ index, nullptr, ++m_clock });
}

// Detaches the schema used least recently that neither `keep` nor a prepared statement holds.
void OtherSchemas::make_room(const std::vector<std::size_t>& keep)
{
    if (statement_running(m_db))
        too_many("every one is attached while another statement of the session is still being read");
    auto held = held_by_live_statements();
    held.insert(held.end(), keep.begin(), keep.end());
    std::vector<Attached*> candidates;
    for (auto& schema : m_attached) {
        if (std::find(held.begin(), held.end(), schema.user) == held.end())
            candidates.push_back(&schema);
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto* a, const auto* b) { return a->used < b->used; });
    for (auto* schema : candidates) {
        if (detach(*schema))
            return;
    }
    too_many("every one that is attached is used by a statement of the session or by the open transaction");
}

// False when SQLite keeps the schema: the open transaction has read or written it.
bool OtherSchemas::detach(Attached& schema)
{
    schema.read.reset();
    try {
        Stmt(m_db, "DETACH ?1").bind(1, m_users[schema.user].name).run();
    } catch (const EngineError&) {
        return false;
    }
    std::erase_if(m_attached, [&](const Attached& a) { return &a == &schema; });
    return true;
}

}
