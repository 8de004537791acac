/*
 * Gives a module its outward functions: recording its classes in the registry, removing them
 * again, handing out class factories and telling whether it can be unloaded. They are noexcept and
 * answer with result codes, so registry exceptions are printed to stderr and turned into
 * self_reg_class. Factories refer back into the caller's table of classes.
 */
#include "vyn/runtime/Module.h"

#include "vyn/runtime/Registry.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

namespace vyn {

void* ClassFactory::query_interface(const Guid& requested) noexcept
{
    if (requested == iid)
        return this;
    return Unknown::query_interface(requested);
}

namespace {

class ModuleClassFactory final : public ClassFactory {
public:
    explicit ModuleClassFactory(const ModuleClass& entry)
        : m_entry(entry)
    {
    }

    Ref<Dispatch> create_instance() override { return m_entry.create(); }
    const TypeLibraryInfo& type_library() const override { return m_entry.type_library; }

private:
    // A reference into the table passed to get_class_object, which therefore has to outlive every
    // factory made from it.
    const ModuleClass& m_entry;
};

std::filesystem::path module_file(const void* address)
{
    // dladdr finds the loaded object that contains the address, so the address must lie inside the
    // module being registered. The path it reports may be relative, hence the call to absolute.
    Dl_info info {};
    if (::dladdr(address, &info) == 0 || !info.dli_fname)
        throw Error(errc::invalid_argument, "cannot find the module's own file");
    return std::filesystem::absolute(info.dli_fname);
}

}

namespace module {

std::int32_t register_server(std::span<const ModuleClass> classes, const void* address) noexcept
{
    try {
        auto file = module_file(address);
        std::vector<ClassRecord> records;
        for (const auto& entry : classes) {
            records.push_back(ClassRecord {
                entry.coclass.clsid, std::string(entry.progid), file, entry.type_library.name, entry.coclass.control });
        }
        // One add call for all the records means one lock and one rewrite of the file, so the
        // module's classes appear together or not at all.
        Registry(Registry::default_file()).add(records);
        return hresult::ok;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "registration failed: %s\n", error.what());
        return hresult::self_reg_class;
    }
}

std::int32_t unregister_server(std::span<const ModuleClass> classes) noexcept
{
    try {
        std::vector<Guid> clsids;
        for (const auto& entry : classes)
            clsids.push_back(entry.coclass.clsid);
        Registry(Registry::default_file()).remove(clsids);
        return hresult::ok;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unregistration failed: %s\n", error.what());
        return hresult::self_reg_class;
    }
}

std::int32_t get_class_object(
    std::span<const ModuleClass> classes, const Guid& clsid, const Guid& iid, void** result) noexcept
{
    *result = nullptr;
    for (const auto& entry : classes) {
        if (entry.coclass.clsid != clsid)
            continue;
        // The non-throwing new turns an allocation failure into a result code, since an exception
        // could not leave this noexcept function.
        auto factory = Ref<ClassFactory>::adopt(new (std::nothrow) ModuleClassFactory(entry));
        if (!factory)
            return hresult::fail;
        void* requested = factory->query_interface(iid);
        if (!requested)
            return hresult::no_interface;
        // ClassFactory::query_interface returns the pointer without adding a reference, so the
        // factory's own reference is passed to the caller here. On the earlier no_interface return
        // the Ref still owns it.
        factory.leak();
        *result = requested;
        return hresult::ok;
    }
    return hresult::class_not_available;
}

std::int32_t can_unload_now() noexcept
{
    return Unknown::live_objects() == 0 ? hresult::ok : hresult::false_;
}

}

}
