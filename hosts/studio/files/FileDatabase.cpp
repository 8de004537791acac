// The class "VynStudio.FileDatabase": it makes the private database of one SQLite file (a catalog
// with one user whose schema is the file) and opens it as that user, as its local administrator
// does, with no password.
#include "Database.h"
#include "EmbeddedBackend.h"
#include "ServerObject.h"
#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"
#include "tarvex/engine/EngineError.h"
#include "vyn/runtime/Module.h"
#include "vyn/studio/PrivateDatabase.h"

#include <filesystem>
#include <memory>

namespace vyn::studio {

namespace {

std::filesystem::path path_of(const Arguments& args, std::size_t i)
{
    return std::filesystem::path(to_utf8(args.string(i)));
}

class FileDatabase final : public DispatchObject<FileDatabase> {
public:
    static const DispatchTable<FileDatabase>& dispatch_table();
};

void make_catalog(
    const std::filesystem::path& catalog_folder, const std::filesystem::path& sqlite_file, const std::string& user)
{
    tarvex::engine::Catalog::create(catalog_folder);
    tarvex::engine::Catalog catalog(catalog_folder);
    catalog.add_user(user);
    catalog.attach(user, sqlite_file);
    // The user the catalog starts with is no part of the file: the tree shows the file's alone.
    catalog.drop_user("SYSTEM");
}

Ref<Dispatch> open_catalog(const std::filesystem::path& catalog_folder, const std::string& user)
{
    std::unique_ptr<tarvex::engine::Connection> connection;
    try {
        connection = tarvex::engine::Connection::open_as(catalog_folder, user);
    } catch (const tarvex::engine::EngineError& failure) {
        throw tarvex::server::to_error(failure);
    }
    return Ref<Dispatch>(make<tarvex::server::Database>(std::make_shared<tarvex::server::ErrorLog>(),
        std::make_unique<tarvex::server::EmbeddedBackend>(std::move(connection))));
}

const DispatchTable<FileDatabase>& FileDatabase::dispatch_table()
{
    using T = ValueType;
    static const DispatchTable<FileDatabase> table("IFileDatabase",
        Guid::literal("{47de4b62-da07-415d-ab24-5f52363a9b1e}"), 0,
        {
            { { .name = "Make",
                  .id = 1,
                  .kind = InvokeKind::Method,
                  .result = T::Void,
                  .params = { { .name = "catalog", .type = T::Text }, { .name = "file", .type = T::Text },
                      { .name = "user", .type = T::Text } },
                  .help = "Makes a catalog in the folder whose one user's schema is the SQLite file" },
                [](FileDatabase&, const Arguments& a) {
                    make_catalog(path_of(a, 0), path_of(a, 1), to_utf8(a.string(2)));
                    return Variant();
                } },
            { { .name = "Open",
                  .id = 2,
                  .kind = InvokeKind::Method,
                  .result = T::Object,
                  .params = { { .name = "catalog", .type = T::Text }, { .name = "user", .type = T::Text } },
                  .help = "Opens the catalog as the user, with no password" },
                [](FileDatabase&, const Arguments& a) {
                    return Variant(open_catalog(path_of(a, 0), to_utf8(a.string(1))));
                } },
        });
    return table;
}

const TypeLibraryInfo& type_library()
{
    static const TypeLibraryInfo library { .name = "VynStudio",
        .id = Guid::literal("{dc6a6fc4-8c77-415c-908c-586585546a4f}"),
        .coclasses = { CoClassInfo { .name = "FileDatabase",
            .clsid = Guid::literal("{60f403ce-9197-4591-98ee-3923b01576f5}"),
            .default_interface = &FileDatabase::dispatch_table().info(),
            .help = "The private databases the studio makes for SQLite files" } },
        .interfaces = { &FileDatabase::dispatch_table().info() },
        .help = "The studio's private databases" };
    return library;
}

}

std::span<const ModuleClass> module_classes()
{
    static const ModuleClass classes[] = {
        { type_library().coclasses[0], PrivateDatabase::kEngineProgId, type_library(),
            [] { return Ref<Dispatch>(make<FileDatabase>()); } },
    };
    return classes;
}

}

VYN_MODULE_EXPORTS(vyn::studio::module_classes)
