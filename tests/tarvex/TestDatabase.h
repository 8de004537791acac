#pragma once

// A database folder in a temporary directory of its own, with helpers to fill and read it.

#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"
#include "tarvex/engine/EngineError.h"
#include "vyn/test/Environment.h"
#include "vyn/test/Errors.h"
#include "vyn/test/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvex::test {

using Rows = std::vector<std::vector<std::string>>;

using vyn::test::ScopedEnv;

inline constexpr const char* kSystemPassword = "system";

class TestDatabase {
public:
    TestDatabase() { engine::Catalog::create(m_folder, kSystemPassword); }

    const std::filesystem::path& folder() const noexcept { return m_folder; }
    const std::filesystem::path& dir() const noexcept { return m_dir.path(); }
    engine::Catalog catalog() const { return engine::Catalog(m_folder); }

    void add_user(const std::string& name, const std::string& password) { catalog().add_user(name, password); }
    // Runs a script in the user's schema, as tvxadmin run does.
    void run(const std::string& user, const std::string& sql) const
    {
        engine::Connection::open_as(m_folder, user)->run_script(sql, {});
    }
    std::unique_ptr<engine::Connection> connect(const std::string& user) const
    {
        return engine::Connection::open_as(m_folder, user);
    }

private:
    vyn::test::TemporaryFolder m_dir;
    std::filesystem::path m_folder = m_dir.path() / "db";
};

// A file made by another program, with plain SQLite.
inline void make_sqlite_file(const std::filesystem::path& file, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Every row of a query, values as text ("NULL" for NULL).
inline Rows rows_of(engine::Connection& connection, const std::string& sql, std::vector<engine::BindValue> binds = {})
{
    auto statement = connection.query(sql, binds);
    Rows rows;
    while (statement.step()) {
        std::vector<std::string> row;
        for (int i = 0; i < statement.column_count(); ++i) {
            if (statement.column_type(i) == engine::ColumnType::Null)
                row.emplace_back("NULL");
            else
                row.emplace_back(statement.column_text(i));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The engine's error number of a failing call (0 when it does not fail), and its message.
template<class Call>
std::int32_t error_number(Call&& call)
{
    return vyn::test::error_of<engine::EngineError>(call);
}

template<class Call>
std::string error_message(Call&& call)
{
    return vyn::test::error_text_of<engine::EngineError>(call);
}

}
