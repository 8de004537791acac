/*
 * Hosts a Lua state beside a form container and runs script files, code strings or an interactive
 * prompt in it. The constructor ties the state to its host through the extra space, sends the
 * container's messages and errors to stderr, and opens the libraries. Chunks then run under
 * lua_pcall, and their failures are printed rather than thrown. Controls come in through place or
 * load, which record the ProgID that save needs later. Events flow the other way: deliver_event
 * calls a Lua handler on the thread that EnteredState marked as running.
 */
#include "vyn/host/ScriptHost.h"

#include "vyn/framework/FormFile.h"
#include "vyn/host/HostLibrary.h"
#include "vyn/host/LuaSupport.h"
#include "vyn/host/LuaValues.h"
#include "vyn/host/ObjectProxy.h"

#include <algorithm>
#include <fmt/format.h>
#include <new>

namespace vyn::host {

namespace {

// The text of the error at the top of the stack, which it replaces when it is no string.
const char* error_text(lua_State* state)
{
    // The text belongs to Lua and stays valid only while its value is on the stack, so callers pop
    // it after printing.
    if (const char* text = lua_tostring(state, -1))
        return text;
    lua_pushfstring(state, "(error object is a %s value)", luaL_typename(state, -1));
    lua_replace(state, -2);
    return lua_tostring(state, -1);
}

void report(lua_State* state)
{
    std::fprintf(stderr, "vynhost: %s\n", error_text(state));
    std::fflush(stderr);
}

// Adds a traceback to the message of an error that ends a chunk.
int traceback(lua_State* state)
{
    const char* message = lua_tostring(state, 1);
    if (!message) {
        if (luaL_callmeta(state, 1, "__tostring") && lua_type(state, -1) == LUA_TSTRING)
            return 1;
        message = lua_pushfstring(state, "(error object is a %s value)", luaL_typename(state, 1));
    }
    luaL_traceback(state, state, message, 1);
    return 1;
}

int open_libraries(lua_State* state)
{
    luaL_openlibs(state);
    open_values(state);
    proxy::open(state);
    open_host_library(state);
    return 0;
}

struct ArgumentTable {
    std::span<const char* const> argv;
    int script_index = 0;
};

int make_argument_table(lua_State* state)
{
    const auto& table = *static_cast<const ArgumentTable*>(lua_touserdata(state, 1));
    int count = static_cast<int>(table.argv.size());
    // A script_index past the last argument counts as 0, which puts the program name at arg[0].
    int script = table.script_index >= count ? 0 : table.script_index;
    lua_createtable(state, count - script - 1, script + 1);
    for (int i = 0; i < count; ++i) {
        lua_pushstring(state, table.argv[i]);
        // For four arguments with the script at 2, the script lands at arg[0], its argument at
        // arg[1] and the two before it at arg[-2] and arg[-1].
        lua_rawseti(state, -2, i - script);
    }
    lua_setglobal(state, "arg");
    return 0;
}

int print_results(lua_State* state)
{
    int count = lua_gettop(state);
    lua_getglobal(state, "print");
    lua_insert(state, 1);
    lua_call(state, count, 0);
    return 0;
}

// Runs a C function of the state's own in protected mode with one light userdata argument.
bool protected_call(lua_State* state, lua_CFunction function, void* data)
{
    lua_pushcfunction(state, function);
    lua_pushlightuserdata(state, data);
    if (lua_pcall(state, 1, 0, 0) == LUA_OK)
        return true;
    report(state);
    lua_pop(state, 1);
    return false;
}

struct EventCall {
    int handler = 0;
    std::span<Variant> args;
};

int push_event_call(lua_State* state)
{
    const auto& call = *static_cast<const EventCall*>(lua_touserdata(state, 1));
    if (!lua_checkstack(state, static_cast<int>(call.args.size()) + 1))
        throw Error(errc::overflow, "too many event arguments");
    lua_rawgeti(state, LUA_REGISTRYINDEX, call.handler);
    for (const auto& arg : call.args)
        push_variant(state, arg);
    return static_cast<int>(call.args.size()) + 1;
}

// The conversion of the arguments runs inside lua_entry and has returned before lua_call, so an
// error in the handler jumps over no C++ object here.
int call_event_handler(lua_State* state)
{
    int pushed = lua_entry<push_event_call>(state);
    lua_call(state, pushed - 1, 0);
    return 0;
}

bool incomplete(lua_State* state, int status)
{
    if (status != LUA_ERRSYNTAX)
        return false;
    std::size_t length = 0;
    const char* message = lua_tolstring(state, -1, &length);
    // Lua ends the message with this mark when the text stops too early, as after "for i = 1, 3
    // do"; more input may still complete such a chunk.
    constexpr std::string_view kEof = "<eof>";
    return message && std::string_view(message, length).ends_with(kEof);
}

bool read_line(std::FILE* in, std::FILE* out, const char* prompt, std::string& line)
{
    std::fputs(prompt, out);
    std::fflush(out);
    line.clear();
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, in)) {
        line += buffer;
        if (line.ends_with('\n')) {
            line.pop_back();
            return true;
        }
    }
    // A last line without a newline still counts; false means the input ended with nothing left.
    return !line.empty();
}

}

// The extra space of a state is a pointer's worth of memory that its threads inherit.
static_assert(LUA_EXTRASPACE >= sizeof(void*));

// Lua copies the main thread's extra space into each new coroutine, so the pointer must be set
// before any coroutine is created.
ScriptHost& host_of(lua_State* state) noexcept
{
    return **static_cast<ScriptHost**>(lua_getextraspace(state));
}

void set_host_of(lua_State* state, ScriptHost* host) noexcept
{
    *static_cast<ScriptHost**>(lua_getextraspace(state)) = host;
}

// Marks the thread that events should run on. Guards nest, and each puts back the thread that was
// running before it.
EnteredState::EnteredState(lua_State* state) noexcept
    : m_host(host_of(state))
    , m_previous(std::exchange(m_host.m_running, state))
{
}

EnteredState::~EnteredState()
{
    m_host.m_running = m_previous;
}

void push_failure(lua_State* state, const std::exception& error)
{
    lua_pushstring(state, error.what());
}

void ScriptHost::StateCloser::operator()(lua_State* state) const noexcept
{
    lua_close(state);
}

// m_registry has to be initialized before m_container, because the latter moves the parameter
// away.
ScriptHost::ScriptHost(Registry registry)
    : m_registry(registry)
    , m_container(std::move(registry))
    , m_state(luaL_newstate())
{
    if (!m_state)
        throw std::bad_alloc();
    set_host_of(state(), this);
    m_container.set_message_handler([this](StringView text) {
        auto message = to_utf8(text);
        std::fprintf(stderr, "[message] %s\n", message.c_str());
        m_messages.push_back(std::move(message));
    });
    m_container.set_error_handler(
        [](const std::exception& error) { std::fprintf(stderr, "vynhost: in an event handler: %s\n", error.what()); });
    if (!protected_call(state(), open_libraries, nullptr))
        throw Error(errc::invalid_argument, "cannot set up the Lua state");
}

ScriptHost::~ScriptHost()
{
    // Every proxy releases its object now, while the form still stands.
    m_state.reset();
}

Site& ScriptHost::place(const std::string& progid)
{
    auto& site = m_container.place(progid);
    m_progids.emplace(&site, progid);
    return site;
}

Site& ScriptHost::load(const std::filesystem::path& form, const std::string& progid)
{
    auto controls = read_form(form);
    // Only the first control with this ProgID is loaded; others of the same kind are passed over.
    auto saved = std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.progid == progid; });
    if (saved == controls.end())
        throw Error(errc::element_not_found,
            fmt::format("{}: {} holds no {}", standard_message(errc::element_not_found), form.string(), progid));
    auto& site = load_form_control(m_container, *saved, form.string());
    m_progids.emplace(&site, progid);
    return site;
}

void ScriptHost::save(Site& site, const std::filesystem::path& form)
{
    // Throws std::out_of_range for a site that came from neither place nor load.
    const auto& progid = m_progids.at(&site);
    // The form's name for the control: its class name, numbered as a designer would.
    auto dot = progid.rfind('.');
    // "VynTreeControl.VynTreeView" becomes "VynTreeView1"; a ProgID without a dot is used whole.
    // The form written holds this control alone.
    FormControl control { progid, progid.substr(dot == std::string::npos ? 0 : dot + 1) + "1", {} };
    m_container.save(site, control.bag);
    write_form(form, std::span(&control, 1));
}

void ScriptHost::set_arguments(std::span<const char* const> argv, int script_index)
{
    ArgumentTable table { argv, script_index };
    protected_call(state(), make_argument_table, &table);
}

bool ScriptHost::run_code(std::string_view code, std::string_view chunk_name)
{
    std::string name(chunk_name);
    return run_loaded(luaL_loadbuffer(state(), code.data(), code.size(), name.c_str()), 0);
}

bool ScriptHost::run_script(const std::string& path, std::span<const char* const> args)
{
    int status = luaL_loadfile(state(), path == "-" ? nullptr : path.c_str());
    if (status == LUA_OK && !lua_checkstack(state(), static_cast<int>(args.size())))
        return run_loaded(LUA_ERRMEM, 0);
    // These become the chunk's `...`. After a failed load nothing is pushed, so that the error
    // message stays on top.
    for (std::size_t i = 0; status == LUA_OK && i < args.size(); ++i)
        lua_pushstring(state(), args[i]);
    return run_loaded(status, static_cast<int>(args.size()));
}

// Runs the loaded chunk below its `arg_count` arguments; a failed load left its message instead.
bool ScriptHost::run_loaded(int load_status, int arg_count)
{
    lua_State* lua = state();
    if (load_status == LUA_OK) {
        // The chunk's own index: with two arguments above a chunk at 1, the top is 3 and base is
        // 1. The handler goes in there, moving the chunk up to 2, and stays below everything
        // lua_pcall removes.
        int base = lua_gettop(lua) - arg_count;
        lua_pushcfunction(lua, traceback);
        lua_insert(lua, base);
        load_status = lua_pcall(lua, arg_count, 0, base);
        lua_remove(lua, base);
    }
    if (load_status == LUA_OK)
        return true;
    report(lua);
    lua_pop(lua, 1);
    return false;
}

// Compiles an input line as an expression to print, else as a statement, reading more lines
// while the chunk is incomplete. Leaves the function, or the error message, on the stack.
bool ScriptHost::load_line(std::FILE* in, std::FILE* out, std::string line)
{
    lua_State* lua = state();
    // "1 + 1" compiles as "return 1 + 1;", whereas "x = 1" fails here and is tried as a statement.
    auto expression = fmt::format("return {};", line);
    if (luaL_loadbuffer(lua, expression.data(), expression.size(), "=stdin") == LUA_OK)
        return true;
    lua_pop(lua, 1);
    for (;;) {
        int status = luaL_loadbuffer(lua, line.data(), line.size(), "=stdin");
        std::string more;
        // When the input ends inside an incomplete chunk, this returns false with the syntax error
        // on the stack for the caller to report.
        if (!incomplete(lua, status) || !read_line(in, out, ">> ", more))
            return status == LUA_OK;
        lua_pop(lua, 1);
        // The newline keeps a `--` comment from swallowing the line that follows.
        line += '\n';
        line += more;
    }
}

void ScriptHost::run_interactive(std::FILE* in, std::FILE* out)
{
    lua_State* lua = state();
    std::string line;
    while (read_line(in, out, "> ", line)) {
        if (!load_line(in, out, line)) {
            report(lua);
            lua_settop(lua, 0);
            continue;
        }
        lua_pushcfunction(lua, traceback);
        // Index 1 is right only because the stack is empty before each line; the lua_settop call
        // on every path keeps it so.
        lua_insert(lua, 1);
        if (lua_pcall(lua, 0, LUA_MULTRET, 1) != LUA_OK) {
            report(lua);
            lua_settop(lua, 0);
            continue;
        }
        lua_remove(lua, 1);
        if (lua_gettop(lua) > 0) {
            lua_pushcfunction(lua, print_results);
            lua_insert(lua, 1);
            // Protected as well, because print or a value's __tostring may raise an error.
            if (lua_pcall(lua, lua_gettop(lua) - 1, 0, 0) != LUA_OK)
                report(lua);
        }
        lua_settop(lua, 0);
    }
    std::fputs("\n", out);
}

void ScriptHost::deliver_event(int handler, const MemberInfo& event, std::span<Variant> args) noexcept
{
    lua_State* lua = m_running;
    // Without a running thread there is nowhere to call the handler, and the event is dropped.
    if (!lua || !lua_checkstack(lua, 2))
        return;
    EventCall call { handler, args };
    lua_pushcfunction(lua, call_event_handler);
    lua_pushlightuserdata(lua, &call);
    // An error ends here, so it cannot unwind through the control that raised the event. The call
    // has no continuation, so a handler cannot yield either.
    if (lua_pcall(lua, 1, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "vynhost: error in the %s handler: %s\n", event.name.c_str(), error_text(lua));
        std::fflush(stderr);
        lua_pop(lua, 1);
    }
}

}
