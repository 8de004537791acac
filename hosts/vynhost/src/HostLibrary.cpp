/*
 * Binds the script's `host` table and `CreateObject` to the ScriptHost that owns the running
 * state. Each binding reads its arguments through the *_arg helpers, acts on the host, a site or a
 * tree view, and pushes its results. The helpers build on one another: a node is found through its
 * tree, a tree through its site, a site through the object of a proxy. A bad argument is thrown as
 * an Error, which lua_entry turns into a Lua error, so the bindings must be registered through it.
 */
#include "vyn/host/HostLibrary.h"

#include "vyn/host/LuaValues.h"
#include "vyn/host/NodePath.h"
#include "vyn/host/ScriptHost.h"
#include "vyn/host/TreeText.h"
#include "vyn/runtime/CreateObject.h"
#include "vyn/widgets/TreeViewHost.h"

#include <fmt/format.h>
#include <type_traits>

namespace vyn::host {

namespace {

// Must run while the argument is still at `index`, since the message names its Lua type, as in
// "argument 2 must be a number, not a string".
[[noreturn]] void mismatch(lua_State* state, int index, std::string_view wanted)
{
    throw Error(errc::type_mismatch,
        fmt::format("{}: argument {} must be {}, not a {}", standard_message(errc::type_mismatch), index, wanted,
            luaL_typename(state, index)));
}

// Tests the exact type because Lua's own string functions also accept numbers: 5 is refused here,
// "5" is taken.
String text_arg(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TSTRING)
        mismatch(state, index, "a string");
    return to_variant(state, index).string();
}

std::string utf8_arg(lua_State* state, int index)
{
    return to_utf8(text_arg(state, index));
}

// A number argument, for conversion to the type an operation takes (overflow raises 6).
Variant number_arg(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TNUMBER)
        mismatch(state, index, "a number");
    return to_variant(state, index);
}

// Being an automation object is not enough: one the container has no site for is refused, while
// Nothing and values that are no proxy already fail in to_object.
Site& site_arg(lua_State* state, int index)
{
    auto object = to_object(state, index);
    if (auto* site = host_of(state).container().site_of(object.get()))
        return *site;
    throw Error(errc::invalid_argument,
        fmt::format("{}: argument {} is not a control on the form", standard_message(errc::invalid_argument), index));
}

widgets::TreeView& tree_arg(lua_State* state, int index)
{
    auto& site = site_arg(state, index);
    if (auto* view = interface_cast<widgets::TreeViewHost>(&site.object()))
        return view->tree_view();
    throw Error(errc::interface_not_supported,
        fmt::format("{}: the control shows no tree view", standard_message(errc::interface_not_supported)));
}

Ref<widgets::Node> node_arg(lua_State* state, int tree, int path)
{
    return find_node(tree_arg(state, tree), text_arg(state, path));
}

// Expects the table on top of the stack and leaves it there, as lua_setfield pops the value pushed
// here.
template<class Value>
void set_field(lua_State* state, const char* name, const Value& value)
{
    // The test for bool must come before the one for integral types, which bool also satisfies;
    // otherwise true would reach the script as 1.
    if constexpr (std::is_same_v<Value, Variant>)
        push_variant(state, value);
    else if constexpr (std::is_same_v<Value, bool>)
        lua_pushboolean(state, value);
    else if constexpr (std::is_integral_v<Value>)
        lua_pushinteger(state, value);
    else
        lua_pushnumber(state, value);
    lua_setfield(state, -2, name);
}

void push_strings(lua_State* state, const std::vector<std::string>& texts)
{
    lua_createtable(state, static_cast<int>(texts.size()), 0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        lua_pushlstring(state, texts[i].data(), texts[i].size());
        // Lua sequences start at 1, so texts[0] goes to index 1.
        lua_rawseti(state, -2, static_cast<lua_Integer>(i) + 1);
    }
}

void push_text(lua_State* state, const std::string& text)
{
    lua_pushlstring(state, text.data(), text.size());
}

// Creates the object without going through the container, unlike `place`, which gives the control
// a site that the other bindings can find.
int create_object(lua_State* state)
{
    push_object(state, vyn::create_object(host_of(state).registry(), utf8_arg(state, 1)));
    return 1;
}

int place(lua_State* state)
{
    auto& site = host_of(state).place(utf8_arg(state, 1));
    push_object(state, Ref<Dispatch>(&site.object()));
    return 1;
}

int load(lua_State* state)
{
    auto& site = host_of(state).load(utf8_arg(state, 1), utf8_arg(state, 2));
    push_object(state, Ref<Dispatch>(&site.object()));
    return 1;
}

int save(lua_State* state)
{
    host_of(state).save(site_arg(state, 1), utf8_arg(state, 2));
    return 0;
}

int resize(lua_State* state)
{
    auto& site = site_arg(state, 1);
    // Braces fix the order of evaluation, so a wrong argument 2 is reported before a wrong
    // argument 3.
    site.set_extent(Extent { number_arg(state, 2).to_float(), number_arg(state, 3).to_float() });
    return 0;
}

int widget(lua_State* state)
{
    const auto& tree = tree_arg(state, 1);
    lua_createtable(state, 0, 3);
    set_field(state, "width", tree.width());
    set_field(state, "height", tree.height());
    set_field(state, "border_style", tree.border_style());
    return 1;
}

int expand(lua_State* state)
{
    // The reference is held until the binding returns, so the node stays alive through user_expand
    // even if an event handler makes the tree let go of it.
    auto node = node_arg(state, 1, 2);
    tree_arg(state, 1).user_expand(*node);
    return 0;
}

int collapse(lua_State* state)
{
    auto node = node_arg(state, 1, 2);
    tree_arg(state, 1).user_collapse(*node);
    return 0;
}

int click(lua_State* state)
{
    auto node = node_arg(state, 1, 2);
    tree_arg(state, 1).user_click(*node);
    return 0;
}

int mouseup(lua_State* state)
{
    auto& tree = tree_arg(state, 1);
    // The first two numbers must fit 16 bits: 40000 raises overflow. The order in which the four
    // are converted is unspecified, so with several bad ones any of them may be the one reported.
    tree.user_mouse_up(number_arg(state, 2).to_int16(), number_arg(state, 3).to_int16(),
        number_arg(state, 4).to_float(), number_arg(state, 5).to_float());
    return 0;
}

int tree(lua_State* state)
{
    push_text(state, tree_text(tree_arg(state, 1)));
    return 1;
}

int node(lua_State* state)
{
    auto found = node_arg(state, 1, 2);
    auto parent = found->parent();
    lua_createtable(state, 0, 8);
    set_field(state, "index", found->index());
    // The text is wrapped in a Variant because set_field has no branch for strings and would hand
    // it to lua_pushnumber.
    set_field(state, "text", Variant(found->text()));
    set_field(state, "image", found->image());
    set_field(state, "tag", found->tag());
    set_field(state, "children", found->children());
    set_field(state, "expanded", found->expanded());
    set_field(state, "highlighted", found->selected());
    // A top-level node has no parent; the Empty value becomes nil, which leaves the field out of
    // the table.
    set_field(state, "parent", parent ? Variant(parent->index()) : Variant());
    return 1;
}

int on(lua_State* state)
{
    auto& site = site_arg(state, 1);
    auto event = utf8_arg(state, 2);
    if (lua_type(state, 3) != LUA_TFUNCTION)
        mismatch(state, 3, "a function");
    // luaL_ref pops what it stores, so it is given a copy. The reference keeps the function from
    // being collected while the site can still raise the event.
    lua_pushvalue(state, 3);
    int handler = luaL_ref(state, LUA_REGISTRYINDEX);
    auto& host = host_of(state);
    try {
        // Captures the host and not `state`, which may be a coroutine that has ended when the
        // event comes; deliver_event chooses the thread. The host owns the container and so
        // outlasts its sites.
        site.on_event(event, [&host, handler](const MemberInfo& raised, std::span<Variant> args) {
            host.deliver_event(handler, raised, args);
        });
    } catch (...) {
        // With no subscription made, nothing else knows the reference, and the function would stay
        // in the registry until the state closes.
        luaL_unref(state, LUA_REGISTRYINDEX, handler);
        throw;
    }
    return 0;
}

int messages(lua_State* state)
{
    // Taking the messages empties the host's list, so a second call straight after gives an empty
    // table.
    push_strings(state, host_of(state).take_messages());
    return 1;
}

int changes(lua_State* state)
{
    push_strings(state, site_arg(state, 1).take_changes());
    return 1;
}

int typelib(lua_State* state)
{
    push_text(state, type_library_text(host_of(state).registry(), utf8_arg(state, 1)));
    return 1;
}

}

void open_host_library(lua_State* state)
{
    static constexpr luaL_Reg kFunctions[] = {
        { "place", lua_entry<place> },
        { "load", lua_entry<load> },
        { "save", lua_entry<save> },
        { "resize", lua_entry<resize> },
        { "widget", lua_entry<widget> },
        { "expand", lua_entry<expand> },
        { "collapse", lua_entry<collapse> },
        { "click", lua_entry<click> },
        { "mouseup", lua_entry<mouseup> },
        { "tree", lua_entry<tree> },
        { "node", lua_entry<node> },
        { "on", lua_entry<on> },
        { "messages", lua_entry<messages> },
        { "changes", lua_entry<changes> },
        { "typelib", lua_entry<typelib> },
        { nullptr, nullptr },
    };
    // luaL_newlib sizes the table from the array type, so kFunctions must stay an array, and the
    // null pair must stay last to end the registration.
    luaL_newlib(state, kFunctions);
    lua_setglobal(state, "host");
    lua_pushcfunction(state, lua_entry<create_object>);
    lua_setglobal(state, "CreateObject");
}

std::string type_library_text(const Registry& registry, std::string_view progid)
{
    // Asks the class factory, so no object of the class is created here. The temporary factory
    // lives until the end of the full expression, and so while describe runs.
    return describe(class_factory(registry, progid)->type_library());
}

}
