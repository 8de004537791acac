#pragma once

#include <string_view>

namespace tarvex::engine {

// Whether users' statements may call the SQL function `name` (any case): SQLite's core, date,
// JSON, math, aggregate and window functions, the full-text ranking functions, and the internal
// ones SQLite's own ALTER TABLE statements call. Functions that hand out or take pointers, load
// code or inspect internal structures (fts3_tokenizer, load_extension, fts5, rtreenode, ...) are
// not among them.
bool callable_by_users(std::string_view name) noexcept;

}
