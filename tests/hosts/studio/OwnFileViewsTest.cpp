// The views of a file the studio opens stand in the tree beside its tables, with their columns,
// as a PostgreSQL schema's do.

#include "StudioFixture.h"

#include "vyn/studio/DetailsPane.h"

#include <string>
#include <vector>

namespace vyn::studio::test {
namespace {

class OwnFileViewsTest : public StudioFileTest {
protected:
    // The texts and image keys of the children of the node `parent`, in tree order.
    std::vector<std::pair<std::string, std::string>> children(std::u16string_view parent) const
    {
        std::vector<std::pair<std::string, std::string>> found;
        auto& nodes = view().tree().nodes();
        for (std::int16_t i = 1; i <= nodes.count(); ++i) {
            auto item = nodes.item(i);
            if (item->parent() && item->parent()->text() == parent)
                found.emplace_back(to_utf8(item->text()), to_utf8(item->image_key()));
        }
        return found;
    }
};

using Children = std::vector<std::pair<std::string, std::string>>;

TEST_F(OwnFileViewsTest, AViewIsATableNodeWithItsColumns)
{
    open_file(
        "CREATE TABLE orders(id INTEGER PRIMARY KEY, qty INTEGER);"
        "CREATE VIEW big_orders AS SELECT id, qty * 2 AS doubled FROM orders WHERE qty > 10;"
        "CREATE TABLE notes(body TEXT);"
        "CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n;");
    EXPECT_EQ(children(u"FILE"),
        (Children { { "orders", "Table" }, { "big_orders", "Table" }, { "notes", "Table" }, { "endless", "Table" } }));
    open(u"big_orders");
    EXPECT_EQ(children(u"big_orders"), (Children { { "id", "Col" }, { "doubled", "Col" } }));
    open(u"endless");
    EXPECT_EQ(children(u"endless"), (Children { { "i", "Col" } }));
}

// A view whose table was dropped is listed without columns, and the rest browses.
TEST_F(OwnFileViewsTest, AViewThatCannotBeReadIsListedWithoutColumns)
{
    open_file("CREATE TABLE gone(a INTEGER); CREATE VIEW stale AS SELECT a FROM gone; DROP TABLE gone;"
              "CREATE TABLE kept(b TEXT);");
    EXPECT_EQ(children(u"FILE"), (Children { { "stale", "Table" }, { "kept", "Table" } }));
    open(u"stale");
    EXPECT_TRUE(children(u"stale").empty());
    open(u"kept");
    EXPECT_EQ(children(u"kept"), (Children { { "b", "Col" } }));
}

}
}
