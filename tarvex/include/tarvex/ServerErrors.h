#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Error numbers of the Tarvex database objects server, one a kind of failure. They are the
// numbers of the automation errors the server raises and of its LastServerErr.
namespace tarvex::server_error {

inline constexpr std::int32_t login_failed = 3000;
inline constexpr std::int32_t unknown_alias = 3001;
inline constexpr std::int32_t alias_file_missing = 3002;
inline constexpr std::int32_t alias_file_malformed = 3003;
inline constexpr std::int32_t no_database = 3004;
inline constexpr std::int32_t busy = 3005;
inline constexpr std::int32_t corrupt_database = 3006;
inline constexpr std::int32_t no_privilege = 3007;
inline constexpr std::int32_t sql_error = 3008;
inline constexpr std::int32_t several_statements = 3009;
inline constexpr std::int32_t wrong_statement_kind = 3010;
inline constexpr std::int32_t schema_cap = 3011;
inline constexpr std::int32_t cannot_run_procedures = 3012;
inline constexpr std::int32_t package_does_not_parse = 3013;
inline constexpr std::int32_t unknown_object = 3014;
inline constexpr std::int32_t unknown_user = 3015;
inline constexpr std::int32_t user_exists = 3016;
inline constexpr std::int32_t invalid_name = 3017;
inline constexpr std::int32_t invalid_password = 3018;
inline constexpr std::int32_t out_of_memory = 3019;
inline constexpr std::int32_t io_error = 3020;
inline constexpr std::int32_t bind_mismatch = 3021;
inline constexpr std::int32_t no_current_row = 3022;
inline constexpr std::int32_t unknown_column = 3023;
inline constexpr std::int32_t unknown_attribute = 3024;
inline constexpr std::int32_t schema_not_empty = 3025;
inline constexpr std::int32_t database_exists = 3026;
inline constexpr std::int32_t backend_unavailable = 3027;
inline constexpr std::int32_t role_not_granted = 3028;
inline constexpr std::int32_t unknown_database = 3029;
inline constexpr std::int32_t too_many_connections = 3030;
inline constexpr std::int32_t startup_option_refused = 3031;
inline constexpr std::int32_t statement_cancelled = 3032;
inline constexpr std::int32_t time_limit_passed = 3033;

// A short name of the kind of failure, for the standard text of a number; empty for a number
// that is not the server's.
constexpr std::string_view kind_text(std::int32_t number) noexcept
{
    switch (number) {
    case login_failed:
        return "Login failed";
    case unknown_alias:
        return "Unknown database alias";
    case alias_file_missing:
        return "Database alias file not found";
    case alias_file_malformed:
        return "Malformed database alias file";
    case no_database:
        return "No Tarvex database at the location";
    case busy:
        return "Database is locked";
    case corrupt_database:
        return "Database file is corrupt";
    case no_privilege:
        return "Insufficient privileges";
    case sql_error:
        return "SQL error";
    case several_statements:
        return "Several statements in one text";
    case wrong_statement_kind:
        return "Wrong kind of statement";
    case schema_cap:
        return "Too many schemas with tables";
    case cannot_run_procedures:
        return "This backend cannot run procedures";
    case package_does_not_parse:
        return "Package declaration does not parse";
    case unknown_object:
        return "Object does not exist";
    case unknown_user:
        return "User does not exist";
    case user_exists:
        return "User already exists";
    case invalid_name:
        return "Invalid name";
    case invalid_password:
        return "Invalid password";
    case out_of_memory:
        return "Out of memory";
    case io_error:
        return "Disk I/O error";
    case bind_mismatch:
        return "Bind values do not match the placeholders";
    case no_current_row:
        return "No current row";
    case unknown_column:
        return "No such column in the result";
    case unknown_attribute:
        return "No such attribute";
    case schema_not_empty:
        return "Schema already holds tables";
    case database_exists:
        return "Database already exists";
    case backend_unavailable:
        return "Backend not available";
    case role_not_granted:
        return "Role not granted";
    case unknown_database:
        return "Database does not exist on the server";
    case too_many_connections:
        return "Too many connections";
    case startup_option_refused:
        return "Connection option refused";
    case statement_cancelled:
        return "Statement cancelled";
    case time_limit_passed:
        return "Statement time limit passed";
    default:
        return {};
    }
}

// The text of a failure: the standard text of its number's kind, ": ", then what went wrong.
inline std::string error_text(std::int32_t number, std::string_view detail)
{
    // The phrase is copied into an owned string, so the result does not depend on the lifetime of
    // detail. For example, 3005 with "orders.db" gives "Database is locked: orders.db". A number
    // without a phrase gives a text that begins with the colon.
    std::string text(kind_text(number));
    text += ": ";
    // Appended by length, so detail needs no terminating null; an empty detail leaves the text
    // ending in ": ".
    text += detail;
    return text;
}

}
