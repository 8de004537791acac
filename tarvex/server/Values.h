#pragma once

// Conversions between automation values and the backend's values.

#include "tarvex/engine/Connection.h"
#include "vyn/runtime/String.h"
#include "vyn/runtime/Variant.h"

#include <span>
#include <vector>

namespace tarvex::server {

// The bind values of extra call arguments; an object raises 13.
std::vector<backend::BindValue> bind_values(std::span<const vyn::Variant> values);

// The current row's value of a column into `cell`, whose text buffer a text reuses: NULL as Null,
// integers as Int32 when they fit (else Int64), reals as Float64, texts as String, BLOBs as a
// String of upper-case hexadecimal digits.
void read_column(const engine::Statement& statement, int column, vyn::Variant& cell);

// Names compare without regard to ASCII case (column and attribute names); no allocation, as it
// runs for every field read by name.
bool same_name(vyn::StringView a, vyn::StringView b) noexcept;

}
