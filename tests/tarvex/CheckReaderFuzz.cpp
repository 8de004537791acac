// Any bytes as a CREATE TABLE text: the CHECK and key readers must neither crash nor read out of
// bounds, and every column the CHECK reader reports must be one of the table's.
#include "tarvex/engine/CheckReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> columns { "a", "b", "Mixed Case", "check" };
    for (const auto& clause : tarvex::engine::read_checks(text, columns)) {
        for (const auto& column : clause.columns) {
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                std::abort();
        }
    }
    auto keys = tarvex::engine::read_key_clauses(text);
    if (keys.primary_key && keys.primary_key->columns.size() > text.size())
        std::abort();
    return 0;
}
