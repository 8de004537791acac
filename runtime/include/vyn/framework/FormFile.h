#pragma once

#include "vyn/framework/Container.h"
#include "vyn/framework/PropertyBag.h"
#include "vyn/runtime/Error.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vyn {

// A form file holds the property bags of the controls on a form, as UTF-8 text with one entry
// a line, so that a person can read it and a diff shows what changed:
//
//   # VynTree form
//   Begin VynTreeControl.VynTreeView Tree1
//     UserName = String "SCOTT"
//     BorderStyle = Long 0
//     BackStyle = Integer 1
//     Enabled = Boolean True
//     Font = Font
//       Name = String "DejaVu Sans"
//       Size = Double 9.75
//       Bold = Boolean True
//       Italic = Boolean False
//       Underline = Boolean False
//       Strikethrough = Boolean False
//       Weight = Integer 700
//       Charset = Integer 0
//     End
//   End
//
// - The first line is exactly "# VynTree form" (a UTF-8 byte order mark before it is skipped).
//   Other lines whose first non-blank character is '#', and blank lines, are comments. Lines end
//   in LF; a CR before it is dropped. Indentation (two spaces a level when written) is free.
// - A control is "Begin <ProgID> <name>" ... "End"; each entry "<Key> = <Type> <value>".
//   Keys and names are [A-Za-z_][A-Za-z0-9_]*, a ProgID letters, digits, '_' and '.'; keys are
//   unique within a control, names within a form. Keywords and type names are case-sensitive.
// - Types: Integer (16-bit) and Long (32-bit) are decimal with an optional '-'; Double is a
//   finite decimal number; Boolean is True or False; String is "..." in UTF-8 where \" \\ \n
//   \r \t, \uXXXX (one UTF-16 code unit, so that a lone surrogate survives) and \UXXXXXXXX (a
//   code point) are the escapes and every control character U+0000-U+001F and U+007F must be
//   escaped; the writer also escapes U+0080-U+009F, U+2028, U+2029 and lone surrogates.
// - "<Key> = Font" starts a font object: its properties Name (String), Size (Double), Bold,
//   Italic, Underline, Strikethrough (Boolean), Weight and Charset (Integer), each at most once
//   and of its own type, up to "End". A missing property takes the standard font's value, except
//   that Bold and Weight follow each other when only one of them is given.
// - Keys the reader does not know are kept, in file order, so that entries of other tools
//   survive a read and a write; a control reads only the keys it knows.
// - Limits: a line of at most kFormMaxLineBytes, a form of at most kFormMaxBytes.
struct FormControl {
    std::string progid;
    std::string name;
    MemoryPropertyBag bag;
    // The line of each entry in the form the control was read from, by key.
    std::map<std::string, std::size_t, std::less<>> lines;
};

inline constexpr std::size_t kFormMaxLineBytes = std::size_t { 1 } << 20;
inline constexpr std::size_t kFormMaxBytes = std::size_t { 64 } << 20;

// A malformed form (error 5): the description reads "<source>:<line>: <reason>".
class FormSyntaxError final : public Error {
public:
    FormSyntaxError(std::string_view source, std::size_t line, std::string reason);

    std::size_t line() const noexcept { return m_line; }
    const std::string& reason() const noexcept { return m_reason; }

private:
    std::size_t m_line = 0;
    std::string m_reason;
};

// Raises FormSyntaxError for malformed text; `source` names the text in the error.
std::vector<FormControl> parse_form(std::string_view text, std::string_view source = "form");
// Raises error 5 for a name, key or line the reader would refuse, 13 for a value the format
// has no type for (it holds Integer, Long, Double, Boolean, String and fonts), 6 for a Double
// that is not finite.
std::string format_form(std::span<const FormControl> controls);

// The extension form files carry.
inline constexpr std::string_view kFormFileExtension = ".vfm";

// Raises error 5 when the file cannot be read or is no regular file, FormSyntaxError when it
// is malformed.
std::vector<FormControl> read_form(const std::filesystem::path& file);
// Places the control read from the form `source` on the container (Container::load). When its
// read handler refuses a value of the form, the handler's error is raised with a description
// that names where the value stands: "<source>:<line>: control '<name>', entry '<key>': ...".
Site& load_form_control(Container& container, FormControl& control, std::string_view source);
// Replaces the file atomically: the text goes to a temporary file in the same folder, which is
// flushed to disk and renamed over the old one. On failure the old file is left as it was. A
// symbolic link is kept: the file it points at is replaced.
void write_form(const std::filesystem::path& file, std::span<const FormControl> controls);

}
