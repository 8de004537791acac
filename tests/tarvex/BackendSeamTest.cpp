#include "Database.h"
#include "tarvex/Server.h"

#include <gtest/gtest.h>

namespace tarvex::server {
namespace {

using vyn::Variant;

// A backend that answers ExecuteSQL with what a test gives it and records the text it was sent.
class ScriptedBackend final : public Backend {
public:
    explicit ScriptedBackend(Outcome outcome)
        : m_outcome(std::move(outcome))
    {
    }

    Rows query(std::string_view, std::span<const BindValue>) override
    {
        return Rows { { u"N" }, { Variant(std::int32_t { 7 }) }, 1 };
    }
    Outcome execute(std::string_view, std::span<const BindValue>) override { return m_outcome; }
    ObjectDescription describe(std::string_view name) override
    {
        return ObjectDescription { ObjectDescription::Kind::Table, "OWNER", std::string(name), {} };
    }
    std::string quoted_name(std::string_view shown) override { return "[" + std::string(shown) + "]"; }
    void set_time_limit(std::chrono::milliseconds) override { }
    std::chrono::milliseconds time_limit() const noexcept override { return {}; }
    void cancel() noexcept override { }
    void begin_call() override { }
    void end_call() noexcept override { }

private:
    // Holds either a count of changed rows or the list of values a call gave back; execute returns
    // a copy, so it can answer more than once.
    Outcome m_outcome;
};

vyn::Ref<vyn::Dispatch> database_with(Outcome outcome)
{
    return vyn::make<Database>(std::make_shared<ErrorLog>(), std::make_unique<ScriptedBackend>(std::move(outcome)));
}

// Reads list(position) through the default member, the one with the dispatch id kDispIdValue.
Variant at(const vyn::Ref<vyn::Dispatch>& list, std::int32_t position)
{
    std::array args { Variant(position) };
    return list->invoke(vyn::kDispIdValue, vyn::InvokeKind::PropertyGet, args);
}

TEST(BackendSeam, ChangedRowsComeBackAsANumberAndCallValuesAsAList)
{
    // The backend's 64-bit count must arrive as a 32-bit Variant.
    EXPECT_EQ(database_with(std::int64_t { 3 })->call("ExecuteSQL", Variant(u"UPDATE T SET A = 1")),
        Variant(std::int32_t { 3 }));

    // The temporary reference to the database ends with this statement, so the list has to stay
    // usable on its own in the checks below.
    auto values = database_with(std::vector<Variant> { Variant(std::int32_t { 1 }), Variant(2.5), Variant(u"done") })
                      ->call("ExecuteSQL", Variant(u"CALL A.B.C(:1, :2, :3)"), Variant(1), Variant(), Variant())
                      .to_object();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->get("Count"), Variant(std::int32_t { 3 }));
    EXPECT_EQ(at(values, 1), Variant(2.5));
    EXPECT_EQ(at(values, 2), Variant(u"done"));
    // Positions count from 0, so three values sit at 0 to 2, and -1 and 3 are the nearest
    // positions outside. ADD_FAILURE is reached only when the read doesn't throw.
    for (std::int32_t outside : { -1, 3 }) {
        try {
            at(values, outside);
            ADD_FAILURE() << outside;
        } catch (const vyn::Error& error) {
            EXPECT_EQ(error.number(), vyn::errc::subscript_out_of_range);
        }
    }
}

TEST(BackendSeam, RowsAndDescriptionsOfAnyBackendReachTheObjects)
{
    auto database = database_with(std::int64_t { 0 });
    auto dynaset = database->call("CreateDynaset", Variant(u"SELECT 7 N"), Variant(std::int32_t { 0 })).to_object();
    EXPECT_EQ(dynaset->get("RecordCount"), Variant(std::int32_t { 1 }));
    // The backend named the column N; asking for "n" shows that field lookup ignores case.
    EXPECT_EQ(dynaset->get("Fields", Variant(u"n")).to_object()->get("Value"), Variant(std::int32_t { 7 }));
    auto description = database->call("Describe", Variant(u"T")).to_object();
    EXPECT_EQ(description->get("Type"), Variant(tarvex::object_type::table));
}

}
}
