#include "Support.h"

namespace vyn::vyntree::test {
namespace {

class NodeModel : public ControlTest {
protected:
    NodeModel() { seed_sample(*db); }
};

// Gives prefix1 to prefixN, counting from 1, so the number in a name is also its position. A count
// of 0 gives an empty list.
std::vector<String> numbered(const char16_t* prefix, int count)
{
    std::vector<String> names;
    for (int i = 1; i <= count; ++i)
        names.push_back(prefix + from_utf8(std::to_string(i)));
    return names;
}

TEST_F(NodeModel, FirstLevelNodesEachHoldOnlyTheirPlaceholder)
{
    // NOBODY is not among the seeded users, so no user's tables are loaded and the placeholders
    // stay.
    EXPECT_EQ(connect(u"NOBODY"), "");
    EXPECT_EQ(dump(),
        "#1 Tarvex DB [DB] {Root}\n"
        "#2   HALVO [User] {User}\n"
        "#3     DUMNOD [] {}\n"
        "#4   SCOTT [User] {User}\n"
        "#5     DUMNOD [] {}\n");
    EXPECT_EQ(view->node_count(), 5);
    EXPECT_EQ(at("Tarvex DB")->key(), u"r");
    // Users and placeholders alternate after the root: even indexes are users with a tag, odd ones
    // are placeholders without. Only the root has a key.
    for (std::int16_t index = 2; index <= 5; ++index) {
        EXPECT_TRUE(tree().nodes().item(index)->key().empty());
        EXPECT_TRUE(tree().nodes().item(index)->tag().is_empty() == (index % 2 == 1));
    }
    EXPECT_TRUE(at("Tarvex DB/HALVO/DUMNOD")->image().is_empty());
}

TEST_F(NodeModel, LoadingReplacesThePlaceholderAndCountsEveryNode)
{
    EXPECT_EQ(connect(u"HALVO"), "");
    // Connecting as HALVO has already replaced its placeholder, leaving ORDERS at 5, its
    // placeholder at 6 and CUSTOMERS at 7. Expanding ORDERS removes node 6, so CUSTOMERS moves to
    // 6 and the two columns are appended as 8 and 9.
    expand("Tarvex DB/HALVO/ORDERS");
    EXPECT_EQ(dump(),
        "#1 Tarvex DB [DB] {Root}\n"
        "#2   HALVO [User] {User}\n"
        "#5     ORDERS [Table] {Table}\n"
        "#8       ORDER_ID [pCol] {pCol}\n"
        "#9       AMOUNT [Col] {Col}\n"
        "#6     CUSTOMERS [Table] {Table}\n"
        "#7       DUMNOD [] {}\n"
        "#3   SCOTT [User] {User}\n"
        "#4     DUMNOD [] {}\n");
    EXPECT_EQ(view->node_count(), 9);
    EXPECT_EQ(view->node_count(), tree().nodes().count());
}

TEST_F(NodeModel, SelectionChangesTheImageKeyAndNeverTheTag)
{
    connect(u"HALVO");
    expand("Tarvex DB/SCOTT");
    click_all({ "Tarvex DB/HALVO/ORDERS", "Tarvex DB/SCOTT/EMP" });
    // Ticking a table ticks its columns too, and shows only in the image key: pCol becomes pSelCol
    // while the tag stays pCol. Code that needs the kind of a node can therefore read the tag
    // whatever the selection.
    EXPECT_EQ(keys("Tarvex DB/HALVO/ORDERS"), "ORDERS=SelTable ORDER_ID=pSelCol AMOUNT=SelCol");
    EXPECT_EQ(at("Tarvex DB/HALVO/ORDERS")->tag(), Variant(u"Table"));
    EXPECT_EQ(at("Tarvex DB/HALVO/ORDERS/ORDER_ID")->tag(), Variant(u"pCol"));
    EXPECT_EQ(at("Tarvex DB/SCOTT/EMP")->tag(), Variant(u"rTable"));
    EXPECT_EQ(at("Tarvex DB/SCOTT/EMP/DEPTNO")->tag(), Variant(u"rfCol"));
}

TEST_F(NodeModel, ReconnectingStartsTheCountAgain)
{
    connect(u"HALVO");
    auto first = dump();
    connect(u"HALVO");
    EXPECT_EQ(dump(), first);
    // A counter that was not reset on connecting would now exceed the number of nodes in the tree.
    EXPECT_EQ(view->node_count(), tree().nodes().count());
}

TEST_F(NodeModel, MoreNodesThanTheCounterHoldsEndTheConnectWithOverflow)
{
    // The root and two nodes a user: the 16384th user's node is the 32768th.
    db->set_users(numbered(u"U", 16384));
    EXPECT_EQ(connect(u"NOBODY"), "VB:6 Overflow");
    EXPECT_EQ(site.take_messages(), std::vector<std::string> { "VB:6 Overflow" });
    EXPECT_EQ(view->node_count(), 32767);
    EXPECT_EQ(tree().nodes().count(), 32767);
    // User n sits at index 2n, so U16383 is node 32766 and its placeholder is node 32767, the last
    // that fits. The tree keeps what was added before the overflow.
    EXPECT_EQ(at("#32766")->text(), u"U16383");
}

TEST_F(NodeModel, MoreRowsThanTheCounterHoldsLeaveTheEarlierTree)
{
    connect(u"NOBODY");
    auto before = dump();
    // One row more than a 16-bit counter holds. Unlike the overflow above, this one leaves the
    // previous tree untouched.
    db->set_users(numbered(u"U", 32768));
    EXPECT_EQ(connect(u"NOBODY"), "VB:6 Overflow");
    EXPECT_EQ(site.take_messages(), std::vector<std::string> { "VB:6 Overflow" });
    EXPECT_EQ(dump(), before);
}

std::string limit_message(const std::string& shown_of)
{
    return shown_of
        + " are shown: the tree holds at most 32767 nodes. To reach the rest, connect again and open only the users "
          "and tables you need.";
}

using Messages = std::vector<std::string>;

// BIG has two tables more than the tree can show beside their placeholders. Once it is open the
// tree is nearly full, and the connection has said so once: a table's columns load when all of
// them fit, and no other user shows tables; nothing says it again until the next connection.
TEST_F(NodeModel, ALoadAtTheLimitShowsWhatFitsAndSaysSoOnceAConnection)
{
    db->set_users({ u"BIG", u"SMALL" });
    db->set_tables(u"BIG", numbered(u"T", 16383));
    db->set_columns(u"BIG", u"T1", { u"A" });
    db->set_columns(u"BIG", u"T2", { u"A", u"B", u"C" });
    db->set_tables(u"SMALL", { u"S1", u"S2" });
    connect(u"NOBODY");
    expand("Tarvex DB/BIG");
    EXPECT_EQ(site.take_messages(), Messages { limit_message("16381 of the 16383 tables of BIG") });
    auto last = at("Tarvex DB/BIG")->child()->last_sibling();
    EXPECT_EQ(last->text(), u"T16381");
    EXPECT_EQ(last->child()->text(), u"DUMNOD");

    struct Step {
        const char* name;
        std::function<void()> act;
        Messages messages;
    };
    const Step steps[] = {
        { "a table that fits", [&] { click("Tarvex DB/BIG/T1"); }, {} },
        { "the output methods",
            [&] {
                EXPECT_EQ(view->GetSelectedTables(u"."), u"BIG.T1 ");
                EXPECT_EQ(view->GetSelectedColumns(u"."), u"A ");
                EXPECT_EQ(view->GetSelectedTablesColumns(u"."), u"BIG.T1.A ");
                EXPECT_EQ(view->GetSQLStatement(), u"SELECT A FROM BIG.T1");
            },
            {} },
        { "a column of it", [&] { click("Tarvex DB/BIG/T1/A"); }, {} },
        { "a table with more columns than room", [&] { click("Tarvex DB/BIG/T2"); }, {} },
        { "a loaded user again",
            [&] {
                collapse("Tarvex DB/BIG");
                expand("Tarvex DB/BIG");
            },
            {} },
        { "another user", [&] { expand("Tarvex DB/SMALL"); }, {} },
        { "a table shown before", [&] { click("Tarvex DB/BIG/T1"); }, {} },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(site.take_messages(), step.messages);
        EXPECT_EQ(view->node_count(), tree().nodes().count());
    }
    EXPECT_EQ(keys("Tarvex DB/BIG/T2"), "T2=rSelTable");
    EXPECT_EQ(at("Tarvex DB/SMALL")->children(), 0);
    EXPECT_EQ(view->GetSelectedTablesColumns(u"."), u"BIG.T1.A ");

    connect(u"NOBODY");
    expand("Tarvex DB/SMALL");
    EXPECT_EQ(keys("Tarvex DB/SMALL"), "SMALL=User S1=rTable S2=rTable");
    expand("Tarvex DB/BIG");
    EXPECT_EQ(site.take_messages(), Messages { limit_message("16380 of the 16383 tables of BIG") });
}

TEST_F(NodeModel, MoreTablesThanTheCounterHoldsShowAsManyAsFit)
{
    db->set_users({ u"HUGE" });
    db->set_tables(u"HUGE", numbered(u"T", 40000));
    connect(u"NOBODY");
    expand("Tarvex DB/HUGE");
    // Expanding leaves the root and HUGE, so 32765 places are free and 16382 pairs fit: 2 + 32764
    // = 32766 nodes. The 40000 rows exceed a 16-bit counter, yet this load does not overflow.
    EXPECT_EQ(site.take_messages(), Messages { limit_message("16382 of the 40000 tables of HUGE") });
    EXPECT_EQ(tree().nodes().count(), 32766);
    EXPECT_EQ(view->node_count(), 32766);
}

}
}
