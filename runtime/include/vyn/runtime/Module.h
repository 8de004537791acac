#pragma once

#include "vyn/runtime/Dispatch.h"
#include "vyn/runtime/TypeInfo.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vyn {

// Result codes of the four module exports.
namespace hresult {
inline constexpr std::int32_t ok = 0;
inline constexpr std::int32_t false_ = 1;
inline constexpr std::int32_t no_interface = static_cast<std::int32_t>(0x80004002u);
inline constexpr std::int32_t pointer = static_cast<std::int32_t>(0x80004003u);
inline constexpr std::int32_t fail = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t class_not_available = static_cast<std::int32_t>(0x80040111u);
inline constexpr std::int32_t self_reg_class = static_cast<std::int32_t>(0x80040201u);
}

// Makes instances of one class. Modules hand one out from DllGetClassObject.
class ClassFactory : public Unknown {
public:
    static constexpr Guid iid = Guid::literal("{00000001-0000-0000-c000-000000000046}");

    virtual Ref<Dispatch> create_instance() = 0;
    virtual const TypeLibraryInfo& type_library() const = 0;

    void* query_interface(const Guid& iid) noexcept override;
};

// What a module tells the runtime about one of its classes.
struct ModuleClass {
    const CoClassInfo& coclass;
    std::string_view progid;
    const TypeLibraryInfo& type_library;
    Ref<Dispatch> (*create)();
};

// The bodies of the four exports; each module's exports only hand over to these.
namespace module {
// `address` is any address inside the module, to find the module's own file.
std::int32_t register_server(std::span<const ModuleClass> classes, const void* address) noexcept;
std::int32_t unregister_server(std::span<const ModuleClass> classes) noexcept;
std::int32_t get_class_object(
    std::span<const ModuleClass> classes, const Guid& clsid, const Guid& iid, void** result) noexcept;
std::int32_t can_unload_now() noexcept;
}

// Signatures of the exports, as the loader looks them up.
using DllRegisterServerFn = std::int32_t (*)();
using DllUnregisterServerFn = std::int32_t (*)();
using DllGetClassObjectFn = std::int32_t (*)(const Guid* clsid, const Guid* iid, void** result);
using DllCanUnloadNowFn = std::int32_t (*)();

}

// Defines the four exports of a module over its list of classes, a function
// `std::span<const vyn::ModuleClass> name()`.
#define VYN_MODULE_EXPORTS(classes)                                                                                    \
    extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer()                                 \
    {                                                                                                                  \
        return vyn::module::register_server(classes(), reinterpret_cast<const void*>(&DllRegisterServer));             \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) std::int32_t DllUnregisterServer()                               \
    {                                                                                                                  \
        return vyn::module::unregister_server(classes());                                                              \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) std::int32_t DllGetClassObject(                                  \
        const vyn::Guid* clsid, const vyn::Guid* iid, void** result)                                                   \
    {                                                                                                                  \
        if (!clsid || !iid || !result)                                                                                 \
            return vyn::hresult::pointer;                                                                              \
        return vyn::module::get_class_object(classes(), *clsid, *iid, result);                                         \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) std::int32_t DllCanUnloadNow()                                   \
    {                                                                                                                  \
        return vyn::module::can_unload_now();                                                                          \
    }
