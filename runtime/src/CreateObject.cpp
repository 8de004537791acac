#include "vyn/runtime/CreateObject.h"

#include "vyn/runtime/OwnerOnly.h"

#include <dlfcn.h>

#include <fmt/format.h>
#include <map>
#include <memory>

namespace vyn {

namespace {

[[noreturn]] void cannot_create(std::string_view progid, std::string_view reason)
{
    throw Error(errc::cannot_create_object,
        fmt::format("{}: '{}' {}", standard_message(errc::cannot_create_object), progid, reason));
}

// Modules stay loaded for the life of the process: objects they made may outlive any caller.
// Loading runs the module's code, so a module that others could change is refused. It is loaded
// from the descriptor that was checked, not again by a name that may lead elsewhere; the
// descriptor stays open with the module, since the loader knows a module by the name it was
// loaded from, and that name must not come to stand for another file.
void* load_module(const std::filesystem::path& file, std::string_view progid)
{
    struct Loaded {
        std::unique_ptr<OwnerOnlyFile> checked;
        void* handle = nullptr;
    };
    static std::map<std::filesystem::path, Loaded> loaded;
    if (auto found = loaded.find(file); found != loaded.end())
        return found->second.handle;
    if (std::error_code error; !std::filesystem::exists(file, error))
        cannot_create(progid, fmt::format("cannot load its module: {} does not exist", file.string()));
    auto checked = std::make_unique<OwnerOnlyFile>(file, "module");
    void* handle = ::dlopen(checked->descriptor_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        cannot_create(progid, fmt::format("cannot load its module: {}", ::dlerror()));
    loaded.emplace(file, Loaded { std::move(checked), handle });
    return handle;
}

}

Ref<ClassFactory> class_factory(const Registry& registry, std::string_view progid)
{
    auto record = registry.find_progid(progid);
    if (!record)
        cannot_create(progid, fmt::format("is not registered in {}", registry.file().string()));
    void* handle = load_module(record->module, progid);
    auto get_class_object = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    if (!get_class_object)
        cannot_create(progid, "has a module without DllGetClassObject");
    void* factory = nullptr;
    if (get_class_object(&record->clsid, &ClassFactory::iid, &factory) != hresult::ok || !factory)
        cannot_create(progid, "is not offered by its module");
    // The export hands over a counted reference, so taking another would keep the factory alive
    // forever.
    return Ref<ClassFactory>::adopt(static_cast<ClassFactory*>(factory));
}

Ref<Dispatch> create_object(const Registry& registry, std::string_view progid)
{
    auto object = class_factory(registry, progid)->create_instance();
    if (!object)
        cannot_create(progid, "could not be made");
    return object;
}

Ref<Dispatch> create_object(std::string_view progid)
{
    return create_object(Registry::standard(), progid);
}

}
