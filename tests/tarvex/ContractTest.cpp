/*
 * Pins the fixed names and codes that clients of the server see: type names, argument mode texts,
 * and the library and session class names. Changing any of these in the server makes a test here
 * fail.
 */
#include "tarvex/Server.h"
#include "tarvex/Types.h"

#include <gtest/gtest.h>

namespace {

using tarvex::ArgumentMode;

struct TypeCase {
    std::int32_t code;
    std::string_view name;
};

TEST(Contract, EveryTypeCodeHasItsShownNameAndOtherCodesNone)
{
    // Codes without a name, including 0, a negative one and one just past 247, must give an empty
    // text.
    const TypeCase cases[] = { { 1, "Varchar2" }, { 2, "Number" }, { 3, "Signed Int" }, { 4, "Float" }, { 5, "String" },
        { 9, "Varchar" }, { 21, "Real" }, { 68, "Unsigned Int" }, { 104, "Row ID" }, { 247, "Varray" }, { 0, "" },
        { 6, "" }, { -1, "" }, { 248, "" } };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(tarvex::type_name(code), name) << code;
}

struct ModeCase {
    std::u16string_view text;
    std::optional<ArgumentMode> mode;
};

TEST(Contract, ModeTextsReadBackAndNothingElseIsAMode)
{
    // Each mode must survive being written as text and read back.
    for (auto mode : { ArgumentMode::In, ArgumentMode::Out, ArgumentMode::InOut })
        EXPECT_EQ(tarvex::mode_of(tarvex::mode_text(mode)), mode);
    // Matching is exact: upper case, a space for the slash and a cut-off text all give no mode.
    const ModeCase cases[]
        = { { u"in", ArgumentMode::In }, { u"out", ArgumentMode::Out }, { u"in/out", ArgumentMode::InOut },
              { u"IN", std::nullopt }, { u"in out", std::nullopt }, { u"in/", std::nullopt }, { u"", std::nullopt } };
    for (const auto& [text, mode] : cases)
        EXPECT_EQ(tarvex::mode_of(text), mode);
}

TEST(Contract, TheProgIdNamesTheLibraryAndTheSessionClass)
{
    EXPECT_EQ(tarvex::kLibraryName, "TarvexInProcServer");
    EXPECT_EQ(tarvex::kSessionClassName, "XTvxSession");
}

}
