#pragma once

// How a statement writes its names, read from its tokens: the OWNER.NAME pairs, the names written
// with no "." on either side, and the names its WITH clauses define. The access rules use it to
// tell a name the statement qualified with another user's schema from one it left unqualified.
// Names compare as SQLite compares identifiers: ASCII letters without regard to case.

#include "tarvex/backend/Values.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvex::engine {

class WrittenNames {
public:
    explicit WrittenNames(std::string_view statement);

    // Whether the statement writes `owner.` before some name.
    bool qualifies(std::string_view owner) const;
    // Whether it writes `owner.name`.
    bool qualifies(std::string_view owner, std::string_view name) const;
    // Whether it writes `name` alone where it may stand for a table: not after or before a "."
    // and not as the name of one of its WITH clauses.
    bool writes_alone(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::string>> m_qualified;
    std::vector<std::string> m_alone;
    std::vector<std::string> m_with;
};

// The schemas that the statement's table-valued pragmas take as their second argument
// (pragma_table_info('T', 'HALVO'), pragma_index_list(:1, :2)): a string literal, or a numbered
// placeholder whose bind value is a text.
std::vector<std::string> pragma_schemas(std::string_view statement, std::span<const backend::BindValue> binds);

}
