#pragma once

// The dictionary views over the users' schemas: all_tables, all_tab_columns, all_constraints
// and all_cons_columns, built from SQLite's own definitions (table_info, foreign_key_list,
// index_list and the CHECK clauses of the CREATE TABLE text). They are views over virtual tables
// whose filters take the owner and the table name, so that a statement reads only what it names:
// a user's table list comes from that schema alone, and a table's columns and constraints are
// read for that table when a statement first asks for them. What was read is kept until the
// schema's version changes.

#include "Sqlite.h"
#include "tarvex/engine/EngineError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::engine {

class Access;
class SchemaRead;

// A schema the dictionary describes: its name on the connection, and the rank that orders it
// among the others (its owner's user id).
struct DictionarySchema {
    std::string name;
    std::int64_t rank = 0;
};

class Dictionary {
public:
    using Notice = std::function<void(std::string)>;
    // Where a schema's definitions are read at this moment, by the schema's name; nullptr while
    // it has no file. What it gives stays valid until another schema is asked for.
    using Source = std::function<SchemaRead*(const std::string& schema)>;

    // Creates the virtual tables and the views on `db`; `access` is made internal while the
    // dictionary reads definitions, and `notice` hears of each table it cannot describe.
    Dictionary(sqlite3* db, Access& access, std::vector<DictionarySchema> schemas, Source source, Notice notice);
    ~Dictionary();
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // Marks the start of a statement that reads the dictionary.
    void begin_statement() noexcept;
    // The failure met while the last statement read the dictionary, once.
    [[nodiscard]] std::optional<EngineError> take_failure() noexcept;

    class Model;

private:
    std::unique_ptr<Model> m_model;
};

}
