#pragma once

#include "vyn/framework/Container.h"
#include "vyn/host/MemberCache.h"
#include "vyn/runtime/Registry.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct lua_State;

namespace vyn::host {

// One run of the script host: a Lua state with the host's globals (CreateObject, host, Null,
// Nothing) and the form its controls are placed on. The state is closed before the form, so
// every object a script still holds is released while the form and its sites stand.
class ScriptHost {
public:
    // Classes are looked up in `registry`.
    explicit ScriptHost(Registry registry);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // The global `arg`: argv[script_index] at index 0, what precedes it at negative indices.
    void set_arguments(std::span<const char* const> argv, int script_index);

    // Each run returns false after writing the error and a traceback to standard error.
    bool run_code(std::string_view code, std::string_view chunk_name);
    // Runs a script file (standard input for "-") with `args` as its `...`.
    bool run_script(const std::string& path, std::span<const char* const> args);
    // Reads chunks from `in` a line at a time, prompting on `out` and printing what an
    // expression gives, as the standalone interpreter does; ends at the end of the input.
    void run_interactive(std::FILE* in, std::FILE* out);

    // For the Lua bindings.
    lua_State* state() const noexcept { return m_state.get(); }
    const Registry& registry() const noexcept { return m_registry; }
    Container& container() noexcept { return m_container; }
    MemberCache& members() noexcept { return m_members; }
    // Places a control, remembering its ProgID for saving it.
    Site& place(const std::string& progid);
    // Places the control of this ProgID saved first in a form file (read handler, then resize);
    // raises errc::element_not_found when the form holds none.
    Site& load(const std::filesystem::path& form, const std::string& progid);
    // Writes the control into a form file of its own, replacing the file.
    void save(Site& site, const std::filesystem::path& form);
    // The texts of the message boxes shown since the last call.
    std::vector<std::string> take_messages() { return std::exchange(m_messages, {}); }
    // Calls a script's event handler (a reference in the Lua registry) on the thread that is
    // running host code; what the handler raises goes to standard error.
    void deliver_event(int handler, const MemberInfo& event, std::span<Variant> args) noexcept;

private:
    friend class EnteredState;
    struct StateCloser {
        void operator()(lua_State* state) const noexcept;
    };

    bool run_loaded(int load_status, int arg_count);
    bool load_line(std::FILE* in, std::FILE* out, std::string line);

    Registry m_registry;
    Container m_container;
    MemberCache m_members;
    std::vector<std::string> m_messages;
    std::map<const Site*, std::string> m_progids;
    lua_State* m_running = nullptr;
    std::unique_ptr<lua_State, StateCloser> m_state;
};

}
