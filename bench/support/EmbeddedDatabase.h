#pragma once

#include "Database.h"
#include "EmbeddedBackend.h"
#include "Session.h"
#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vyn::bench {

// A fresh embedded database in a temporary folder of its own, named "bench" in an alias file that
// TVX_ALIASES points to, with the user BENCH (password "bench"); a session logged in as BENCH, and
// that session's SQLite connection, which the bare side of a comparison steps on.
class EmbeddedDatabase {
public:
    // `schema` is SQL run in BENCH's schema before the session logs in; `label` names the folder.
    explicit EmbeddedDatabase(std::string_view label, const std::string& schema = {})
        : m_dir(std::filesystem::temp_directory_path() / fmt::format("{}-{}", label, ::getpid()))
    {
        std::filesystem::remove_all(m_dir);
        auto folder = m_dir / "db";
        tarvex::engine::Catalog::create(folder, "bench");
        tarvex::engine::Catalog(folder).add_user("BENCH", "bench");
        if (!schema.empty())
            tarvex::engine::Connection::open_as(folder, "BENCH")->run_script(schema, {});
        std::ofstream(m_dir / "aliases") << "bench = " << folder.string() << "\n";
        ::setenv("TVX_ALIASES", (m_dir / "aliases").c_str(), 1);
        session = make<tarvex::server::Session>();
        database
            = session->call("OpenDatabase", Variant(u"bench"), Variant(u"BENCH/bench"), Variant(std::int32_t { 0 }))
                  .to_object();
        auto& backend = static_cast<tarvex::server::Database&>(*database).backend();
        handle = dynamic_cast<tarvex::server::EmbeddedBackend&>(backend).connection().native_handle();
    }
    // Only the process that made the folder removes it: a child forked to measure leaves it.
    ~EmbeddedDatabase()
    {
        if (::getpid() == m_maker)
            std::filesystem::remove_all(m_dir);
    }
    EmbeddedDatabase(const EmbeddedDatabase&) = delete;
    EmbeddedDatabase& operator=(const EmbeddedDatabase&) = delete;

    Ref<Dispatch> session;
    Ref<Dispatch> database;
    sqlite3* handle = nullptr;

private:
    std::filesystem::path m_dir;
    pid_t m_maker = ::getpid();
};

}
