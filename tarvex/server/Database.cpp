#include "Database.h"

#include "Description.h"
#include "Dynaset.h"
#include "TimeLimit.h"
#include "ValueList.h"
#include "Values.h"
#include "tarvex/Server.h"
#include "tarvex/backend/Conversions.h"

namespace tarvex::server {

Database::Database(std::shared_ptr<ErrorLog> log, std::unique_ptr<Backend> backend)
    : ServerObject(std::move(log))
    , m_backend(std::move(backend))
{
}

void* Database::query_interface(const vyn::Guid& requested) noexcept
{
    if (requested == kDatabaseIid)
        return static_cast<vyn::Dispatch*>(this);
    return ServerObject::query_interface(requested);
}

vyn::Variant Database::create_dynaset(const vyn::String& sql, std::span<const vyn::Variant> values)
{
    auto rows = std::make_shared<RowSet>(RowWindow(m_backend, vyn::to_utf8(sql), bind_values(values)));
    return vyn::Variant(vyn::Ref<vyn::Dispatch>(vyn::make<Dynaset>(log(), std::move(rows))));
}

vyn::Variant Database::execute_sql(const vyn::String& sql, std::span<const vyn::Variant> values)
{
    auto binds = bind_values(values);
    auto outcome = within_call(*m_backend, [&] { return m_backend->execute(vyn::to_utf8(sql), binds); });
    if (auto* changed = std::get_if<std::int64_t>(&outcome))
        return backend::integer_value(*changed);
    auto after_call = vyn::make<ValueList>(log(), std::get<std::vector<vyn::Variant>>(std::move(outcome)));
    return vyn::Variant(vyn::Ref<vyn::Dispatch>(std::move(after_call)));
}

vyn::Variant Database::describe(const vyn::String& name)
{
    auto found = within_call(*m_backend, [&] { return m_backend->describe(vyn::to_utf8(name)); });
    auto description = server::describe(log(), std::move(found));
    return vyn::Variant(vyn::Ref<vyn::Dispatch>(std::move(description)));
}

vyn::Variant Database::quoted_name(const vyn::String& name)
{
    return vyn::Variant(vyn::from_utf8(m_backend->quoted_name(vyn::to_utf8(name))));
}

const vyn::DispatchTable<Database>& Database::dispatch_table()
{
    using T = vyn::ValueType;
    using K = vyn::InvokeKind;
    static const vyn::DispatchTable<Database> table("ITvxDatabase", kDatabaseIid, vyn::interface_flags::dual,
        {
            { { .name = "CreateDynaset",
                  .id = 1,
                  .kind = K::Method,
                  .result = T::Object,
                  .params = { { .name = "sql", .type = T::Text }, { .name = "options", .type = T::Variant } },
                  .varargs = true,
                  .help = "The rows of one query; further arguments are bound to :1, :2, ..." },
                [](Database& d, const vyn::Arguments& a) { return d.create_dynaset(a[0].string(), a.from(2)); } },
            { { .name = "ExecuteSQL",
                  .id = 2,
                  .kind = K::Method,
                  .result = T::Variant,
                  .params = { { .name = "sql", .type = T::Text } },
                  .varargs = true,
                  .help = "Runs one statement that returns no rows; further arguments are bound to :1, :2, ...; "
                          "returns the number of rows changed, or for a CALL the list of the arguments' values" },
                [](Database& d, const vyn::Arguments& a) { return d.execute_sql(a[0].string(), a.from(1)); } },
            { { .name = "Describe",
                  .id = 3,
                  .kind = K::Method,
                  .result = T::Object,
                  .params = { { .name = "name", .type = T::Text } },
                  .help = "The description of a schema object: the user's own first, then any user's" },
                [](Database& d, const vyn::Arguments& a) { return d.describe(a[0].string()); } },
            { { .name = "QuotedName",
                  .id = 4,
                  .kind = K::Method,
                  .result = T::Text,
                  .params = { { .name = "name", .type = T::Text } },
                  .help = "A name as the catalog shows it, written so that the database's SQL reads it: unchanged "
                          "where it needs no quotes" },
                [](Database& d, const vyn::Arguments& a) { return d.quoted_name(a[0].string()); } },
            { { .name = "StatementTimeLimit",
                  .id = 5,
                  .kind = K::PropertyGet,
                  .result = T::Int32,
                  .help = "The longest one call may run a statement or read rows, in milliseconds; 0: no limit" },
                [](Database& d, const vyn::Arguments&) {
                    return vyn::Variant(shown_time_limit(d.backend().time_limit()));
                } },
            { { .name = "StatementTimeLimit",
                  .id = 5,
                  .kind = K::PropertyPut,
                  .result = T::Void,
                  .params = { { .name = "milliseconds", .type = T::Int32 } } },
                [](Database& d, const vyn::Arguments& a) {
                    d.backend().set_time_limit(time_limit_from(a[0].to_int32()));
                    return vyn::Variant();
                } },
            { { .name = "Cancel",
                  .id = 6,
                  .kind = K::Method,
                  .result = T::Void,
                  .help = "Stops the statement that another thread or a timer's call runs now; nothing when none "
                          "runs" },
                [](Database& d, const vyn::Arguments&) {
                    d.backend().cancel();
                    return vyn::Variant();
                } },
        },
        "An open Tarvex database");
    return table;
}

}
