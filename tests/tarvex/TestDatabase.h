#pragma once

// A database folder in a temporary directory of its own, with helpers to fill and read it.

#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"
#include "tarvex/engine/EngineError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tarvex::test {

using Rows = std::vector<std::vector<std::string>>;

class TempDir {
public:
    TempDir()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("tarvex-test-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

// Sets an environment variable for a scope and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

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
    TempDir m_dir;
    std::filesystem::path m_folder = m_dir.path() / "db";
};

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

// The server error number of a failing call, or 0 when it does not fail.
template<class Call>
std::int32_t error_number(Call&& call)
{
    try {
        call();
    } catch (const engine::EngineError& failure) {
        return failure.number();
    }
    return 0;
}

template<class Call>
std::string error_message(Call&& call)
{
    try {
        call();
    } catch (const engine::EngineError& failure) {
        return failure.message();
    }
    return {};
}

}
