/*
 * Checks the text format of saved forms from both sides: what the writer puts out, what the reader
 * accepts, and whether a form survives the trip through a file. Small helpers put the fixed first
 * line before a body and compare two forms control by control and entry by entry, in order.
 * Malformed texts run through a table that gives the expected line and part of the reason, and
 * forms the writer must refuse run through another. The AtomicSave tests start from a good file on
 * disk, save over it under good and bad conditions, and then inspect the file and its folder.
 */
#include "vyn/test/Errors.h"
#include "vyn/test/TemporaryFolder.h"

#include "vyn/framework/Font.h"
#include "vyn/framework/FormFile.h"

#include <cmath>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyn::test {
namespace {

using Entries = std::vector<MemoryPropertyBag::Entry>;

constexpr std::string_view kHeader = "# VynTree form\n";

// The parameter type decides the entry's type in the file: this helper gives an Integer, int32
// gives a Long.
Variant int16(std::int16_t value)
{
    return Variant(value);
}

Variant int32(std::int32_t value)
{
    return Variant(value);
}

Variant text(std::u16string_view value)
{
    return Variant(String(value));
}

std::string form_text(std::string_view body)
{
    return std::string(kHeader) + std::string(body);
}

std::string file_text(const std::filesystem::path& file)
{
    // Binary mode keeps the bytes as they are on disk, so comparisons also cover line endings. A
    // file that cannot be opened yields an empty string.
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

void expect_same_bags(const std::vector<FormControl>& expected, const std::vector<FormControl>& actual)
{
    // On a mismatch this leaves the helper at once, which keeps the indexing below within both
    // vectors; the calling test still carries on.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].progid, actual[i].progid);
        EXPECT_EQ(expected[i].name, actual[i].name);
        const auto& want = expected[i].bag.entries();
        const auto& got = actual[i].bag.entries();
        ASSERT_EQ(want.size(), got.size()) << expected[i].name;
        for (std::size_t j = 0; j < want.size(); ++j) {
            EXPECT_EQ(want[j].first, got[j].first);
            // A font read from a file is a different object from the one written, so the values
            // have to be compared by content.
            EXPECT_TRUE(bag_values_equal(want[j].second, got[j].second)) << want[j].first;
        }
    }
}

// Every kind of text a String entry must carry through a file unchanged.
const std::vector<String>& hard_strings()
{
    static const std::vector<String> strings = [] {
        String every_control;
        // The loop starts at U+0000, so the text contains a null and its length, not a terminator,
        // must decide where it ends.
        for (char16_t c = 0; c < 0x20; ++c)
            every_control.push_back(c);
        every_control += u"\u007F\u0080\u0085\u009F\u2028\u2029";
        // The unpaired and reversed surrogates have no UTF-8 form and can travel only as escapes.
        // DE00 followed by D83D must stay two units and not be joined into one character.
        return std::vector<String> {
            u"",
            u"SCOTT",
            u"say \"hi\" to C:\\temp\\",
            every_control,
            u"Zoë, 東京, Ελλάδα",
            u"\U0001F600 \U00010348 \U0010FFFF",
            String(1, char16_t(0xD800)) + u"lone high",
            u"lone low" + String(1, char16_t(0xDFFF)),
            String { char16_t(0xDE00), char16_t(0xD83D) },
            u"  leading and trailing blanks  ",
            u"# not a comment = Long 1",
        };
    }();
    return strings;
}

// All eight properties that a form stores differ here from the standard font, so one that was lost
// and refilled with its default would be noticed. Weight 800 is also not the 700 that Bold alone
// implies.
FontDescription unusual_font()
{
    FontDescription font;
    font.name = u"Noto \"Serif\" \U0001F600";
    font.size = 10.125;
    font.bold = true;
    font.italic = true;
    font.underline = true;
    font.strikethrough = true;
    font.weight = 800;
    font.charset = 2;
    return font;
}

TEST(FormFile, EveryTypeAndEveryStringSurvivesAFile)
{
    // The whole numbers sit at both ends of their ranges. The doubles need enough digits to come
    // back exactly: 0.1 has no exact binary form, and 4.9e-324 is the smallest subnormal.
    Entries entries {
        { "SmallestInteger", int16(-32768) },
        { "LargestInteger", int16(32767) },
        { "SmallestLong", int32(std::numeric_limits<std::int32_t>::min()) },
        { "LargestLong", int32(std::numeric_limits<std::int32_t>::max()) },
        { "Fraction", Variant(0.1) },
        { "Huge", Variant(1.7976931348623157e308) },
        { "Tiny", Variant(-4.9e-324) },
        { "Yes", Variant::boolean(true) },
        { "No", Variant::boolean(false) },
        { "Font", Variant(make_font(unusual_font())) },
    };
    for (std::size_t i = 0; i < hard_strings().size(); ++i)
        entries.emplace_back("Text" + std::to_string(i), Variant(hard_strings()[i]));
    std::vector<FormControl> form {
        { "VynTreeControl.VynTreeView", "Tree1", MemoryPropertyBag(entries) },
        { "Other.Control", "Empty_2", {} },
    };

    TemporaryFolder folder;
    write_form(folder / "form.vtf", form);
    auto read = read_form(folder / "form.vtf");

    expect_same_bags(form, read);
    // Formatting what was read must reproduce the file's bytes, which also catches values that
    // compare equal but would be spelled differently.
    EXPECT_EQ(format_form(read), file_text(folder / "form.vtf"));
}

struct EscapeCase {
    String value;
    std::string written;
};

TEST(FormFile, WritesEscapesPeopleCanRead)
{
    // Quote, backslash, newline, return and tab have short escapes, while other control characters
    // take four uppercase hex digits. Printable text beyond ASCII stays as UTF-8, except a lone
    // surrogate, which is escaped.
    const std::vector<EscapeCase> cases {
        { u"a\"b", R"("a\"b")" },
        { u"a\\b", R"("a\\b")" },
        { u"1\n2\r3\t4", R"("1\n2\r3\t4")" },
        { String { u'\0', u'\x1B', u'\x7F', u'\x85', u'\u2028' }, R"("\u0000\u001B\u007F\u0085\u2028")" },
        { u"é\U0001F600", "\"é\U0001F600\"" },
        { String { char16_t(0xD800), u'x' }, R"("\uD800x")" },
    };
    for (const auto& c : cases) {
        std::vector<FormControl> form { { "P.Q", "C", MemoryPropertyBag({ { "K", Variant(c.value) } }) } };
        EXPECT_EQ(format_form(form), form_text("Begin P.Q C\n  K = String " + c.written + "\nEnd\n"));
    }
}

TEST(FormFile, ReadsEveryEscape)
{
    auto form = parse_form(form_text(R"(Begin P.Q C
  K = String "\"\\\n\r\t\u00e9\u00C9\uD83D\uDE00\U0001F600\U00000041"
End
)"));
    // Hex digits may be in either case. The pair D83D DE00 joins to 10000 + (3D << 10) + 200 =
    // 1F600 in hex, so it equals the eight-digit escape that follows it, and 00000041 is a plain
    // A.
    EXPECT_EQ(form.at(0).bag.read("K", Variant()), text(u"\"\\\n\r\téÉ\U0001F600\U0001F600A"));
}

TEST(FormFile, FontIsAGroupOfItsProperties)
{
    // A font made without arguments has the standard values, so the expected text pins down both
    // those defaults and the order of the properties.
    std::vector<FormControl> form { { "P.Q", "C", MemoryPropertyBag({ { "Font", Variant(make_font()) } }) } };
    EXPECT_EQ(format_form(form), form_text(R"(Begin P.Q C
  Font = Font
    Name = String "DejaVu Sans"
    Size = Double 8.25
    Bold = Boolean False
    Italic = Boolean False
    Underline = Boolean False
    Strikethrough = Boolean False
    Weight = Integer 400
    Charset = Integer 0
  End
End
)"));
}

TEST(FormFile, MissingFontPropertiesTakeTheStandardFontsValues)
{
    auto form = parse_form(form_text(R"(Begin P.Q C
  Bold = Font
    Bold = Boolean True
  End
  Heavy = Font
    Name = String "Noto Sans"
    Weight = Integer 900
  End
  Mixed = Font
    Bold = Boolean True
    Weight = Integer 100
  End
End
)"));
    auto& bag = form.at(0).bag;
    // A fresh description already holds the standard values, so only the differences are set. Bold
    // = True without a weight implies 700.
    FontDescription bold;
    bold.bold = true;
    bold.weight = 700;
    EXPECT_EQ(font_description(bag.read("Bold", Variant()).object()), bold);
    FontDescription heavy;
    heavy.name = u"Noto Sans";
    // The text gives a weight of 900 and no Bold, so bold has to be derived from the weight.
    heavy.bold = true;
    heavy.weight = 900;
    EXPECT_EQ(font_description(bag.read("Heavy", Variant()).object()), heavy);
    // Given both, both are kept as written.
    EXPECT_TRUE(font_description(bag.read("Mixed", Variant()).object()).bold);
    EXPECT_EQ(font_description(bag.read("Mixed", Variant()).object()).weight, 100);
}

TEST(FormFile, KeepsUnknownKeysInFileOrder)
{
    auto text = form_text(R"(Begin VynTreeControl.VynTreeView Tree1
  ZOrder = Integer 3
  UserName = String "SCOTT"
  Tool_Note = String "kept"
End
)");
    auto form = parse_form(text);
    // Sorting by key would put Tool_Note first and ZOrder last; the order of the file has to win,
    // or saving a form again would shuffle its lines.
    const auto& entries = form.at(0).bag.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "ZOrder");
    EXPECT_EQ(entries[2].first, "Tool_Note");
    EXPECT_EQ(format_form(form), text);
}

TEST(FormFile, CommentsBlankLinesIndentationCrLfAndByteOrderMarkAreAccepted)
{
    // The sample also has no blanks around the equals sign and no line break after the final End.
    auto form = parse_form("\xEF\xBB\xBF# VynTree form\r\n"
                           "# saved by hand\r\n"
                           "\r\n"
                           "\tBegin   P.Q   C  \r\n"
                           "      # a comment inside\r\n"
                           "K=Long   -7\t\r\n"
                           "End");
    ASSERT_EQ(form.size(), 1u);
    EXPECT_EQ(form[0].bag.read("K", Variant()), int32(-7));
}

TEST(FormFile, AFormWithNoControlsIsJustItsFirstLine)
{
    // A form without controls still needs the first line: an empty text is refused, as the Empty
    // case below shows.
    EXPECT_EQ(format_form({}), kHeader);
    EXPECT_TRUE(parse_form(kHeader).empty());
}

struct MalformedCase {
    std::string name;
    std::string text;
    std::size_t line;
    // Matched as a part of the full reason, so a case can give just the telling words.
    std::string reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* out)
{
    *out << c.name;
}

class MalformedForm : public testing::TestWithParam<MalformedCase> { };

// Kept apart from the parameterized test so that the oversized cases further down can use the same
// checks.
void expect_malformed(const MalformedCase& c)
{
    try {
        parse_form(c.text, "my.vtf");
        FAIL() << "accepted";
    } catch (const FormSyntaxError& error) {
        EXPECT_EQ(error.number(), errc::invalid_argument);
        EXPECT_EQ(error.line(), c.line) << error.what();
        EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.what();
        // The description is the source name, the line and the reason, joined by colons.
        EXPECT_EQ(error.description(), "my.vtf:" + std::to_string(c.line) + ": " + error.reason());
        // The bound must hold even for the case with a thousand digits, so a message cannot quote
        // its input in full.
        EXPECT_LT(error.description().size(), 250u);
    }
}

TEST_P(MalformedForm, NamesTheLineAndTheReason)
{
    expect_malformed(GetParam());
}

// The text of one control holding `entry` on its line 3.
std::string entry(std::string_view line)
{
    return form_text("Begin P.Q C\n" + std::string(line) + "\nEnd\n");
}

// C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte.
const std::string kBadUtf8 = "\xC3\x28";
const std::string kThousandDigits(1000, '9');

// The case name becomes part of the test's name, so it has to be unique and made of characters
// GoogleTest allows there. The numeric range cases lie just outside the limits: 32768 and -32769
// for Integer, 2147483648 for Long.
INSTANTIATE_TEST_SUITE_P(FormFile, MalformedForm,
    testing::ValuesIn(std::vector<MalformedCase> {
        { "Empty", "", 1, "the first line must be '# VynTree form'" },
        { "OtherFile", "Begin P.Q C\nEnd\n", 1, "not a form file" },
        { "CutShortInControl", form_text("Begin P.Q C\n  K = Long 1\n"), 2, "control 'C' has no End" },
        { "CutShortInFont", form_text("\nBegin P.Q C\n  F = Font\n    Bold = Boolean True\n"), 4,
            "the font has no End" },
        { "CutShortInString", entry("K = String \"abc"), 3, "no closing quote" },
        { "CutShortInEscape", entry("K = String \"abc\\"), 3, "no closing quote" },
        { "WrongTypeName", entry("K = Strng \"a\""), 3, "'Strng' is not a type" },
        { "LowerCaseTypeName", entry("K = long 1"), 3, "'long' is not a type" },
        { "BadEscape", entry(R"(K = String "a\qb")"), 3, "bad escape '\\q'" },
        { "ShortUnicodeEscape", entry(R"(K = String "\u12")"), 3, "\\u takes 4 hex digits" },
        { "NonHexUnicodeEscape", entry(R"(K = String "\u12G4")"), 3, "\\u takes 4 hex digits" },
        { "SignedUnicodeEscape", entry(R"(K = String "\U-0000041")"), 3, "\\U takes 8 hex digits" },
        { "CodePointTooLarge", entry(R"(K = String "\U00110000")"), 3, "not a Unicode scalar value" },
        { "SurrogateCodePoint", entry(R"(K = String "\U0000D800")"), 3, "not a Unicode scalar value" },
        { "RawControlCharacter", entry("K = String \"a\tb\""), 3, "U+0009 in a String must be escaped" },
        { "InvalidUtf8", entry("K = String \"" + kBadUtf8 + "\""), 3, "invalid UTF-8" },
        { "TextAfterString", entry(R"(K = String "a" "b")"), 3, "text after the closing quote" },
        { "UnquotedString", entry("K = String abc"), 3, "starts with '\"'" },
        { "UnknownFontProperty", form_text("Begin P.Q C\n F = Font\n  Colour = Long 5\n End\nEnd\n"), 4,
            "'Colour' is not a font property" },
        { "FontPropertyOfWrongType", form_text("Begin P.Q C\n F = Font\n  Size = String \"8\"\n End\nEnd\n"), 4,
            "font property Size is a Double, not a String" },
        { "FontInsideFont", form_text("Begin P.Q C\n F = Font\n  Name = Font\n End\nEnd\n"), 4,
            "font property Name is a String, not a Font" },
        { "FontPropertyTwice", form_text("Begin P.Q C\n F = Font\n  Bold = Boolean True\n  Bold = Boolean True\n"), 5,
            "font property Bold is given twice" },
        { "FontWithValue", entry("F = Font \"Arial\""), 3, "takes no value" },
        { "IntegerTooLarge", entry("K = Integer 32768"), 3, "32768 is out of range for Integer (-32768 to 32767)" },
        { "IntegerTooSmall", entry("K = Integer -32769"), 3, "-32769 is out of range for Integer" },
        { "LongTooLarge", entry("K = Long 2147483648"), 3, "2147483648 is out of range for Long" },
        { "HugeNumber", entry("K = Long " + kThousandDigits), 3, "999... is out of range for Long" },
        { "NotANumber", entry("K = Long 12px"), 3, "'12px' is not a whole number" },
        { "PlusSign", entry("K = Integer +1"), 3, "not a whole number" },
        { "DoubleTooLarge", entry("K = Double 1e999"), 3, "1e999 is out of range for Double" },
        { "DoubleInfinite", entry("K = Double inf"), 3, "not a finite number" },
        { "DoubleNaN", entry("K = Double nan"), 3, "not a finite number" },
        { "BadBoolean", entry("K = Boolean true"), 3, "'true' is not True or False" },
        { "MissingValue", entry("K = Long"), 3, "'K' has no value" },
        { "MissingType", entry("K ="), 3, "'K' has no type" },
        { "MissingEquals", entry("K Long 1"), 3, "expected '=' after 'K'" },
        { "BadKey", entry("1K = Long 1"), 3, "'1K' is not a key" },
        { "KeyTwice", form_text("Begin P.Q C\nK = Long 1\nK = Long 2\nEnd\n"), 4, "'K' is given twice" },
        { "ControlNameTwice", form_text("Begin P.Q C\nEnd\nBegin P.R C\nEnd\n"), 4,
            "a control named 'C' is already on the form" },
        { "BeginWithoutName", form_text("Begin P.Q\nEnd\n"), 2, "expected 'Begin <ProgID> <name>'" },
        { "BeginWithTooMuch", form_text("Begin P.Q C D\nEnd\n"), 2, "expected 'Begin <ProgID> <name>'" },
        { "BadProgId", form_text("Begin P/Q C\nEnd\n"), 2, "'P/Q' is not a ProgID" },
        { "BadControlName", form_text("Begin P.Q C.1\nEnd\n"), 2, "'C.1' is not a control name" },
        { "EntryOutsideControl", form_text("K = Long 1\n"), 2, "expected 'Begin <ProgID> <name>'" },
        { "StrayEnd", form_text("Begin P.Q C\nEnd\nEnd\n"), 4, "expected 'Begin <ProgID> <name>'" },
    }),
    [](const auto& test) { return test.param.name; });

// Built here rather than in the table above, so that only this test pays for the big texts.
TEST(FormFile, RefusesOverlongLinesAndOverlargeForms)
{
    // The string's content alone fills kFormMaxLineBytes, so key, type and quotes push the line
    // over. In the second case the newlines alone fill kFormMaxBytes and the header adds 15 bytes;
    // its lines are short, so only the total size can be the cause.
    const std::vector<MalformedCase> cases {
        { "OverlongLine", entry("K = String \"" + std::string(kFormMaxLineBytes, 'x') + "\""), 3,
            "the line is longer than 1048576 bytes" },
        { "OverlargeForm", form_text(std::string(kFormMaxBytes, '\n')), 1, "larger than 67108864 bytes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_malformed(c);
    }
}

TEST(FormFile, MessagesRepeatOnlyAShortPrintablePieceOfTheInput)
{
    try {
        parse_form(entry("K = Long 1\x01\x02" + kThousandDigits));
        FAIL() << "accepted";
    } catch (const FormSyntaxError& error) {
        // The quoted piece is cut at 40 characters, here the 1, two control bytes shown as
        // question marks, and 37 nines.
        EXPECT_EQ(error.reason(), "'1??" + std::string(37, '9') + "...' is not a whole number");
    }
}

struct RefusedCase {
    std::string name;
    FormControl control;
    std::int32_t number;
    std::string reason;
};

TEST(FormFile, WriterRefusesWhatTheReaderWouldRefuse)
{
    // The error number depends on the cause: invalid_argument for bad names, duplicates and size,
    // type_mismatch for values the format has no type for, overflow for infinity. In the last case
    // U+0001 is written as a six-byte escape, so 174762 characters take 1048572 bytes, and the
    // rest of the line exceeds the limit.
    const std::vector<RefusedCase> cases {
        { "bad ProgID", { "P Q", "C", {} }, errc::invalid_argument, "'P Q' is not a ProgID" },
        { "bad name", { "P.Q", "", {} }, errc::invalid_argument, "'' is not a control name" },
        { "bad key", { "P.Q", "C", MemoryPropertyBag({ { "A-B", int32(1) } }) }, errc::invalid_argument,
            "entry 'A-B': not a key" },
        { "key twice", { "P.Q", "C", MemoryPropertyBag({ { "K", int32(1) }, { "K", int32(2) } }) },
            errc::invalid_argument, "the key is there twice" },
        { "single", { "P.Q", "C", MemoryPropertyBag({ { "K", Variant(1.5f) } }) }, errc::type_mismatch,
            "a form holds no Single value" },
        { "null", { "P.Q", "C", MemoryPropertyBag({ { "K", Variant::null() } }) }, errc::type_mismatch,
            "a form holds no Null value" },
        { "nothing", { "P.Q", "C", MemoryPropertyBag({ { "K", Variant::nothing() } }) }, errc::type_mismatch,
            "a form holds no object but a font" },
        { "infinity", { "P.Q", "C", MemoryPropertyBag({ { "K", Variant(HUGE_VAL) } }) }, errc::overflow,
            "finite numbers only" },
        { "overlong line",
            { "P.Q", "C", MemoryPropertyBag({ { "K", Variant(String(kFormMaxLineBytes / 6, u'\x01')) } }) },
            errc::invalid_argument, "a line would be longer than 1048576 bytes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FormControl> form { c.control };
        auto description = expect_error(c.number, [&] { format_form(form); });
        EXPECT_NE(description.find(c.reason), std::string::npos) << description;
    }
    // Either control would be accepted alone; the repeated name is what must be refused.
    std::vector<FormControl> twins { { "P.Q", "C", {} }, { "P.Q", "C", {} } };
    expect_error(errc::invalid_argument, [&] { format_form(twins); });
}

TEST(FormFile, ReadErrorsNameTheFile)
{
    TemporaryFolder folder;
    auto missing = expect_error(errc::invalid_argument, [&] { read_form(folder / "missing.vtf"); });
    EXPECT_NE(missing.find("cannot read form " + (folder / "missing.vtf").string()), std::string::npos);
    auto directory = expect_error(errc::invalid_argument, [&] { read_form(folder.path()); });
    EXPECT_NE(directory.find("Is a directory"), std::string::npos) << directory;
    // A FIFO with no writer would block an open for reading; the alarm ends a test that hangs.
    ASSERT_EQ(::mkfifo((folder / "fifo.vtf").c_str(), 0600), 0);
    ::alarm(10);
    auto fifo = expect_error(errc::invalid_argument, [&] { read_form(folder / "fifo.vtf"); });
    ::alarm(0);
    EXPECT_NE(fifo.find("not a regular file"), std::string::npos) << fifo;

    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the form is read.
    std::ofstream(folder / "bad.vtf") << form_text("Begin P.Q C\n  K = Long x\nEnd\n");
    auto bad = expect_error(errc::invalid_argument, [&] { read_form(folder / "bad.vtf"); });
    EXPECT_EQ(bad, (folder / "bad.vtf").string() + ":3: 'x' is not a whole number");
}

// Saving over an old form: either the new form is complete in its place, or the old one is.
class AtomicSave : public testing::Test {
protected:
    void SetUp() override
    {
        write_form(m_file, m_old);
        // Read from disk rather than formatted again, so later checks compare the very bytes that
        // were there before the save.
        m_old_text = file_text(m_file);
    }

    // The folder may hold nothing but form.vtf, so a test that adds other items must remove them
    // before calling this.
    void expect_old_form_intact()
    {
        EXPECT_EQ(file_text(m_file), m_old_text);
        std::vector<std::filesystem::path> left;
        for (const auto& item : std::filesystem::directory_iterator(m_folder.path()))
            left.push_back(item.path());
        EXPECT_EQ(left, std::vector { m_file }) << "a temporary file was left behind";
    }

    // At 100,000 characters the file is far larger than the 4096 bytes allowed in the failed-write
    // test, so that save breaks off part way.
    static std::vector<FormControl> big_form()
    {
        return { { "P.Q", "C", MemoryPropertyBag({ { "K", Variant(String(100'000, u'x')) } }) } };
    }

    // Declared before m_file, whose initializer uses it.
    TemporaryFolder m_folder;
    std::filesystem::path m_file = m_folder / "form.vtf";
    std::vector<FormControl> m_old { { "P.Q", "Old", MemoryPropertyBag({ { "K", int32(1) } }) } };
    std::string m_old_text;
};

TEST_F(AtomicSave, ReplacesTheOldFormAndKeepsItsPermissions)
{
    // 0640 is neither the 0644 usual for a new file under a umask of 022 nor the 0600 of a typical
    // temporary file, so the mode must be carried over from the old form.
    std::filesystem::permissions(m_file, std::filesystem::perms(0640));
    write_form(m_file, big_form());
    expect_same_bags(big_form(), read_form(m_file));
    EXPECT_EQ(std::filesystem::status(m_file).permissions(), std::filesystem::perms(0640));
}

TEST_F(AtomicSave, SavingOverALinkReplacesTheFileItLeadsTo)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // name, what it points at
        std::string saved_to;
    };
    // The chain ends in an absolute target, while the other targets are relative and resolve
    // against the link's own folder. The dangling link leads to a file that does not exist yet, so
    // the save has to create it.
    const Case cases[] = {
        { "relative link", { { "link.vtf", "form.vtf" } }, "form.vtf" },
        { "chain of links", { { "outer.vtf", "inner.vtf" }, { "inner.vtf", (m_folder / "form.vtf").string() } },
            "form.vtf" },
        { "dangling link", { { "dangling.vtf", "new.vtf" } }, "new.vtf" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, target] : c.links)
            std::filesystem::create_symlink(target, m_folder / name);
        // The first link listed is the one saved through; any others are steps on the way to the
        // file.
        auto link = m_folder / c.links.front().first;
        write_form(link, big_form());
        for (const auto& [name, target] : c.links) {
            EXPECT_TRUE(std::filesystem::is_symlink(m_folder / name));
            // The stored target is compared too, so replacing a link by another one would not
            // pass.
            EXPECT_EQ(std::filesystem::read_symlink(m_folder / name), target);
        }
        expect_same_bags(big_form(), read_form(m_folder / c.saved_to));
        for (const auto& [name, target] : c.links)
            std::filesystem::remove(m_folder / name);
        // Puts back the starting state for the next case. Removing new.vtf does no harm where it
        // was never created, since remove then just returns false.
        write_form(m_file, m_old);
        std::filesystem::remove(m_folder / "new.vtf");
    }

    // Two links that point at each other never reach a file, so following them must end in an
    // error. The message names the path the caller gave, and the link itself stays.
    std::filesystem::create_symlink("loop-b", m_folder / "loop-a");
    std::filesystem::create_symlink("loop-a", m_folder / "loop-b");
    auto description = expect_error(errc::invalid_argument, [&] { write_form(m_folder / "loop-a", m_old); });
    EXPECT_NE(description.find("cannot save form " + (m_folder / "loop-a").string()), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder / "loop-a"));
}

// Lets the process write files of at most `bytes`, so that a save fails half way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write fails with an error code instead, and the save can report it.
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        // Only the soft limit is lowered. An unprivileged process may raise it again up to the
        // hard limit, which the destructor depends on.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // A copy would restore the old settings a second time, possibly while another limit is in
    // force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // Restored after the limit is lifted, so there is no moment when the small limit applies
        // and the signal could end the process.
        std::signal(SIGXFSZ, m_old_handler);
    }

private:
    rlimit m_old {};
    void (*m_old_handler)(int) = nullptr;
};

TEST_F(AtomicSave, AFailedWriteLeavesTheOldForm)
{
    std::string description;
    {
        // The limit applies to the whole process, so the inner block lifts it before the checks
        // that follow.
        FileSizeLimit limit(4096);
        description = expect_error(errc::invalid_argument, [&] { write_form(m_file, big_form()); });
    }
    EXPECT_NE(description.find("cannot save form " + m_file.string()), std::string::npos) << description;
    expect_old_form_intact();
}

TEST_F(AtomicSave, AFailedRenameLeavesWhatWasThere)
{
    auto occupied = m_folder / "occupied";
    std::filesystem::create_directory(occupied);
    // A file cannot be renamed over a directory, and this entry also keeps the directory from
    // being removed as an empty one.
    std::ofstream(occupied / "inside") << "x";
    expect_error(errc::invalid_argument, [&] { write_form(occupied, big_form()); });
    EXPECT_TRUE(std::filesystem::exists(occupied / "inside"));
    // Has to go first, because the check below accepts no other item in the folder.
    std::filesystem::remove_all(occupied);
    expect_old_form_intact();
}

TEST_F(AtomicSave, AFormThatCannotBeWrittenTouchesNoFile)
{
    // A Single has no type in the format, so the error is the writer's own type_mismatch and not a
    // failure to save.
    std::vector<FormControl> unwritable { { "P.Q", "C", MemoryPropertyBag({ { "K", Variant(1.5f) } }) } };
    expect_error(errc::type_mismatch, [&] { write_form(m_file, unwritable); });
    expect_old_form_intact();
}

TEST_F(AtomicSave, AMissingFolderIsAnError)
{
    auto description = expect_error(errc::invalid_argument, [&] { write_form(m_folder / "no" / "form.vtf", m_old); });
    EXPECT_NE(description.find("No such file or directory"), std::string::npos) << description;
    // Also shows that the missing folder was not created along the way, as it would turn up in the
    // listing.
    expect_old_form_intact();
}

}
}
