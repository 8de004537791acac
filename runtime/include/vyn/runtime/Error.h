#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vyn {

// Automation error numbers shared by every component.
namespace errc {
inline constexpr std::int32_t invalid_argument = 5;
inline constexpr std::int32_t overflow = 6;
inline constexpr std::int32_t subscript_out_of_range = 9;
inline constexpr std::int32_t type_mismatch = 13;
inline constexpr std::int32_t permission_denied = 70;
inline constexpr std::int32_t object_not_set = 91;
inline constexpr std::int32_t invalid_use_of_null = 94;
inline constexpr std::int32_t object_required = 424;
inline constexpr std::int32_t cannot_create_object = 429;
inline constexpr std::int32_t interface_not_supported = 430;
inline constexpr std::int32_t member_not_found = 438;
inline constexpr std::int32_t action_not_supported = 445;
inline constexpr std::int32_t wrong_argument_count = 450;
inline constexpr std::int32_t index_out_of_bounds = 35600;
inline constexpr std::int32_t element_not_found = 35601;
}

// The standard message text for an error number; a generic text for numbers without one.
std::string_view standard_message(std::int32_t number);

// The one exception type of the automation runtime: an error number and a description (UTF-8).
class Error : public std::runtime_error {
public:
    // An error with the number's standard message as its description.
    explicit Error(std::int32_t number);
    Error(std::int32_t number, std::string description);

    std::int32_t number() const noexcept { return m_number; }
    const std::string& description() const noexcept { return m_description; }

private:
    std::int32_t m_number;
    std::string m_description;
};

}
