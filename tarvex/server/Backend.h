#pragma once

// The seam between the server's automation objects and the database that holds the data: one
// logged-in session of a backend. The embedded engine is one backend, a PostgreSQL server another.

#include "tarvex/engine/Connection.h"
#include "vyn/runtime/String.h"
#include "vyn/runtime/Variant.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvex::server {

// Every row of one query as automation values, row after row.
struct Rows {
    std::vector<vyn::String> names;
    std::vector<vyn::Variant> cells;
    std::size_t count = 0;

    std::size_t columns() const noexcept { return names.size(); }
};

// What a statement that returns no rows gives back: the number of rows it changed, or, for a
// routine call, every argument's value after the call in the order of the arguments, then a
// function's result where its description says "has result".
using Outcome = std::variant<std::int64_t, std::vector<vyn::Variant>>;

class Backend {
public:
    virtual ~Backend() = default;

    // Every row of one row-returning statement with its values for :1, :2, ...; a CALL of a
    // function gives its rows where the backend can run one.
    virtual Rows query(std::string_view sql, std::span<const engine::BindValue> binds) = 0;
    // One statement of any other kind; "CALL OWNER.PACKAGE.PROCEDURE(:1, ...)" calls a procedure
    // where the backend can run one and is refused with cannot_run_procedures where it cannot.
    virtual Outcome execute(std::string_view sql, std::span<const engine::BindValue> binds) = 0;
    // The object named "NAME" or "OWNER.NAME": the user's own first, then any user's. Raises
    // unknown_object.
    virtual engine::ObjectDescription describe(std::string_view name) = 0;
    // A name as the catalog shows it, written so that this backend's SQL reads that object:
    // unchanged where it needs no quotes.
    virtual std::string quoted_name(std::string_view shown) = 0;
};

}
