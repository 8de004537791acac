/*
 * Fixes the ids by which the control, its interfaces and their members are known outside the
 * module, and declares the functions that describe them. The dispatch table pairs the member ids
 * with handlers, and mouse_up() raises its event by the same id that event_interface() publishes.
 * Clients and registries can keep these values, so changing one cuts off whatever was built or
 * registered with the old one.
 */
#pragma once

#include "vyn/runtime/TypeInfo.h"
#include "vyn/vyntree/Interface.h"

namespace vyn::vyntree {

inline constexpr Guid kTypeLibraryId = Guid::literal("{5c1e7a30-94d2-4b8f-a1e6-3d07f2c9b410}");
inline constexpr Guid kControlClassId = Guid::literal("{5c1e7a31-94d2-4b8f-a1e6-3d07f2c9b410}");
inline constexpr Guid kInterfaceId = Guid::literal("{5c1e7a32-94d2-4b8f-a1e6-3d07f2c9b410}");
inline constexpr Guid kEventInterfaceId = Guid::literal("{5c1e7a33-94d2-4b8f-a1e6-3d07f2c9b410}");
inline constexpr std::int32_t kToolboxBitmapResource = 30000;

// Dispatch ids of _VynTreeView; a property's get and put share one id.
namespace dispid {
// A new member takes a number not yet used in this interface; renumbering would send a caller that
// kept an id to another member.
inline constexpr DispId ForeColor = 1;
inline constexpr DispId Enabled = 2;
inline constexpr DispId Font = 3;
inline constexpr DispId BackStyle = 4;
inline constexpr DispId Refresh = 5;
inline constexpr DispId username = 6;
inline constexpr DispId Password = 7;
inline constexpr DispId DatabaseAlias = 8;
inline constexpr DispId MasterTableSelection = 9;
inline constexpr DispId StoredProcedure = 10;
inline constexpr DispId ConnectToTarvex = 11;
inline constexpr DispId PassConnection = 12;
inline constexpr DispId PassConnectionForSP = 13;
inline constexpr DispId GetSelectedColumns = 14;
inline constexpr DispId GetSelectedTables = 15;
inline constexpr DispId GetSelectedStoredProcedure = 16;
inline constexpr DispId GetSelectedTablesColumns = 17;
inline constexpr DispId GetSelectStatement = 18;
inline constexpr DispId GetSQLStatement = 19;
inline constexpr DispId GetSPCode = 20;
inline constexpr DispId GetSPHeader = 21;
inline constexpr DispId GetInOut = 22;
inline constexpr DispId GetSelectedPackage = 23;

// __VynTreeView
inline constexpr DispId MouseUp = 1;
// Event ids are counted apart from those above: 2 is resize here and Enabled there, with no clash
// because each id is looked up within its own interface.
inline constexpr DispId resize = 2;
}

const InterfaceInfo& event_interface();
const TypeLibraryInfo& type_library();

}
