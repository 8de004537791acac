#pragma once

#include "vyn/runtime/Guid.h"

#include <cstdint>
#include <string_view>

// The Tarvex database objects server: session, database, dynaset, field and description objects,
// reached by dispatch. Its error numbers are in tarvex/ServerErrors.h, its argument types and
// modes in tarvex/Types.h, a late-bound client of its objects in tarvex/Client.h.
namespace tarvex {

inline constexpr std::string_view kSessionProgId = "TarvexInProcServer.XTvxSession";
// The server module's type library and the session's class in it: the ProgID's two parts.
inline constexpr std::string_view kLibraryName = kSessionProgId.substr(0, kSessionProgId.find('.'));
inline constexpr std::string_view kSessionClassName = kSessionProgId.substr(kSessionProgId.find('.') + 1);
inline constexpr vyn::Guid kSessionClsid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c10}");

// The database object's own interface: a database object of this server answers
// query_interface(kDatabaseIid) with its dispatch interface, and no other object does.
inline constexpr vyn::Guid kDatabaseIid = vyn::Guid::literal("{7a1d5c30-4e2b-4c8f-9b61-3f0e2d9a7c12}");

// The Type of a description object.
namespace object_type {
inline constexpr std::int32_t table = 1;
inline constexpr std::int32_t view = 2;
inline constexpr std::int32_t package = 16;
inline constexpr std::int32_t procedure = 17;
inline constexpr std::int32_t function = 18;
inline constexpr std::int32_t argument = 19;
inline constexpr std::int32_t list = 20;
}

}
