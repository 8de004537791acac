#include "tarvex/backend/CellBuffer.h"

#include <gtest/gtest.h>

namespace tarvex::backend {
namespace {

using vyn::Variant;

CellBuffer cells_of(std::initializer_list<const char16_t*> texts)
{
    CellBuffer cells;
    for (const auto* text : texts)
        cells.push_back(Variant(text));
    return cells;
}

TEST(CellBuffer, ACellLetGoOfIsWrittenAgainInItsOwnBuffer)
{
    auto cells = cells_of({ u"a text longer than a short string's own room" });
    const auto* buffer = cells[0].string().data();
    cells.truncate(0);
    EXPECT_EQ(cells.size(), 0u);
    auto& again = cells.next().emplace_string();
    again += u"shorter";
    EXPECT_EQ(again.data(), buffer);
    EXPECT_EQ(cells[0], Variant(u"shorter"));
    EXPECT_EQ(cells.size(), 1u);
}

TEST(CellBuffer, ANumberOrNullWrittenOverALetGoTextReplacesIt)
{
    auto cells = cells_of({ u"one", u"two" });
    cells.truncate(0);
    cells.push_back(Variant(std::int32_t { 7 }));
    cells.next() = Variant::null();
    EXPECT_EQ(cells[0], Variant(std::int32_t { 7 }));
    EXPECT_TRUE(cells[1].is_null());
}

TEST(CellBuffer, DroppingTheFrontKeepsTheRestInOrder)
{
    auto cells = cells_of({ u"a", u"b", u"c", u"d" });
    cells.drop_front(3);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0], Variant(u"d"));
    cells.push_back(Variant(u"e"));
    cells.drop_front(5);
    EXPECT_EQ(cells.size(), 0u);
}

TEST(CellBuffer, TakingGivesTheUsedCellsOnly)
{
    auto cells = cells_of({ u"a", u"b", u"c" });
    cells.truncate(2);
    cells.truncate(5);
    auto taken = std::move(cells).take();
    EXPECT_EQ(taken, (std::vector<Variant> { Variant(u"a"), Variant(u"b") }));
}

}
}
