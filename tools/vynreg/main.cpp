// vynreg [--registry FILE] [-u] MODULE: registers (or, with -u, unregisters) a module's classes
// by calling its own exports.
#include "vyn/runtime/Module.h"
#include "vyn/tools/ProgramOutput.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vynreg [--registry FILE] [-u] MODULE\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    vyn::tools::report_file_size_limit_as_error();
    bool unregister = false;
    const char* module = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-u") {
            unregister = true;
        } else if (arg == "--registry" && i + 1 < argc) {
            ::setenv("VYN_REGISTRY", argv[++i], 1);
        } else if (!arg.starts_with("-") && !module) {
            module = argv[i];
        } else {
            return usage();
        }
    }
    if (!module)
        return usage();
    void* handle = ::dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "vynreg: cannot load %s: %s\n", module, ::dlerror());
        return 1;
    }
    const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<vyn::DllRegisterServerFn>(::dlsym(handle, name));
    if (!entry) {
        std::fprintf(stderr, "vynreg: %s has no %s\n", module, name);
        return 1;
    }
    if (std::int32_t result = entry(); result != vyn::hresult::ok) {
        std::fprintf(stderr, "vynreg: %s failed (0x%08x)\n", name, static_cast<unsigned>(result));
        return 1;
    }
    return 0;
}
