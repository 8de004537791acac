#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text forms PostgreSQL sends its catalog's arrays in, read back into their elements.
namespace tarvex::postgres {

// The elements of a one-dimensional array's text form ("{a,\"b c\",NULL}"), a NULL element as
// nullopt; nullopt for a text that is not such an array (NULL itself is sent as an empty text).
std::optional<std::vector<std::optional<std::string>>> array_elements(std::string_view text);

// The numbers of an oidvector's or an int2vector's text form ("23 25 1700").
std::vector<unsigned> vector_numbers(std::string_view text);

}
