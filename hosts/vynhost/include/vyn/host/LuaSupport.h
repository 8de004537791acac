#pragma once

// The glue between Lua's C API and the host's C++ code. Lua reports errors with longjmp, which
// must never cross a C++ frame that has something to destroy: every Lua C function of the host
// runs its C++ body through lua_entry, which turns any exception into a Lua error only after the
// body's frames are gone. Inside a body, Lua itself raises only when it runs out of memory.

#include <lua.hpp>

#include <exception>

namespace vyn::host {

class ScriptHost;

// The host a state and its threads belong to.
ScriptHost& host_of(lua_State* state) noexcept;
void set_host_of(lua_State* state, ScriptHost* host) noexcept;

// Makes `state` the thread that events raised during a body are delivered on.
class EnteredState {
public:
    explicit EnteredState(lua_State* state) noexcept;
    ~EnteredState();
    EnteredState(const EnteredState&) = delete;
    EnteredState& operator=(const EnteredState&) = delete;

private:
    ScriptHost& m_host;
    lua_State* m_previous = nullptr;
};

// Pushes the message of a failure: "number: description" for the runtime's errors.
void push_failure(lua_State* state, const std::exception& error);

// A Lua C function running Body(state), which returns its number of results.
template<int (*Body)(lua_State*)>
int lua_entry(lua_State* state)
{
    int results = -1;
    try {
        EnteredState entered(state);
        results = Body(state);
    } catch (const std::exception& error) {
        push_failure(state, error);
    } catch (...) {
        lua_pushliteral(state, "unknown failure");
    }
    if (results < 0)
        return lua_error(state);
    return results;
}

}
