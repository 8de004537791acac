#pragma once

#include "vyn/runtime/Dispatch.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace vyn::vyntree {

// The names of one statement as the database's SQL reads them. Each name is asked of the database
// once (its QuotedName: unchanged where it needs no quotes); a database without that member, or
// one whose answer fails, gets the names as the tree shows them. Column aliases stay unique
// within the shortest identifier length among the servers (PostgreSQL's 63 bytes).
class StatementNames {
public:
    explicit StatementNames(const Ref<Dispatch>& database);

    const String& name(const String& shown);
    // OWNER_TABLE_COLUMN, cut to the identifier length and numbered where it would repeat an
    // earlier alias of the statement.
    String alias(const String& owner, const String& table, const String& column);

private:
    String quoted(const String& shown);

    Ref<Dispatch> m_database;
    std::optional<DispId> m_quote;
    std::unordered_map<String, String> m_names;
    // The aliases given so far, in the case-blind form the servers compare unquoted names in.
    std::unordered_set<std::string> m_aliases;
};

}
