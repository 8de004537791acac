#include "Session.h"

#include "Database.h"
#include "EmbeddedBackend.h"
#include "TimeLimit.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/backend/BackendError.h"
#include "tarvex/backend/Secret.h"
#include "tarvex/engine/AliasFile.h"
#include "tarvex/odbc/Odbc.h"
#include "tarvex/postgres/Postgres.h"

#include <fmt/format.h>

namespace tarvex::server {

namespace {

const vyn::Guid kSessionIid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c11}");

// The folder of an embedded database; a relative location is taken from the alias file's folder.
std::filesystem::path embedded_location(const std::string& location, const std::filesystem::path& alias_file)
{
    std::filesystem::path path(location);
    // With the alias file /srv/tarvex/aliases, the location data/hr becomes /srv/tarvex/data/hr.
    return path.is_absolute() ? path : alias_file.parent_path() / path;
}

}

Session::Session()
    : ServerObject(std::make_shared<ErrorLog>())
{
}

vyn::Variant Session::open_database(const vyn::String& alias, const vyn::String& connect)
{
    auto file = engine::AliasFile::default_file();
    auto location = engine::AliasFile::load(file).resolve(vyn::to_utf8(alias));
    // The one copy of the connect text, and with it the password, that the server makes.
    auto text = vyn::to_utf8(connect);
    backend::WipedOnExit wiped(text);
    auto slash = text.find('/');
    if (slash == std::string::npos)
        throw backend::BackendError(server_error::login_failed, "the connect text is not of the form USER/password");
    auto user = std::string_view(text).substr(0, slash);
    auto password = std::string_view(text).substr(slash + 1);
    std::unique_ptr<Backend> backend;
    if (postgres::is_server_location(location))
        backend = postgres::open(location, user, password);
    else if (odbc::is_odbc_location(location))
        backend = odbc::open(location, user, password);
    else
        backend = std::make_unique<EmbeddedBackend>(
            engine::Connection::login(embedded_location(location, file), user, password));
    backend->set_time_limit(m_time_limit);
    return vyn::Variant(vyn::Ref<vyn::Dispatch>(vyn::make<Database>(log(), std::move(backend))));
}

const vyn::DispatchTable<Session>& Session::dispatch_table()
{
    using T = vyn::ValueType;
    using K = vyn::InvokeKind;
    static const vyn::DispatchTable<Session> table("ITvxSession", kSessionIid, vyn::interface_flags::dual,
        {
            { { .name = "LastServerErrReset",
                  .id = 1,
                  .kind = K::Method,
                  .result = T::Void,
                  .help = "Clears the record of the last failure" },
                [](Session& s, const vyn::Arguments&) {
                    s.log()->clear();
                    return vyn::Variant();
                } },
            { { .name = "OpenDatabase",
                  .id = 2,
                  .kind = K::Method,
                  .result = T::Object,
                  .params = { { .name = "alias", .type = T::Text }, { .name = "connect", .type = T::Text },
                      { .name = "options", .type = T::Variant, .optional = true } },
                  .help = "Opens the database of an alias with \"USER/password\"" },
                [](Session& s, const vyn::Arguments& a) { return s.open_database(a[0].string(), a[1].string()); } },
            { { .name = "LastServerErr",
                  .id = 3,
                  .kind = K::PropertyGet,
                  .result = T::Int32,
                  .help = "The number of the last failure, or 0" },
                [](Session& s, const vyn::Arguments&) { return vyn::Variant(s.log()->number); } },
            { { .name = "LastServerErrText",
                  .id = 4,
                  .kind = K::PropertyGet,
                  .result = T::Text,
                  .help = "The message of the last failure" },
                [](Session& s, const vyn::Arguments&) { return vyn::Variant(vyn::from_utf8(s.log()->text)); } },
            { { .name = "StatementTimeLimit",
                  .id = 5,
                  .kind = K::PropertyGet,
                  .result = T::Int32,
                  .help = "The StatementTimeLimit, in milliseconds, of the databases opened from now on; 0: none" },
                [](Session& s, const vyn::Arguments&) { return vyn::Variant(shown_time_limit(s.m_time_limit)); } },
            { { .name = "StatementTimeLimit",
                  .id = 5,
                  .kind = K::PropertyPut,
                  .result = T::Void,
                  .params = { { .name = "milliseconds", .type = T::Int32 } } },
                [](Session& s, const vyn::Arguments& a) {
                    s.m_time_limit = time_limit_from(a[0].to_int32());
                    return vyn::Variant();
                } },
        },
        "A session of the Tarvex database objects server");
    return table;
}

}
