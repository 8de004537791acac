// vynreg [--registry FILE] [--module-path PATH] [-u] MODULE: registers (or, with -u, unregisters)
// a module's classes by calling its own exports. --module-path records PATH as the module's file
// instead of the file loaded (a relative PATH is taken from the registry file's folder), so that
// a registry can be written for modules that are yet to be installed.
#include "vyn/runtime/Module.h"
#include "vyn/runtime/Registry.h"
#include "vyn/tools/ProgramOutput.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage = "usage: vynreg [--registry FILE] [--module-path PATH] [-u] MODULE\n"
                               "       vynreg --help | --version\n";

constexpr const char* kHelp
    = "Registers a module's classes (or with -u unregisters them) by calling its own exports.\n"
      "  --registry FILE     registry to write (default: VYN_REGISTRY, else the user's)\n"
      "  --module-path PATH  record PATH as the module's file (relative: from the registry's folder)\n"
      "  -u                  unregister\n"
      "  -h, --help          print this help and exit\n"
      "  --version           print the version and exit\n";

int usage(const char* problem, std::string_view arg = {})
{
    std::fprintf(stderr, "vynreg: %s%.*s\n%s", problem, static_cast<int>(arg.size()), arg.data(), kUsage);
    return 2;
}

bool call_export(void* handle, const char* module, const char* name)
{
    auto entry = reinterpret_cast<vyn::DllRegisterServerFn>(::dlsym(handle, name));
    if (!entry) {
        std::fprintf(stderr, "vynreg: %s has no %s\n", module, name);
        return false;
    }
    if (std::int32_t result = entry(); result != vyn::hresult::ok) {
        std::fprintf(stderr, "vynreg: %s failed (0x%08x)\n", name, static_cast<unsigned>(result));
        return false;
    }
    return true;
}

// The module registers itself into a scratch registry beside the real one; its records then
// move over with the module path replaced.
bool register_as(void* handle, const char* module, const std::filesystem::path& module_path)
{
    auto target = vyn::Registry::default_file();
    auto scratch = target;
    scratch += ".vynreg-" + std::to_string(::getpid());
    ::setenv("VYN_REGISTRY", scratch.c_str(), 1);
    bool registered = call_export(handle, module, "DllRegisterServer");
    try {
        if (registered) {
            auto records = vyn::Registry(scratch).records();
            for (auto& record : records)
                record.module = module_path;
            vyn::Registry(target).add(records);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vynreg: %s\n", error.what());
        registered = false;
    }
    std::error_code ignored;
    std::filesystem::remove(scratch, ignored);
    std::filesystem::remove(scratch.string() + ".lock", ignored);
    return registered;
}

}

int main(int argc, char** argv)
{
    vyn::tools::report_file_size_limit_as_error();
    bool unregister = false;
    const char* module = nullptr;
    const char* module_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (argc == 2 && (arg == "-h" || arg == "--help" || arg == "--version")) {
            std::fputs(arg == "--version" ? "vynreg " VYN_VERSION "\n" : (std::string(kUsage) + kHelp).c_str(), stdout);
            return vyn::tools::checked_exit_status("vynreg", 0);
        }
        if (arg == "-u") {
            unregister = true;
        } else if (arg == "--registry" && i + 1 < argc) {
            ::setenv("VYN_REGISTRY", argv[++i], 1);
        } else if (arg == "--module-path" && i + 1 < argc) {
            module_path = argv[++i];
        } else if (!arg.starts_with("-") && !module) {
            module = argv[i];
        } else if (!arg.starts_with("-")) {
            return usage("one module at a time: ", arg);
        } else if (arg == "--registry" || arg == "--module-path") {
            return usage("a value is missing after ", arg);
        } else {
            return usage("unknown option ", arg);
        }
    }
    if (!module)
        return usage("no module given");
    if (module_path && unregister)
        return usage("--module-path is for registering only");
    void* handle = ::dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "vynreg: cannot load %s: %s\n", module, ::dlerror());
        return 1;
    }
    if (module_path)
        return register_as(handle, module, module_path) ? 0 : 1;
    return call_export(handle, module, unregister ? "DllUnregisterServer" : "DllRegisterServer") ? 0 : 1;
}
