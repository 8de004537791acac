/*
 * Reads and writes forms as line-based UTF-8 text: a signature line, then a Begin ... End block
 * per control with entries of the form "Key = Type value", where a font is a nested block.
 * FormWriter and FormParser share the tables of scalar types and font properties and the line
 * limit, so a change to one side usually needs the same change on the other. The parser records
 * the line of each entry, and load_form_control uses it to say where a value was refused. Files
 * are read whole before parsing and formatted whole before writing.
 */
#include "vyn/framework/FormFile.h"

#include "../ReplacementFile.h"

#include "vyn/framework/Font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <unordered_set>

namespace vyn {

namespace {

// Starts with '#', so next_statement would skip it as a comment; check_signature therefore reads
// its line with next_line.
constexpr std::string_view kSignature = "# VynTree form";
// Accepted at the start of a form and dropped; the writer emits none.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kFontType = "Font";
constexpr std::string_view kBegin = "Begin";
constexpr std::string_view kEnd = "End";
// Indentation is for the human reader only, as the parser trims each line.
constexpr std::size_t kIndent = 2;
// How much of an offending token an error message repeats.
constexpr std::size_t kShownTokenBytes = 40;

// The scalar types a form can hold. FormWriter::scalar_text and FormParser::parse_scalar each need
// a case for a type added here; without one the parser would read its value as a String.
constexpr std::array kScalarTypes { VarType::Int16, VarType::Int32, VarType::Float64, VarType::Bool, VarType::Text };

// One row per font property, used for both writing and reading. The setters assign the plain field
// and do not keep Bold and Weight in step as the Font object's own setters do.
struct FontProperty {
    std::string_view name;
    VarType type;
    Variant (*get)(const FontDescription&);
    void (*set)(FontDescription&, const Variant&);
};

// Rows are written in this order, and a row's index is its bit in parse_font. The type must be the
// one that get returns, because the writer names the type of the value while the parser checks
// against this column.
constexpr std::array kFontProperties {
    FontProperty { "Name", VarType::Text, [](const FontDescription& f) { return Variant(f.name); },
        [](FontDescription& f, const Variant& v) { f.name = v.string(); } },
    FontProperty { "Size", VarType::Float64, [](const FontDescription& f) { return Variant(f.size); },
        [](FontDescription& f, const Variant& v) { f.size = v.to_double(); } },
    FontProperty { "Bold", VarType::Bool, [](const FontDescription& f) { return Variant::boolean(f.bold); },
        [](FontDescription& f, const Variant& v) { f.bold = v.to_bool(); } },
    FontProperty { "Italic", VarType::Bool, [](const FontDescription& f) { return Variant::boolean(f.italic); },
        [](FontDescription& f, const Variant& v) { f.italic = v.to_bool(); } },
    FontProperty { "Underline", VarType::Bool, [](const FontDescription& f) { return Variant::boolean(f.underline); },
        [](FontDescription& f, const Variant& v) { f.underline = v.to_bool(); } },
    FontProperty { "Strikethrough", VarType::Bool,
        [](const FontDescription& f) { return Variant::boolean(f.strikethrough); },
        [](FontDescription& f, const Variant& v) { f.strikethrough = v.to_bool(); } },
    FontProperty { "Weight", VarType::Int16, [](const FontDescription& f) { return Variant(f.weight); },
        [](FontDescription& f, const Variant& v) { f.weight = v.to_int16(); } },
    FontProperty { "Charset", VarType::Int16, [](const FontDescription& f) { return Variant(f.charset); },
        [](FontDescription& f, const Variant& v) { f.charset = v.to_int16(); } },
};

std::optional<std::size_t> font_property_index(std::string_view name)
{
    for (std::size_t i = 0; i < kFontProperties.size(); ++i) {
        if (kFontProperties[i].name == name)
            return i;
    }
    return std::nullopt;
}

// Dereferenced without a check, so both names must stay in the table above.
const std::size_t kBoldIndex = *font_property_index("Bold");
const std::size_t kWeightIndex = *font_property_index("Weight");

bool is_identifier_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_identifier_char(char c)
{
    return is_identifier_start(c) || (c >= '0' && c <= '9');
}

// Keeps blanks, '=' and quotes out of names and keys, so the parser can tell where each one ends.
bool is_identifier(std::string_view text)
{
    return !text.empty() && is_identifier_start(text.front())
        && std::all_of(text.begin(), text.end(), is_identifier_char);
}

bool is_progid(std::string_view text)
{
    // Looser than an identifier: dots are allowed, and the first character may be a digit.
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return is_identifier_char(c) || c == '.'; });
}

bool is_surrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

bool is_high_surrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string_view trimmed(std::string_view text)
{
    auto first = text.find_first_not_of(kBlanks);
    // For text of blanks only, both searches find nothing and the length below would be
    // meaningless. Otherwise " End " has its first character at 1 and its last at 3, which gives
    // length 3.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view trimmed_front(std::string_view text)
{
    auto first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// A piece of the input as an error message may repeat it: printable ASCII, cut short.
std::string shown(std::string_view token)
{
    std::string text;
    // Replacement is per byte, so one accented letter in UTF-8 shows as two question marks.
    for (char c : token.substr(0, kShownTokenBytes))
        text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    if (token.size() > kShownTokenBytes)
        text += "...";
    return text;
}

std::optional<VarType> scalar_type(std::string_view name)
{
    // Searches the types a form can hold rather than all type names, so "Single" is refused
    // although type_name knows it.
    for (auto type : kScalarTypes) {
        if (type_name(type) == name)
            return type;
    }
    return std::nullopt;
}

// Writing

bool escaped_in_text(char16_t unit)
{
    // Covers control characters and the Unicode line and paragraph separators, which keeps a value
    // on one line, plus the quote and backslash that have a meaning in the literal.
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029 || unit == u'"'
        || unit == u'\\';
}

void append_escape(std::string& out, char16_t unit)
{
    switch (unit) {
    case u'"':
        out += "\\\"";
        break;
    case u'\\':
        out += "\\\\";
        break;
    case u'\n':
        out += "\\n";
        break;
    case u'\r':
        out += "\\r";
        break;
    case u'\t':
        out += "\\t";
        break;
    default:
        out += fmt::format("\\u{:04X}", static_cast<unsigned>(unit));
    }
}

// The length of the run from `start` that needs no escape; surrogate pairs go whole.
std::size_t plain_run(StringView text, std::size_t start)
{
    std::size_t end = start;
    while (end < text.size()) {
        char16_t unit = text[end];
        if (is_high_surrogate(unit) && end + 1 < text.size() && is_low_surrogate(text[end + 1])) {
            end += 2;
            continue;
        }
        // A surrogate that gets this far has no partner and so no UTF-8 form; ending the run
        // leaves it to append_escape.
        if (is_surrogate(unit) || escaped_in_text(unit))
            break;
        ++end;
    }
    return end - start;
}

std::string string_literal(StringView text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto run = plain_run(text, i);
        // An empty run means the unit at i needs an escape. Consuming that one unit keeps the loop
        // moving.
        if (run == 0) {
            append_escape(out, text[i++]);
            continue;
        }
        out += to_utf8(text.substr(i, run));
        i += run;
    }
    out += '"';
    return out;
}

class FormWriter {
public:
    void write(const FormControl& control);
    // Moves the text out, so it is the last call on a writer.
    std::string take() { return std::move(m_text); }

private:
    void check_names(const FormControl& control);
    void write_entry(std::size_t depth, std::string_view key, const Variant& value);
    void write_font(std::size_t depth, std::string_view key, const Variant& value);
    std::string scalar_text(std::string_view key, const Variant& value) const;
    void append_line(std::size_t depth, std::string_view line);
    [[noreturn]] void fail(std::int32_t number, std::string_view key, std::string_view reason) const;

    std::string m_text = std::string(kSignature) + '\n';
    // The control being written, kept for error messages.
    std::string m_control;
    // Carries over from one control to the next, which is how a repeated name on the same form is
    // found.
    std::unordered_set<std::string> m_names;
};

void FormWriter::write(const FormControl& control)
{
    // Set before any check, because fail and append_line name the control in their messages.
    m_control = control.name;
    check_names(control);
    append_line(0, fmt::format("{} {} {}", kBegin, control.progid, control.name));
    for (const auto& [key, value] : control.bag.entries())
        write_entry(1, key, value);
    append_line(0, kEnd);
}

// Applies the rules the parser applies to ProgIDs, names, keys and duplicates, so a form that
// could not be read back is refused before its control adds a line.
void FormWriter::check_names(const FormControl& control)
{
    if (!is_progid(control.progid))
        throw Error(errc::invalid_argument, fmt::format("'{}' is not a ProgID a form can hold", shown(control.progid)));
    if (!is_identifier(control.name))
        throw Error(errc::invalid_argument, fmt::format("'{}' is not a control name", shown(control.name)));
    if (!m_names.insert(control.name).second)
        throw Error(errc::invalid_argument, fmt::format("two controls on the form are named '{}'", control.name));
    std::unordered_set<std::string_view> keys;
    for (const auto& entry : control.bag.entries()) {
        if (!is_identifier(entry.first))
            fail(errc::invalid_argument, shown(entry.first), "not a key a form can hold");
        if (!keys.insert(entry.first).second)
            fail(errc::invalid_argument, entry.first, "the key is there twice");
    }
}

void FormWriter::write_entry(std::size_t depth, std::string_view key, const Variant& value)
{
    if (value.is_object())
        return write_font(depth, key, value);
    // Text "OK" under the key Caption gives the line: Caption = String "OK".
    append_line(depth, fmt::format("{} = {} {}", key, type_name(value.type()), scalar_text(key, value)));
}

void FormWriter::write_font(std::size_t depth, std::string_view key, const Variant& value)
{
    auto* font = interface_cast<Font>(value.object());
    if (!font)
        fail(errc::type_mismatch, key, "a form holds no object but a font");
    append_line(depth, fmt::format("{} = {}", key, kFontType));
    // Every property is written, defaults included. Both Bold and Weight are therefore present,
    // and the parser takes them as they stand. The values are scalars, so this nests one level
    // deep.
    for (const auto& property : kFontProperties)
        write_entry(depth + 1, property.name, property.get(font->description()));
    append_line(depth, kEnd);
}

std::string FormWriter::scalar_text(std::string_view key, const Variant& value) const
{
    switch (value.type()) {
    case VarType::Int16:
        return fmt::format("{}", value.to_int16());
    case VarType::Int32:
        return fmt::format("{}", value.to_int32());
    case VarType::Float64:
        try {
            // Prints the shortest digits that read back as the same double. to_double throws for
            // infinity and NaN, and the error is replaced by one that names the entry.
            return fmt::format("{}", value.to_double());
        } catch (const Error&) {
            fail(errc::overflow, key, "a form holds finite numbers only");
        }
    case VarType::Bool:
        return value.to_bool() ? "True" : "False";
    case VarType::Text:
        return string_literal(value.string());
    // Empty, Null, Single and LongLong end here, since the parser has no reading for them.
    default:
        fail(errc::type_mismatch, key, fmt::format("a form holds no {} value", type_name(value.type())));
    }
}

void FormWriter::append_line(std::size_t depth, std::string_view line)
{
    // Counts the indentation but not the newline, which matches how next_line measures a line.
    if (depth * kIndent + line.size() > kFormMaxLineBytes)
        throw Error(errc::invalid_argument,
            fmt::format("control '{}': a line would be longer than {} bytes", m_control, kFormMaxLineBytes));
    m_text.append(depth * kIndent, ' ');
    m_text += line;
    m_text += '\n';
}

void FormWriter::fail(std::int32_t number, std::string_view key, std::string_view reason) const
{
    throw Error(number, fmt::format("control '{}', entry '{}': {}", m_control, key, reason));
}

// Reading

class FormParser {
public:
    // Keeps views of both arguments, so they must outlive the parser. Statements, keys and values
    // passed between its methods are views into the text as well; the resulting controls hold
    // copies.
    FormParser(std::string_view text, std::string_view source);
    std::vector<FormControl> parse();

private:
    // The parts of a "Key = Type value" line. The value may be empty, as it must be for a font.
    struct Assignment {
        std::string_view key;
        std::string_view type;
        std::string_view value;
    };

    std::optional<std::string_view> next_line();
    bool next_statement();
    void check_signature();
    std::pair<std::string_view, std::string_view> parse_begin();
    MemoryPropertyBag parse_body(std::string_view name, std::map<std::string, std::size_t, std::less<>>& lines);
    Assignment parse_assignment();
    Variant parse_value(const Assignment& assignment);
    Variant parse_scalar(const Assignment& assignment);
    Ref<Dispatch> parse_font();
    template<class Integer>
    Integer parse_integer(std::string_view text, VarType type);
    double parse_double(std::string_view text);
    bool parse_boolean(std::string_view text);
    String parse_string(std::string_view text);
    std::size_t parse_escape(std::string_view text, std::size_t at, String& out);
    std::uint32_t parse_hex(std::string_view text, std::size_t at, std::size_t digits);
    void append_plain(std::string_view bytes, String& out);
    [[noreturn]] void fail(std::string reason) const;
    [[noreturn]] void fail_at(std::size_t line, std::string reason) const;

    std::string_view m_text;
    std::string_view m_source;
    // Start of the next unread line.
    std::size_t m_position = 0;
    // Number of the line read last, counted from 1; 0 before the first read.
    std::size_t m_line = 0;
    // The current line without surrounding blanks, set by next_statement. It moves on while a
    // nested block is read.
    std::string_view m_statement;
};

FormParser::FormParser(std::string_view text, std::string_view source)
    : m_text(text)
    , m_source(source)
{
    // Done first, as the mark would otherwise make the signature comparison fail.
    if (m_text.starts_with(kByteOrderMark))
        m_text.remove_prefix(kByteOrderMark.size());
}

std::vector<FormControl> FormParser::parse()
{
    if (m_text.size() > kFormMaxBytes)
        fail_at(1, fmt::format("the form is larger than {} bytes", kFormMaxBytes));
    check_signature();
    std::vector<FormControl> controls;
    std::unordered_set<std::string_view> names;
    while (next_statement()) {
        auto [progid, name] = parse_begin();
        // Names are compared exactly, so two that differ only in case are both accepted.
        if (!names.insert(name).second)
            fail(fmt::format("a control named '{}' is already on the form", name));
        auto& control = controls.emplace_back(FormControl { std::string(progid), std::string(name), {}, {} });
        control.bag = parse_body(name, control.lines);
    }
    return controls;
}

std::optional<std::string_view> FormParser::next_line()
{
    // A newline at the very end opens no further line: after "a\n" the position is 2, equal to the
    // size.
    if (m_position >= m_text.size())
        return std::nullopt;
    ++m_line;
    // The last line may lack a newline; min then turns the failed search into the end of the text.
    auto end = std::min(m_text.find('\n', m_position), m_text.size());
    // m_line has already advanced, so the error names the long line itself.
    if (end - m_position > kFormMaxLineBytes)
        fail(fmt::format("the line is longer than {} bytes", kFormMaxLineBytes));
    auto line = m_text.substr(m_position, end - m_position);
    // May land one past the end after an unterminated last line, which the test at the top also
    // takes as the end.
    m_position = end + 1;
    // Lets files with CRLF line ends through.
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// Moves to the next line that is neither blank nor a comment.
bool FormParser::next_statement()
{
    while (auto line = next_line()) {
        auto statement = trimmed(*line);
        if (statement.empty() || statement.front() == '#')
            continue;
        m_statement = statement;
        return true;
    }
    return false;
}

void FormParser::check_signature()
{
    auto line = next_line();
    // No blank line or comment may come before the signature.
    if (!line || trimmed(*line) != kSignature)
        fail_at(1, fmt::format("not a form file: the first line must be '{}'", kSignature));
}

std::pair<std::string_view, std::string_view> FormParser::parse_begin()
{
    auto rest = m_statement;
    // Cuts the next blank-separated word off rest and gives an empty word once nothing is left.
    // "Begin Lib.Button ok" yields three words and leaves rest empty.
    auto token = [&rest] {
        rest = trimmed_front(rest);
        auto end = std::min(rest.find_first_of(kBlanks), rest.size());
        auto word = rest.substr(0, end);
        rest.remove_prefix(end);
        return word;
    };
    auto keyword = token();
    auto progid = token();
    auto name = token();
    // A missing ProgID leaves the name empty too, so testing the name covers both.
    if (keyword != kBegin || !trimmed(rest).empty() || name.empty())
        fail(fmt::format("expected '{} <ProgID> <name>'", kBegin));
    if (!is_progid(progid))
        fail(fmt::format("'{}' is not a ProgID", shown(progid)));
    if (!is_identifier(name))
        fail(fmt::format("'{}' is not a control name", shown(name)));
    return { progid, name };
}

MemoryPropertyBag FormParser::parse_body(std::string_view name, std::map<std::string, std::size_t, std::less<>>& lines)
{
    // Kept because by the time a missing End is noticed, m_line stands at the end of the input and
    // not at the block left open.
    auto begin_line = m_line;
    std::vector<MemoryPropertyBag::Entry> entries;
    std::unordered_set<std::string_view> keys;
    while (true) {
        if (!next_statement())
            fail_at(begin_line, fmt::format("control '{}' has no {}: the form is cut short", name, kEnd));
        if (m_statement == kEnd)
            return MemoryPropertyBag(std::move(entries));
        auto assignment = parse_assignment();
        if (!keys.insert(assignment.key).second)
            fail(fmt::format("'{}' is given twice in control '{}'", assignment.key, name));
        // Recorded before parse_value runs, because reading a font moves m_line on to that block's
        // End.
        lines.emplace(assignment.key, m_line);
        // parse_value may replace m_statement, but the assignment's views point into the whole
        // text and stay valid.
        entries.emplace_back(std::string(assignment.key), parse_value(assignment));
    }
}

FormParser::Assignment FormParser::parse_assignment()
{
    auto rest = m_statement;
    // The key ends at a blank or at '=', so "Width=Long 5" splits into Width, Long and 5 just as
    // the spaced form does.
    auto key = rest.substr(0, std::min(rest.find_first_of(" \t="), rest.size()));
    if (!is_identifier(key))
        fail(fmt::format("'{}' is not a key: expected '<Key> = <Type> <value>'", shown(key)));
    rest = trimmed_front(rest.substr(key.size()));
    if (!rest.starts_with('='))
        fail(fmt::format("expected '=' after '{}'", key));
    rest = trimmed_front(rest.substr(1));
    auto type = rest.substr(0, std::min(rest.find_first_of(kBlanks), rest.size()));
    if (type.empty())
        fail(fmt::format("'{}' has no type", key));
    // An empty value is passed on, since it is right for a font and wrong for a scalar; the
    // callers decide.
    return { key, type, trimmed_front(rest.substr(type.size())) };
}

Variant FormParser::parse_value(const Assignment& assignment)
{
    if (assignment.type != kFontType)
        return parse_scalar(assignment);
    if (!assignment.value.empty())
        fail(fmt::format("'{} = {}' takes no value on its line", assignment.key, kFontType));
    // The font's properties stand on the following lines, which parse_font consumes up to its End.
    return Variant(parse_font());
}

Variant FormParser::parse_scalar(const Assignment& assignment)
{
    auto type = scalar_type(assignment.type);
    if (!type)
        fail(
            fmt::format("'{}' is not a type (Integer, Long, Double, Boolean, String or Font)", shown(assignment.type)));
    // This holds for String too: empty text has to be given as a pair of quotes.
    if (assignment.value.empty())
        fail(fmt::format("'{}' has no value", assignment.key));
    const auto& text = assignment.value;
    switch (*type) {
    case VarType::Int16:
        return Variant(parse_integer<std::int16_t>(text, *type));
    case VarType::Int32:
        return Variant(parse_integer<std::int32_t>(text, *type));
    case VarType::Float64:
        return Variant(parse_double(text));
    case VarType::Bool:
        return Variant::boolean(parse_boolean(text));
    // Of the types scalar_type can return, only Text is left here.
    default:
        return Variant(parse_string(text));
    }
}

Ref<Dispatch> FormParser::parse_font()
{
    auto begin_line = m_line;
    // Properties the form leaves out keep the defaults of FontDescription.
    FontDescription description;
    // One bit per row of kFontProperties. It catches repeats and later tells whether Bold, Weight
    // or both were given.
    std::bitset<kFontProperties.size()> seen;
    while (true) {
        if (!next_statement())
            fail_at(begin_line, fmt::format("the font has no {}: the form is cut short", kEnd));
        if (m_statement == kEnd)
            break;
        auto assignment = parse_assignment();
        auto index = font_property_index(assignment.key);
        if (!index)
            fail(fmt::format("'{}' is not a font property", assignment.key));
        const auto& property = kFontProperties[*index];
        if (seen[*index])
            fail(fmt::format("font property {} is given twice", property.name));
        // The type must match exactly, so Size = Integer 9 is refused where a Double is expected.
        // The setters count on this; the one for Name takes the text without converting.
        if (assignment.type != type_name(property.type))
            fail(fmt::format(
                "font property {} is a {}, not a {}", property.name, type_name(property.type), shown(assignment.type)));
        property.set(description, parse_scalar(assignment));
        seen.set(*index);
    }
    // Bold = True alone ends with weight 700, and Weight = 650 alone ends up bold. If both are
    // given they stay as written, even if they disagree.
    auto font = make_font(description);
    // The font's own setters keep Bold and Weight in step when the form gives only one.
    if (seen[kBoldIndex] && !seen[kWeightIndex])
        font->put("Bold", Variant::boolean(description.bold));
    else if (seen[kWeightIndex] && !seen[kBoldIndex])
        font->put("Weight", Variant(description.weight));
    return font;
}

template<class Integer>
Integer FormParser::parse_integer(std::string_view text, VarType type)
{
    Integer value {};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing straight into the target type detects overflow: 40000 as an Integer is reported with
    // the range -32768 to 32767. A leading plus sign is not accepted.
    if (error == std::errc::result_out_of_range)
        fail(fmt::format("{} is out of range for {} ({} to {})", shown(text), type_name(type),
            std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
    if (error != std::errc() || end != text.data() + text.size())
        fail(fmt::format("'{}' is not a whole number", shown(text)));
    return value;
}

double FormParser::parse_double(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        fail(fmt::format("{} is out of range for Double", shown(text)));
    // from_chars reads "inf" and "nan" as valid numbers, so finiteness is tested separately.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        fail(fmt::format("'{}' is not a finite number", shown(text)));
    return value;
}

bool FormParser::parse_boolean(std::string_view text)
{
    // Only these exact spellings count; numbers are refused, unlike in Variant::to_bool.
    if (text == "True")
        return true;
    if (text == "False")
        return false;
    fail(fmt::format("'{}' is not True or False", shown(text)));
}

String FormParser::parse_string(std::string_view text)
{
    if (!text.starts_with('"'))
        fail("a String value starts with '\"'");
    String out;
    // Starts after the opening quote. Each turn then handles a closing quote, an escape or a run
    // of plain bytes, and running out of text means the quote was never closed.
    std::size_t at = 1;
    while (at < text.size()) {
        auto c = static_cast<unsigned char>(text[at]);
        if (c == '"') {
            // The statement was trimmed, so anything after the quote is real text; a comment
            // cannot follow a value on its line.
            if (at + 1 != text.size())
                fail("text after the closing quote of a String");
            return out;
        }
        if (c == '\\') {
            at = parse_escape(text, at, out);
            continue;
        }
        if (c < 0x20 || c == 0x7F)
            fail(fmt::format("control character U+{:04X} in a String must be escaped", c));
        // The byte at this position is known to be plain, so the run is never empty and the loop
        // advances.
        auto end = at;
        while (end < text.size() && text[end] != '"' && text[end] != '\\'
            && static_cast<unsigned char>(text[end]) >= 0x20 && text[end] != 0x7F)
            ++end;
        // The run stops only at ASCII bytes, which never occur inside a multi-byte UTF-8 sequence,
        // so no character is cut in two.
        append_plain(text.substr(at, end - at), out);
        at = end;
    }
    fail("the String has no closing quote");
}

// Reads the escape at `at` (its backslash) into `out`; returns where the text goes on.
std::size_t FormParser::parse_escape(std::string_view text, std::size_t at, String& out)
{
    // A backslash as the last byte has nothing to escape, and the closing quote is missing as
    // well.
    if (at + 1 >= text.size())
        fail("the String has no closing quote");
    switch (char kind = text[at + 1]) {
    case '"':
    case '\\':
        out.push_back(static_cast<char16_t>(kind));
        return at + 2;
    case 'n':
        out.push_back(u'\n');
        return at + 2;
    case 'r':
        out.push_back(u'\r');
        return at + 2;
    case 't':
        out.push_back(u'\t');
        return at + 2;
    case 'u':
        // Takes any 16-bit unit, lone surrogates included, because append_escape writes those in
        // this form.
        out.push_back(static_cast<char16_t>(parse_hex(text, at + 2, 4)));
        // Backslash, letter and four digits make six bytes; the \U form has eight digits and makes
        // ten.
        return at + 6;
    case 'U': {
        auto code_point = parse_hex(text, at + 2, 8);
        if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
            fail(fmt::format("bad escape: \\U{:08X} is not a Unicode scalar value", code_point));
        if (code_point <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(code_point));
        } else {
            // Splits a character above U+FFFF into a surrogate pair. For U+1F600 the remainder is
            // 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give
            // 0xDE00.
            code_point -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
        }
        return at + 10;
    }
    default:
        fail(fmt::format(
            "bad escape '\\{}' (known: \\\" \\\\ \\n \\r \\t \\uXXXX \\UXXXXXXXX)", shown(text.substr(at + 1, 1))));
    }
}

std::uint32_t FormParser::parse_hex(std::string_view text, std::size_t at, std::size_t digits)
{
    auto hex = text.substr(at, digits);
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // substr shortens the piece when the text ends early, so its length is checked along with the
    // digits. text[at - 1] is the u or U of the escape.
    if (hex.size() != digits || error != std::errc() || end != hex.data() + hex.size())
        fail(fmt::format("bad escape: \\{} takes {} hex digits", text[at - 1], digits));
    return value;
}

void FormParser::append_plain(std::string_view bytes, String& out)
{
    // The conversion's own error knows no position, so it is replaced by one that carries the
    // line.
    try {
        out += from_utf8(bytes);
    } catch (const Error&) {
        fail("invalid UTF-8 in a String");
    }
}

void FormParser::fail(std::string reason) const
{
    // Reports the line read last; for a block left open, the callers use fail_at with the line
    // where it began.
    fail_at(m_line, std::move(reason));
}

void FormParser::fail_at(std::size_t line, std::string reason) const
{
    throw FormSyntaxError(m_source, line, std::move(reason));
}

// Files

[[noreturn]] void raise_file_error(std::string_view what, const std::filesystem::path& file, int error)
{
    throw Error(
        errc::invalid_argument, fmt::format("cannot {} form {}: {}", what, file.string(), std::strerror(error)));
}

// Closes the descriptor when it goes out of scope, and cannot be copied, so it is closed once. A
// negative value from a failed open is accepted and left alone, which lets the caller test get()
// first.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const noexcept { return m_fd; }

private:
    int m_fd = -1;
};

void check_regular_file(int fd, const std::filesystem::path& file)
{
    struct stat status { };
    // Checks the opened descriptor and not the path, so the answer concerns the very file that is
    // read next.
    if (::fstat(fd, &status) != 0)
        raise_file_error("read", file, errno);
    // Folders are singled out for the system's usual message; other special files get the general
    // one below.
    if (S_ISDIR(status.st_mode))
        raise_file_error("read", file, EISDIR);
    if (!S_ISREG(status.st_mode))
        throw Error(errc::invalid_argument, fmt::format("cannot read form {}: not a regular file", file.string()));
}

std::string read_text(const std::filesystem::path& file)
{
    // Opened without blocking and refused unless it is a regular file: opening a FIFO for
    // reading would wait for a writer, and a folder reads as nothing.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        raise_file_error("read", file, errno);
    check_regular_file(fd.get(), file);
    // One byte past the limit is enough for the parser to refuse the form.
    std::string text;
    std::array<char, 1 << 16> buffer {};
    while (text.size() <= kFormMaxBytes) {
        auto count = ::read(fd.get(), buffer.data(), buffer.size());
        // A signal interrupted the call before any data arrived, so the read is simply tried
        // again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            raise_file_error("read", file, errno);
        if (count == 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return text;
}

// Passes a bag to a read handler and remembers the key read last: a handler converts each
// value as it reads it, so an error it raises concerns that key.
class ReadTracker final : public PropertyBag {
public:
    explicit ReadTracker(PropertyBag& bag)
        : m_bag(bag)
    {
    }

    Variant read(std::string_view key, const Variant& default_value) override
    {
        // Noted before the read, so an error from the bag itself is also put down to this key.
        m_last_key = key;
        return m_bag.read(key, default_value);
    }
    void write(std::string_view key, const Variant& value, const Variant& default_value) override
    {
        m_bag.write(key, value, default_value);
    }
    const std::string& last_key() const noexcept { return m_last_key; }

private:
    // Not owned; the bag must outlive the tracker.
    PropertyBag& m_bag;
    std::string m_last_key;
};

}

// The base class is initialized first and formats the reason into its message, so the reason can
// be moved into the member afterwards. Line and reason are kept apart from the full message.
FormSyntaxError::FormSyntaxError(std::string_view source, std::size_t line, std::string reason)
    : Error(errc::invalid_argument, fmt::format("{}:{}: {}", source, line, reason))
    , m_line(line)
    , m_reason(std::move(reason))
{
}

std::vector<FormControl> parse_form(std::string_view text, std::string_view source)
{
    return FormParser(text, source).parse();
}

std::string format_form(std::span<const FormControl> controls)
{
    // One writer serves all controls, so a name used twice on the form is caught.
    FormWriter writer;
    for (const auto& control : controls)
        writer.write(control);
    return writer.take();
}

std::vector<FormControl> read_form(const std::filesystem::path& file)
{
    // The path serves as the source name in syntax errors.
    return parse_form(read_text(file), file.string());
}

Site& load_form_control(Container& container, FormControl& control, std::string_view source)
{
    ReadTracker tracker(control.bag);
    try {
        return container.load(control.progid, tracker);
    } catch (const Error& error) {
        auto line = control.lines.find(tracker.last_key());
        // The key is not in the form if the handler failed before reading anything or while using
        // a default value. There is no line to point at then, so the original error goes on
        // unchanged.
        if (line == control.lines.end())
            throw;
        // The error number is kept, so callers that test it see the same failure with a position
        // added.
        throw Error(error.number(),
            fmt::format("{}:{}: control '{}', entry '{}': {}", source, line->second, control.name, line->first,
                error.description()));
    }
}

void write_form(const std::filesystem::path& file, std::span<const FormControl> controls)
{
    // Formatting comes first: a form that cannot be written throws here, before a ReplacementFile
    // exists for the target.
    auto text = format_form(controls);
    ReplacementFile replacement(file, "form");
    replacement.write(text);
    // Reached only once the whole text was written without an error.
    replacement.commit();
}

}
