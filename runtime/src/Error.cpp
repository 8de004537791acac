/*
 * Builds the runtime's exception from an error number, taking the text from a fixed table when the
 * caller supplies none. The number-only constructor looks the text up and delegates to the other,
 * which stores number and description separately and also joins them for what().
 */
#include "vyn/runtime/Error.h"

#include <array>
#include <utility>

namespace vyn {

namespace {

struct MessageEntry {
    std::int32_t number;
    std::string_view text;
};

constexpr std::array kStandardMessages = {
    MessageEntry { errc::invalid_argument, "Invalid procedure call or argument" },
    MessageEntry { errc::overflow, "Overflow" },
    MessageEntry { errc::subscript_out_of_range, "Subscript out of range" },
    MessageEntry { errc::type_mismatch, "Type mismatch" },
    MessageEntry { errc::permission_denied, "Permission denied" },
    MessageEntry { errc::object_not_set, "Object variable not set" },
    MessageEntry { errc::invalid_use_of_null, "Invalid use of Null" },
    MessageEntry { errc::object_required, "Object required" },
    MessageEntry { errc::cannot_create_object, "Component can't create object" },
    MessageEntry { errc::interface_not_supported, "Class doesn't support the expected interface" },
    MessageEntry { errc::member_not_found, "Object doesn't support this property or method" },
    MessageEntry { errc::action_not_supported, "Object doesn't support this action" },
    MessageEntry { errc::wrong_argument_count, "Wrong number of arguments or invalid property assignment" },
    MessageEntry { errc::index_out_of_bounds, "Index out of bounds" },
    MessageEntry { errc::element_not_found, "Element not found" },
};

}

std::string_view standard_message(std::int32_t number)
{
    // A number missing from the table is no failure: it falls through to the generic text, so the
    // result is never empty. The views point at string literals and stay valid for the whole run.
    for (const auto& entry : kStandardMessages) {
        if (entry.number == number)
            return entry.text;
    }
    return "Application-defined or object-defined error";
}

Error::Error(std::int32_t number)
    : Error(number, std::string(standard_message(number)))
{
}

// The base is initialised first, so what() gets its copy of the description before the last
// initialiser moves it away. Number 7 with "x" gives "7: x".
Error::Error(std::int32_t number, std::string description)
    : std::runtime_error(std::to_string(number) + ": " + description)
    , m_number(number)
    , m_description(std::move(description))
{
}

}
