#pragma once

// The other users' schemas of a connection. A statement that names one (OWNER.TABLE) has it
// attached to the session's connection before it is prepared; SQLite attaches only a few files at
// once, so the schema used least recently is detached to make room. The dictionary reads a schema
// that is not attached on a connection of its own, so that browsing attaches nothing
// and the connection opens without reading any other user's file.

#include "CatalogStore.h"
#include "SchemaRead.h"
#include "Sqlite.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvex::engine {

class OtherSchemas {
public:
    using Notice = std::function<void(std::string)>;

    // `db` is the session's connection, which outlives this; the users are the catalog's users
    // but `own_id`, as they are now.
    OtherSchemas(sqlite3* db, CatalogStore catalog, std::int64_t own_id, Notice notice);
    ~OtherSchemas();
    OtherSchemas(const OtherSchemas&) = delete;
    OtherSchemas& operator=(const OtherSchemas&) = delete;

    // The other users in the order they were created.
    const std::vector<UserRecord>& users() const noexcept { return m_users; }

    // Where the dictionary reads the schema of the user named `user` now: on the session when it
    // is attached, else on a connection of its own. nullptr when it has no file, or
    // when its file cannot be read (damaged, or no longer the file attached), which is reported
    // once and left out. Valid until another schema is asked for or attached.
    SchemaRead* definitions(const std::string& user);

    // Attaches the schemas that `statement` names and that are not attached yet: as OWNER.NAME,
    // or as the schema argument of a table-valued pragma, written or bound. Raises
    // schema_cap when the statement names more schemas than SQLite attaches at once, or when none
    // can be detached to make room (each is in use by a statement still running or by the open
    // transaction); corrupt_database or no_privilege for a file that cannot be reached.
    void reach(std::string_view statement, std::span<const BindValue> binds);
    // Keeps the schemas that `statement` names attached for as long as `prepared` lives: a
    // statement prepared and not yet stepped would find its schema gone. Call after reach.
    void hold(std::string_view statement, std::span<const BindValue> binds, sqlite3_stmt* prepared);

private:
    struct Attached {
        std::size_t user = 0;
        // Made when the dictionary first reads the schema here.
        std::unique_ptr<SchemaRead> read;
        std::uint64_t used = 0;
    };
    struct Reader {
        std::size_t user = 0;
        // Declared before the statements on it, so that it closes after them.
        DbHandle db;
        std::unique_ptr<SchemaRead> read;
        std::uint64_t used = 0;
    };

    std::vector<std::size_t> named_users(std::string_view statement, std::span<const BindValue> binds) const;
    std::vector<std::size_t> held_by_live_statements();
    Attached* attached(std::size_t user);
    Reader* reader(std::size_t user);
    SchemaRead* open_reader(std::size_t user);
    void attach(std::size_t user);
    void make_room(const std::vector<std::size_t>& keep);
    bool detach(Attached& schema);

    sqlite3* m_db;
    CatalogStore m_catalog;
    Notice m_notice;
    std::vector<UserRecord> m_users;
    // The users by their names in ASCII capitals, as SQLite compares schema names.
    std::unordered_map<std::string, std::size_t> m_by_name;
    std::vector<Attached> m_attached;
    std::vector<Reader> m_readers;
    // The other users' schemas each prepared statement of the user's names; an entry whose
    // statement is finalized is let go when room is next made.
    std::unordered_map<sqlite3_stmt*, std::vector<std::size_t>> m_holds;
    // Counts every use, so that the least recent one is the smallest.
    std::uint64_t m_clock = 0;
};

}
