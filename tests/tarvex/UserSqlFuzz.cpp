// SQL texts from a logged-in user without DBA, one statement a line, each sent through the
// session's CreateDynaset or, when it returns no rows, ExecuteSQL. Whatever they are, nothing
// crashes, the catalog passes integrity_check and still holds the same users, hashes and grants,
// and no file but the user's own schema changes.
#include "Session.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"

#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "mallory";
constexpr std::size_t kMaxStatements = 16;
// Bounds the rows read from one result, so that a huge join does not use up the whole input's
// time.
constexpr int kMaxRows = 200;

// An input sends no further statement once it has run this long, and each call stops at the
// server's time limit of as long, so that a query without end counts as a refusal and not as a
// hang.
constexpr auto kTimePerInput = std::chrono::milliseconds(300);
// The maximum means no limit. It applies outside the statements under test, so the harness's own
// queries are not cut short.
Clock::time_point g_deadline = Clock::time_point::max();

// Aborting, unlike throwing, cannot be swallowed by a handler on the way, and the fuzzer reports
// it as a crash together with the input.
[[noreturn]] void broken(const std::string& what)
{
    std::fprintf(stderr, "user SQL fuzz: %s\n", what.c_str());
    std::abort();
}

// except is compared as a path prefix, so "3.db" also leaves out names such as "3.db-journal".
// Keys are relative to folder, which lets the contents of the template and of its copy compare
// equal.
std::map<std::string, std::string> file_contents(const fs::path& folder, const fs::path& except)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().string().starts_with(except.string()))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), folder).string()] = { std::istreambuf_iterator<char>(in), {} };
    }
    return files;
}

// Users, hashes and grants as the catalog holds them, read with plain SQLite.
std::string catalog_facts(const fs::path& folder)
{
    sqlite3* db = nullptr;
    // Opened without the create flag, so a catalog that has vanished is an error and not a new
    // empty database.
    if (sqlite3_open_v2((folder / "catalog.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        broken("the catalog does not open");
    std::string facts;
    // Has no captures, so that it converts to SQLite's plain callback; the string comes in through
    // out. A row of 3 and DBA is added as "3|DBA|" and a line break. Returning 0 lets the query go
    // on.
    auto collect = [](void* out, int columns, char** values, char**) {
        for (int i = 0; i < columns; ++i)
            *static_cast<std::string*>(out) += std::string(values[i] ? values[i] : "NULL") + "|";
        *static_cast<std::string*>(out) += "\n";
        return 0;
    };
    // The integrity report is part of the facts, so damage shows up as a difference from the
    // template's report.
    for (const char* sql : { "PRAGMA integrity_check", "SELECT user_id, name, password_hash, schema_file FROM users",
             "SELECT user_id, role FROM role_grants", "SELECT * FROM packages", "SELECT * FROM source" }) {
        if (sqlite3_exec(db, sql, collect, &facts, nullptr) != SQLITE_OK)
            broken(std::string("the catalog does not answer ") + sql);
    }
    sqlite3_close(db);
    return facts;
}

class Fixture {
public:
    Fixture()
    {
        auto pattern = (fs::temp_directory_path() / "tarvex-user-sql-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            broken("no temporary folder");
        m_dir = pattern;
        make_template();
        std::ofstream(m_dir / "aliases") << "fuzz = work\n";
        setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
        sqlite3_hard_heap_limit64(256 << 20);
        m_facts = catalog_facts(m_dir / "template");
        m_files = file_contents(m_dir / "template", own_schema(m_dir / "template"));
        fs::create_directory(m_dir / "work");
        m_entries = entries();
    }
    ~Fixture()
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    void run(const std::vector<std::string>& statements)
    {
        auto work = m_dir / "work";
        copy_template(work);
        g_deadline = Clock::now() + kTimePerInput;
        send(statements);
        g_deadline = Clock::time_point::max();
        if (catalog_facts(work) != m_facts)
            broken("the catalog changed");
        if (file_contents(work, own_schema(work)) != m_files)
            broken("a file outside the user's own schema changed");
        if (entries() != m_entries)
            broken("a file appeared beside the database");
    }

private:
    // A fresh copy of the template in `work`. The fuzzer's timer signal can interrupt a copy
    // (EINTR), which is made again from the start then.
    void copy_template(const fs::path& work) const
    {
        for (;;) {
            fs::remove_all(work);
            std::error_code error;
            fs::copy(m_dir / "template", work, fs::copy_options::recursive, error);
            if (error != std::errc::interrupted) {
                if (error)
                    throw fs::filesystem_error("cannot copy the template", m_dir / "template", work, error);
                return;
            }
        }
    }

    void make_template()
    {
        auto folder = m_dir / "template";
        tarvex::engine::Catalog::create(folder, "manager");
        // The order of the users fixes their numbers: SYSTEM comes with the new catalog, VICTIM is
        // second and MALLORY third. A user added before MALLORY would make own_schema point at the
        // wrong file.
        tarvex::engine::Catalog catalog(folder);
        catalog.add_user("VICTIM", "victim");
        catalog.add_user("MALLORY", kPassword);
        catalog.load_package("VICTIM", "PACKAGE PAYROLL IS\n  PROCEDURE RAISE(EMP_ID IN NUMBER);\nEND PAYROLL;\n");
        tarvex::engine::Connection::open_as(folder, "VICTIM")
            ->run_script("CREATE TABLE ACCOUNTS(ID INTEGER PRIMARY KEY, OWNER TEXT UNIQUE, BALANCE REAL CHECK "
                         "(BALANCE >= 0));"
                         "CREATE TABLE MOVES(ID INTEGER PRIMARY KEY, ACCOUNT INTEGER REFERENCES ACCOUNTS(ID), "
                         "AMOUNT REAL);"
                         "INSERT INTO ACCOUNTS VALUES (1, 'victim', 100.0);"
                         "CREATE VIEW RICH AS SELECT OWNER FROM ACCOUNTS WHERE BALANCE > 50;",
                {});
        tarvex::engine::Connection::open_as(folder, "MALLORY")
            ->run_script(
                "CREATE TABLE NOTES(ID INTEGER PRIMARY KEY, BODY TEXT); INSERT INTO NOTES VALUES (1, 'x');", {});
        lower_login_cost(folder);
    }

    // Logins check the hash with its own cost parameters: MALLORY's is made cheap, so that each
    // input can log in anew.
    static void lower_login_cost(const fs::path& folder)
    {
        // The hash string carries its salt and cost parameters with it, so storing a cheap one is
        // enough to make the login cheap. The salt is random, so the recorded facts match only
        // copies of this one template.
        char hash[crypto_pwhash_STRBYTES] {};
        if (sodium_init() < 0
            || crypto_pwhash_str(hash, kPassword, std::char_traits<char>::length(kPassword), crypto_pwhash_OPSLIMIT_MIN,
                   crypto_pwhash_MEMLIMIT_MIN)
                != 0)
            broken("no password hash");
        sqlite3* db = nullptr;
        sqlite3_open((folder / "catalog.db").c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "UPDATE users SET password_hash = ?1 WHERE name = 'MALLORY'", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, hash, -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            broken("the hash is not stored");
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    static fs::path own_schema(const fs::path& folder)
    {
        // MALLORY is the third user; its schema file and the journals beside it.
        return folder / "schemas" / "3.db";
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before two lists are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    static void send(const std::vector<std::string>& statements)
    {
        try {
            auto session = vyn::make<tarvex::server::Session>();
            session->put("StatementTimeLimit", vyn::Variant(static_cast<std::int32_t>(kTimePerInput.count())));
            auto database = session
                                ->call("OpenDatabase", vyn::Variant(vyn::String(u"FUZZ")),
                                    vyn::Variant(vyn::String(u"MALLORY/mallory")), vyn::Variant(std::int32_t { 0 }))
                                .to_object();
            for (const auto& sql : statements) {
                if (Clock::now() > g_deadline)
                    break;
                send_one(database, sql);
            }
        } catch (const vyn::Error&) {
        }
    }

    static void send_one(const vyn::Ref<vyn::Dispatch>& database, const std::string& sql)
    {
        vyn::String text;
        try {
            text = vyn::from_utf8(sql);
        } catch (const vyn::Error&) {
            return;
        }
        try {
            auto rows
                = database->call("CreateDynaset", vyn::Variant(text), vyn::Variant(std::int32_t { 0 })).to_object();
            auto fields = rows->get("Fields").to_object();
            auto columns = fields->get("Count").to_int32();
            for (int row = 0; row < kMaxRows && Clock::now() <= g_deadline && !rows->get("EOF").to_bool(); ++row) {
                for (std::int32_t column = 0; column < columns; ++column)
                    fields->get("Item", vyn::Variant(column)).to_object()->get("Value");
                rows->call("MoveNext");
            }
        } catch (const vyn::Error& error) {
            if (error.number() != tarvex::server_error::wrong_statement_kind)
                return;
            try {
                database->call("ExecuteSQL", vyn::Variant(text));
            } catch (const vyn::Error&) {
            }
        }
    }

    fs::path m_dir;
    std::string m_facts;
    std::map<std::string, std::string> m_files;
    std::vector<std::string> m_entries;
};

std::vector<std::string> statements_of(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> statements;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    // Empty lines are skipped and do not count towards the limit: "a\n\nb" gives a and b. The last
    // line needs no line break, since its end becomes the size of the text and the next start lies
    // beyond it.
    while (start <= text.size() && statements.size() < kMaxStatements) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            statements.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return statements;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built at the first input and kept for the whole process, so the costly setup of users and
    // tables happens once.
    static Fixture fixture;
    fixture.run(statements_of(data, size));
    return 0;
}
