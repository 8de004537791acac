/*
 * Checks how the control's properties are written to a property bag and read back, mostly by way
 * of a real form file on disk. A control is given a site first and is then either initialised as
 * new or loaded from a bag; the site supplies the ambient font and the extent. Values equal to
 * their default are left out when saving and come back as that default when loading. Other tests
 * cover the password, which is read but not written, resizing, and a read that fails part way.
 */
#include "vyn/test/TemporaryFolder.h"

#include "control/VynTreeView.h"
#include "vyn/framework/Font.h"
#include "vyn/framework/FormFile.h"

#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace vyn::vyntree::test {
namespace {

using vyn::test::TemporaryFolder;

constexpr std::string_view kProgId = "VynTreeControl.VynTreeView";

// Only the name and the size are set, and the other fields keep FontDescription's defaults. Each
// call gives an equal but separate value to compare with.
FontDescription ambient_description()
{
    FontDescription font;
    font.name = u"Noto Sans";
    font.size = 9.75;
    return font;
}

// A container that hands out one ambient font and the extent it was given.
class TestSite final : public ControlSite {
public:
    // Hands out the same font object on each call. A control that kept it instead of making its
    // own would change the font of the whole container.
    Ref<Dispatch> ambient_font() override { return m_ambient_font; }
    void property_changed(std::string_view) override { }
    void raise_event(DispId, std::span<Variant>) noexcept override { }
    void message_box(StringView) override { }
    Extent extent() const override { return m_extent; }

    Ref<Dispatch> m_ambient_font = make_font(ambient_description());
    // Tests overwrite this before calling resize, which takes the available size from the site.
    Extent m_extent { 600, 300 };
};

class Persistence : public testing::Test {
protected:
    // Controls hold a pointer to m_site, so they are detached before the members are destroyed.
    ~Persistence() override
    {
        for (auto& control : m_controls)
            control->set_site(nullptr);
    }

    // The returned reference stays valid when further controls are made: the vector holds
    // references to the controls, so its growth moves those and not the controls.
    VynTreeView& sited_control()
    {
        auto& control = *m_controls.emplace_back(make<VynTreeView>());
        control.set_site(&m_site);
        return control;
    }

    VynTreeView& new_control()
    {
        auto& control = sited_control();
        // Initialising comes after the site is set, because the default font is taken from the
        // site's ambient font.
        control.init_new();
        return control;
    }

    VynTreeView& loaded_control(PropertyBag& bag)
    {
        auto& control = sited_control();
        // Loading takes the place of init_new here: a control goes through one or the other, never
        // both.
        control.read_properties(bag);
        return control;
    }

    // Writes the control into a form file and reads its bag back.
    MemoryPropertyBag saved(VynTreeView& control)
    {
        MemoryPropertyBag bag;
        control.write_properties(bag);
        // The bag moves into the form, so what is returned comes from the file alone. A value that
        // the text format cannot carry would be lost here and fail the test.
        std::vector<FormControl> form { { std::string(kProgId), "Tree1", std::move(bag) } };
        write_form(m_file, form);
        return read_form(m_file).at(0).bag;
    }

    // The order of these members matters. Members are destroyed in reverse, so the site outlives
    // the controls, and m_file is built from m_folder, which has to exist first.
    TestSite m_site;
    std::vector<Ref<VynTreeView>> m_controls;
    TemporaryFolder m_folder;
    std::filesystem::path m_file = m_folder / "form.vtf";
};

// Every property value a host can see, one string a property, for comparing two controls.
std::vector<std::string> seen(VynTreeView& control)
{
    auto font = control.Font() ? font_description(control.Font().get()) : FontDescription { u"(none)" };
    return {
        fmt::format("ForeColor {}", control.ForeColor()),
        fmt::format("Enabled {}", control.Enabled()),
        fmt::format("Font {} {} {} {}", to_utf8(font.name), font.size, font.weight, font.italic),
        fmt::format("BackStyle {}", control.BackStyle()),
        fmt::format("UserName {}", to_utf8(control.username())),
        fmt::format("Password {}", to_utf8(control.Password())),
        fmt::format("DatabaseAlias {}", to_utf8(control.DatabaseAlias())),
        fmt::format("BorderStyle {}", control.tree_view().border_style()),
        fmt::format("MasterTableSelection {}", control.MasterTableSelection()),
        fmt::format("StoredProcedure {}", control.StoredProcedure()),
    };
}

TEST_F(Persistence, ANewInstanceSavedUnchangedStoresNothingAndLoadsBackTheSame)
{
    auto& fresh = new_control();
    auto bag = saved(fresh);
    // An empty bag means that every stored property of a new control equals its default, the font
    // included.
    EXPECT_TRUE(bag.entries().empty());

    auto& loaded = loaded_control(bag);
    EXPECT_EQ(seen(loaded), seen(fresh));
    EXPECT_EQ(font_description(loaded.Font().get()), ambient_description());
    EXPECT_TRUE(saved(loaded).entries().empty());
}

TEST_F(Persistence, AChangedFontIsTheControlsOwnAndIsSaved)
{
    MemoryPropertyBag no_font;
    // Both ways of getting the default font are tried, since initialising and loading a bag
    // without a font each have to make a separate copy.
    const std::vector<std::pair<const char*, std::function<VynTreeView&()>>> starts {
        { "new", [&]() -> VynTreeView& { return new_control(); } },
        { "loaded without a font", [&]() -> VynTreeView& { return loaded_control(no_font); } },
    };
    for (const auto& [what, start] : starts) {
        SCOPED_TRACE(what);
        auto& changed = start();
        // Made before the font is changed, so that a font shared between the two controls would
        // show the change as well.
        auto& other = start();
        EXPECT_NE(changed.Font(), m_site.m_ambient_font);
        // The font object is changed in place and no property of the control is set. Saving must
        // still notice it, by comparing the font with the ambient one at that moment.
        changed.Font()->put("Bold", Variant::boolean(true));

        EXPECT_EQ(font_description(m_site.m_ambient_font.get()), ambient_description());
        EXPECT_FALSE(font_description(other.Font().get()).bold);
        auto bag = saved(changed);
        ASSERT_TRUE(bag.contains("Font"));
        EXPECT_TRUE(font_description(loaded_control(bag).Font().get()).bold);
    }
}

TEST_F(Persistence, ABagWithoutKeysGivesBorderStyleOne)
{
    auto& control = sited_control();
    // Starting from 0 proves that the read sets 1 itself when the key is missing, and does not
    // just leave the old value.
    control.tree_view().set_border_style(0);
    MemoryPropertyBag empty;
    control.read_properties(empty);
    EXPECT_EQ(control.tree_view().border_style(), 1);
}

TEST_F(Persistence, UserNameIsStoredUnlessItIsTheDefault)
{
    // The default is Halvo and the comparison is case-sensitive, so HALVO is stored. The empty
    // name must be stored too, or it would come back as Halvo. The last case has a character that
    // takes two UTF-16 units and must survive the file's encoding.
    const std::vector<std::pair<String, bool>> cases {
        { u"Halvo", false },
        { u"HALVO", true },
        { u"SCOTT", true },
        { u"", true },
        { u"Ünïcödé \U0001F600", true },
    };
    for (const auto& [name, stored] : cases) {
        SCOPED_TRACE(to_utf8(name));
        auto& control = new_control();
        control.put_username(name);
        auto bag = saved(control);
        EXPECT_EQ(bag.contains("UserName"), stored);
        EXPECT_EQ(loaded_control(bag).username(), name);
    }
}

TEST_F(Persistence, BorderStyleZeroSurvivesLoadAndSave)
{
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // read_form opens the file.
    std::ofstream(m_file) << "# VynTree form\nBegin VynTreeControl.VynTreeView Tree1\n  BorderStyle = Long 0\nEnd\n";
    auto bag = read_form(m_file).at(0).bag;
    auto& control = loaded_control(bag);
    EXPECT_EQ(control.tree_view().border_style(), 0);
    // The default is 1, so zero has to be written out. If it were dropped as an empty value, the
    // next load would give 1.
    EXPECT_EQ(saved(control).read("BorderStyle", Variant()), Variant(std::int32_t { 0 }));
}

TEST_F(Persistence, ANonZeroBackColorSurvivesThoughNoPropertyShowsIt)
{
    MemoryPropertyBag bag({ { "BackColor", Variant(std::int32_t { 0x00FF8000 }) } });
    auto& control = loaded_control(bag);
    // The value can be observed only by saving again, because the control has no property that
    // returns it.
    EXPECT_EQ(saved(control).read("BackColor", Variant()), Variant(std::int32_t { 0x00FF8000 }));
}

TEST_F(Persistence, AFontEqualToTheAmbientFontIsNotStoredAndAnyOtherIs)
{
    auto& same = new_control();
    // A different object with equal contents: the decision to store compares values, not identity.
    same.putref_Font(make_font(ambient_description()));
    EXPECT_FALSE(saved(same).contains("Font"));

    // Each change alters one field only, so a comparison that ignored a field would leave the font
    // out of the bag and fail in that round.
    const std::vector<std::function<void(FontDescription&)>> changes {
        [](auto& f) { f.name = u"DejaVu Serif"; },
        [](auto& f) { f.size = 9.5; },
        [](auto& f) { f.bold = true; },
        [](auto& f) { f.italic = true; },
        [](auto& f) { f.underline = true; },
        [](auto& f) { f.strikethrough = true; },
        [](auto& f) { f.weight = 500; },
        [](auto& f) { f.charset = 1; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        auto font = ambient_description();
        changes[i](font);
        auto& control = new_control();
        control.putref_Font(make_font(font));
        auto bag = saved(control);
        ASSERT_TRUE(bag.contains("Font"));
        EXPECT_EQ(font_description(loaded_control(bag).Font().get()), font);
    }
}

TEST_F(Persistence, ThePasswordIsNeverWrittenButAStoredOneIsRead)
{
    auto& control = new_control();
    control.put_Password(u"s3cret-Pw");
    control.put_username(u"SCOTT");
    saved(control);
    // The raw text of the file is searched, not the bag, so the password would be found wherever
    // and under whatever key it was written.
    auto text = [&] {
        std::ifstream in(m_file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Finding the user name proves that the file was written and read, without which the two
    // absences below would mean nothing.
    EXPECT_NE(text.find("SCOTT"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("Password"), std::string::npos);

    // A form that does carry a password is still honoured on loading.
    std::ofstream(m_file)
        << "# VynTree form\nBegin VynTreeControl.VynTreeView Tree1\n  Password = String \"other\"\nEnd\n";
    auto bag = read_form(m_file).at(0).bag;
    EXPECT_EQ(loaded_control(bag).Password(), u"other");
}

TEST_F(Persistence, ResizeLeavesAFifteenTwipStrip)
{
    // 15 is taken from both sides: 600 by 300 gives 585 by 285. In the last case 15 - 15 is 0 and
    // 10 - 15 would be -5, which is held at 0.
    const std::vector<std::pair<Extent, Extent>> cases {
        { { 600, 300 }, { 585, 285 } },
        { { 4800, 3600 }, { 4785, 3585 } },
        { { 15, 10 }, { 0, 0 } },
    };
    auto& control = new_control();
    for (const auto& [extent, tree] : cases) {
        m_site.m_extent = extent;
        control.resize();
        EXPECT_EQ(control.tree_view().width(), tree.width);
        EXPECT_EQ(control.tree_view().height(), tree.height);
    }
}

// One bag entry a key in the read order, with a value the read converts and one it cannot.
struct KeyCase {
    std::string key;
    Variant good;
    Variant bad;
    // What seen shows once the good value is read, and what it shows if the read never got that
    // far. Both are empty for BackColor, which seen does not list.
    std::string good_seen;
    std::string initial_seen;
};

// The entries must stay in the order in which read_properties reads the keys, because the test
// takes an entry's position as the moment it is read. The good values differ from the initial
// ones, so the two states can be told apart. 70000 fails for BackStyle because it does not fit in
// 16 bits, and the text properties fail on null. The initial user name is empty, not Halvo, since
// no default has been applied yet.
std::vector<KeyCase> key_cases(Ref<Dispatch> not_a_font)
{
    FontDescription font;
    font.name = u"Loaded";
    return {
        { "BackColor", Variant(std::int32_t { 0x123456 }), Variant(u"red"), "", "" },
        { "ForeColor", Variant(std::int32_t { 7 }), Variant(u"blue"), "ForeColor 7", "ForeColor 0" },
        { "Enabled", Variant::boolean(true), Variant(u"maybe"), "Enabled true", "Enabled false" },
        { "Font", Variant(make_font(font)), Variant(std::move(not_a_font)), "Font Loaded 8.25 400 false",
            "Font (none) 8.25 400 false" },
        { "BackStyle", Variant(std::int16_t { 1 }), Variant(std::int32_t { 70000 }), "BackStyle 1", "BackStyle 0" },
        { "UserName", Variant(u"SCOTT"), Variant::null(), "UserName SCOTT", "UserName " },
        { "Password", Variant(u"pw"), Variant::null(), "Password pw", "Password " },
        { "DatabaseAlias", Variant(u"prod"), Variant::null(), "DatabaseAlias prod", "DatabaseAlias " },
        { "BorderStyle", Variant(std::int32_t { 0 }), Variant(u"thin"), "BorderStyle 0", "BorderStyle 1" },
        { "MasterTableSelection", Variant::boolean(true), Variant(u"x"), "MasterTableSelection true",
            "MasterTableSelection false" },
        { "StoredProcedure", Variant::boolean(true), Variant(u"x"), "StoredProcedure true", "StoredProcedure false" },
    };
}

TEST_F(Persistence, AValueThatCannotBeConvertedEndsTheReadAndKeepsWhatWasReadBefore)
{
    // Any object without a font's interface would do as the bad Font value, and a control is one
    // at hand. It lives in m_controls, so it outlasts the bags that refer to it.
    auto& not_a_font = sited_control();
    auto cases = key_cases(Ref<Dispatch>(&not_a_font));
    // Each round spoils one key and keeps the others good. With Font spoiled, at position 3,
    // ForeColor and Enabled show their loaded values while Font and everything after it stay
    // initial.
    for (std::size_t failing = 0; failing < cases.size(); ++failing) {
        SCOPED_TRACE(cases[failing].key);
        std::vector<MemoryPropertyBag::Entry> entries;
        for (std::size_t i = 0; i < cases.size(); ++i)
            entries.emplace_back(cases[i].key, i == failing ? cases[i].bad : cases[i].good);
        MemoryPropertyBag bag(std::move(entries));

        auto& control = sited_control();
        EXPECT_THROW(control.read_properties(bag), Error);

        std::vector<std::string> expected;
        // Starts at 1 to skip BackColor, which seen does not show. From there on, the cases line
        // up with seen's strings one to one.
        for (std::size_t i = 1; i < cases.size(); ++i)
            expected.push_back(i < failing ? cases[i].good_seen : cases[i].initial_seen);
        EXPECT_EQ(seen(control), expected);
        MemoryPropertyBag written;
        control.write_properties(written);
        // BackColor is checked by writing the control out: it is stored once it was read, and is
        // absent in the round where it was itself the bad value and stayed zero.
        EXPECT_EQ(written.contains("BackColor"), failing > 0);
    }
}

}
}
