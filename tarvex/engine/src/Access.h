#pragma once

// The access rules of a connection, applied by SQLite's authorizer while a user's statement is
// prepared: everyone reads every schema; only the owner or a holder of DBA changes one; the
// catalog changes only through the administration tool; sys.dba_role_privs is for DBA holders.
// An unqualified name reaches the user's own schema (or the dictionary and the catalog), never
// another user's, whatever happens to be attached: that takes OWNER.TABLE.

#include "Sqlite.h"
#include "WrittenNames.h"
#include "tarvex/engine/EngineError.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::engine {

class Access {
public:
    Access(std::string user, bool dba);

    // The callback for sqlite3_set_authorizer, with an Access as its argument.
    static int authorize(void* self, int action, const char* first, const char* second, const char* database,
        const char* trigger) noexcept;

    // While true, statements are the backend's own and everything is allowed.
    void set_internal(bool internal) noexcept { m_internal = internal; }
    bool internal() const noexcept { return m_internal; }

    // Forgets what the last statement's preparation saw; `statement`, the text SQLite prepares
    // next, outlives the preparation (and the step that may prepare it again).
    void begin_statement(std::string_view statement) noexcept
    {
        m_denial.reset();
        m_reads_dictionary = false;
        m_statement = statement;
        m_names.reset();
        m_unqualified_reads.clear();
        m_pragma_tables.clear();
    }
    // Whether the statement prepared last reads the dictionary tables.
    bool reads_dictionary() const noexcept { return m_reads_dictionary; }
    // The tables the statement prepared last reads without a column and without a schema
    // (count(*) FROM T): SQLite tells the authorizer no schema for them,
    // so the caller looks up where each was found once the statement is prepared.
    const std::vector<std::string>& unqualified_reads() const noexcept { return m_unqualified_reads; }
    // The tables that pragmas of the statement prepared or stepped last name without a schema
    // (pragma_table_info('T')): SQLite looks each up in every attached schema.
    const std::vector<std::string>& pragma_tables() const noexcept { return m_pragma_tables; }
    // How the statement prepared last writes its names.
    const WrittenNames& names() const;
    const std::string& user() const noexcept { return m_user; }
    // Raises the reason of the last refusal, if SQLite's failure `rc` came from one.
    void raise_if_denied(int rc, std::string_view statement) const;

private:
    // Why the authorizer last refused, raised once SQLite reports the refusal.
    struct Denial {
        std::int32_t number = 0;
        std::string detail;
    };

    int decide(int action, const char* first, const char* second, const char* database, const char* inside);
    // `inside` is the trigger or view whose body SQLite reads, if any.
    int read(const std::string& database, const char* table, const char* column, const char* inside);
    int change(const std::string& database, const char* object, const char* inside);
    // Whether the statement wrote the schema of another user's `table` that SQLite reached.
    bool reached_as_written(const std::string& database, std::string_view table, const char* inside) const;
    int pragma(const char* name, const char* argument, const std::string& database);
    int call(const char* function);
    int deny(std::int32_t number, std::string_view detail);
    int deny_unreachable(std::string_view table);

    std::string m_user;
    bool m_dba = false;
    bool m_internal = false;
    bool m_reads_dictionary = false;
    std::optional<Denial> m_denial;
    std::string_view m_statement;
    mutable std::optional<WrittenNames> m_names;
    std::vector<std::string> m_unqualified_reads;
    std::vector<std::string> m_pragma_tables;
};

// The message for a table that the user's schema lacks, written without its owner.
std::string unreachable_table(std::string_view table);

// Sets the access mode for a scope and restores the earlier one.
class InternalScope {
public:
    explicit InternalScope(Access& access) noexcept
        : m_access(access)
        , m_was(access.internal())
    {
        access.set_internal(true);
    }
    ~InternalScope() { m_access.set_internal(m_was); }
    InternalScope(const InternalScope&) = delete;
    InternalScope& operator=(const InternalScope&) = delete;

private:
    Access& m_access;
    bool m_was;
};

// The backend's own transaction around users' statements: its BEGIN, COMMIT and ROLLBACK pass
// the access rules, which refuse transaction control in users' statements.
class InternalTransaction {
public:
    InternalTransaction(Access& access, sqlite3* db)
        : m_access(access)
    {
        InternalScope internal(m_access);
        m_transaction.emplace(db, "BEGIN");
    }
    ~InternalTransaction()
    {
        InternalScope internal(m_access);
        m_transaction.reset();
    }
    InternalTransaction(const InternalTransaction&) = delete;
    InternalTransaction& operator=(const InternalTransaction&) = delete;

    void commit()
    {
        InternalScope internal(m_access);
        m_transaction->commit();
    }

private:
    Access& m_access;
    std::optional<Transaction> m_transaction;
};

}
