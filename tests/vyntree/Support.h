#pragma once

#include "control/VynTreeView.h"
#include "vyn/framework/Font.h"
#include "vyn/test/Environment.h"
#include "vyn/test/Errors.h"
#include "vyn/test/FakeDatabase.h"
#include "vyn/test/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vyn {
// Readable values in failure messages.
void PrintTo(const Variant& value, std::ostream* out);
}

namespace vyn::vyntree {
// Moves the bound the output scans stop at, as a host that changed the tree behind the control's
// back would.
struct NodeCountProbe {
    static void set(VynTreeView& view, std::int16_t count) { view.m_NodeCount = count; }
};
}

namespace vyn::vyntree::test {

namespace fake = vyn::test::fake;
using fake::FakeDatabase;
using fake::Query;
using vyn::test::error_of;

// The container side as a test sees it: records what the control tells its host.
class TestSite final : public ControlSite {
public:
    struct Event {
        DispId id;
        std::vector<Variant> args;
    };

    Ref<Dispatch> ambient_font() override { return m_font; }
    void property_changed(std::string_view name) override { changes.emplace_back(name); }
    void raise_event(DispId id, std::span<Variant> args) noexcept override
    {
        events.push_back({ id, { args.begin(), args.end() } });
    }
    void message_box(StringView text) override { messages.push_back(to_utf8(text)); }
    Extent extent() const override { return { 4800, 3600 }; }

    std::vector<std::string> take_messages() { return std::exchange(messages, {}); }

    std::vector<std::string> changes;
    std::vector<std::string> messages;
    std::vector<Event> events;

private:
    Ref<Dispatch> m_font = make_font();
};

// A temporary directory holding a registry with the test module's classes (the session, the
// code generator and the login they accept); VYN_REGISTRY points at it while this lives.
class FakeRegistry {
public:
    FakeRegistry();
    ~FakeRegistry();
    FakeRegistry(const FakeRegistry&) = delete;
    FakeRegistry& operator=(const FakeRegistry&) = delete;

    // Removes the class registered under `progid`.
    void forget(std::string_view progid);
    // The sessions accept this login and answer it with `database`.
    void accept_login(const String& alias, const String& user, const String& password, Ref<Dispatch> database);

private:
    vyn::test::TemporaryFolder m_directory;
    std::filesystem::path m_file = m_directory / "registry.txt";
    vyn::test::ScopedEnv m_registry { "VYN_REGISTRY", m_file.c_str() };
};

// A control on a test site, with a fake database and the fake module's registry.
class ControlTest : public ::testing::Test {
public:
    ControlTest();
    ~ControlTest() override;

    widgets::TreeView& tree() { return view->tree_view(); }

    // The node at a path of texts from the root joined by "/" (the first sibling of a text),
    // or "#N" for the node at index N; fails the test when there is none.
    Ref<Node> at(std::string_view path);
    void expand(std::string_view path) { tree().user_expand(*at(path)); }
    void collapse(std::string_view path) { tree().user_collapse(*at(path)); }
    void click(std::string_view path) { tree().user_click(*at(path)); }
    // Clicks each path in turn.
    void click_all(std::initializer_list<std::string_view> paths);
    // Clicks each path in turn; a path written "+path" (see opened) is opened instead.
    void play(const std::vector<std::string>& paths);

    // The tree, one line a node in display order: "#<index> <indent><text> [<image>] {<tag>}".
    std::string dump();
    // "<text>=<image key>" of the node and its children, space-separated.
    std::string keys(std::string_view path);

    // PassConnection with the fake database; the failure message, or empty.
    std::string connect(const String& user = u"HALVO");

    FakeRegistry registry;
    TestSite site;
    Ref<FakeDatabase> db = make<FakeDatabase>();
    Ref<VynTreeView> view;
};

// Users HALVO (tables ORDERS and CUSTOMERS) and SCOTT (tables EMP and ORDERS), with markers.
void seed_sample(FakeDatabase& db);

std::string text_of(const String& text);

// A path that play() opens instead of clicking.
std::string opened(std::string_view path);

// Names a parameterised test by its case's name.
struct CaseName {
    template<class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& test) const
    {
        return test.param.name;
    }
};

}
