#pragma once

#include "vyn/runtime/Dispatch.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace vyn::vyntree {

// Names as a database's SQL reads them, each asked of the database once a connection (its
// QuotedName: unchanged where it needs no quotes). A database without that member, or one whose
// answer fails, gets the names as the tree shows them.
class NameQuoter {
public:
    // The name for the database `database`; a new database starts the cache again.
    const String& quoted(const Ref<Dispatch>& database, const String& shown);

private:
    String ask(const String& shown) const;

    Ref<Dispatch> m_database;
    std::optional<DispId> m_quote;
    std::unordered_map<String, String> m_names;
};

// The names of one statement: its column aliases stay unique within the shortest identifier
// length among the servers (PostgreSQL's 63 bytes).
class StatementNames {
public:
    StatementNames(NameQuoter& quoter, const Ref<Dispatch>& database);

    const String& name(const String& shown) { return m_quoter.quoted(m_database, shown); }
    // Appends "OWNER.TABLE.COLUMN OWNER_TABLE_COLUMN", each name as the database reads it; the
    // alias cut to the identifier length and numbered where it would repeat an earlier alias.
    void append_qualified_column(String& list, const String& owner, const String& table, const String& column);

private:
    // Unquoted names compare without regard to ASCII case on the servers.
    struct CaseBlindHash {
        std::size_t operator()(const String& text) const noexcept;
    };
    struct CaseBlindEqual {
        bool operator()(const String& a, const String& b) const noexcept;
    };

    static bool may_repeat(const String& owner, const String& table, const String& column);
    String unique_alias(String base);

    NameQuoter& m_quoter;
    Ref<Dispatch> m_database;
    std::unordered_set<String, CaseBlindHash, CaseBlindEqual> m_aliases;
    // The table of the last column: the columns of one table come in a run.
    String m_owner;
    String m_table;
    String m_qualified_table;
    bool m_table_plain = false;
};

}
