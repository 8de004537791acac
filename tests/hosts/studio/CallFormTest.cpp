#include "StudioFixture.h"

#include "vyn/studio/CallForm.h"

namespace vyn::studio::test {
namespace {

class CallFormTest : public StudioPostgresTest {
protected:
    void SetUp() override
    {
        StudioPostgresTest::SetUp();
        if (IsSkipped())
            return;
        window->set_connection("pg", "HALVO", "halvo");
        window->set_stored_procedure(true);
        window->connect_control();
        ASSERT_TRUE(window->connected()) << messages.join('\n').toStdString();
        open(u"Tarvex DB");
    }
};

TEST_F(CallFormTest, NothingTickedOffersNoForm)
{
    EXPECT_FALSE(window->call_form());
    EXPECT_EQ(window->status(), "Nothing to call: tick a procedure with Procedures on");
}

// Each routine of the sample's PAYROLL called through the form: what goes in, what the form shows.
TEST_F(CallFormTest, ACallShowsTheOutValuesAndTheResult)
{
    struct Case {
        const char16_t* procedure;
        QStringList values;
        const char* statement;
        QStringList after;
        const char* result;
    };
    const Case cases[] = {
        { u"ADJUST_BONUS", { "7", "10", "" }, "CALL HALVO.PAYROLL.ADJUST_BONUS(:1, :2, :3)",
            { "7", "17", "bonus of 7 is 17" }, "Called; no result." },
        // An empty value of an argument with a default leaves it to the server.
        { u"RAISE_SALARY", { "3", "" }, "CALL HALVO.PAYROLL.RAISE_SALARY(:1, :2)", { "3", "" }, "Called; no result." },
        { u"STAFF_COUNT", {}, "CALL HALVO.PAYROLL.STAFF_COUNT()", {}, "Result: 2" },
    };
    open(u"PAYROLL");
    for (const auto& test : cases) {
        SCOPED_TRACE(to_utf8(test.procedure));
        click(test.procedure);
        auto form = window->call_form();
        ASSERT_TRUE(form) << window->status().toStdString();
        EXPECT_EQ(form->statement(), test.statement);
        ASSERT_EQ(form->argument_count(), test.values.size());
        for (int argument = 0; argument < form->argument_count(); ++argument)
            form->set_value(argument, test.values[argument]);
        EXPECT_TRUE(form->call()) << form->error().toStdString();
        for (int argument = 0; argument < form->argument_count(); ++argument)
            EXPECT_EQ(form->value_after(argument), test.after[argument]) << argument;
        EXPECT_EQ(form->result(), test.result);
        click(test.procedure);
    }
}

// A value the server refuses is its error in the form; the text is a value, never SQL.
TEST_F(CallFormTest, ABadValueIsTheServersErrorInTheForm)
{
    open(u"PAYROLL");
    click(u"ADJUST_BONUS");
    auto form = window->call_form();
    ASSERT_TRUE(form);
    form->set_value(0, "1); drop table halvo.orders; --");
    form->set_value(1, "1");
    EXPECT_FALSE(form->call());
    EXPECT_TRUE(form->error().startsWith("Error 3008")) << form->error().toStdString();
    EXPECT_EQ(form->value_after(1), "");
}

// Other programs' routines that return sets: the form calls each and shows its rows.
class CallRowsTest : public StudioPostgresTest {
protected:
    void SetUp() override
    {
        StudioPostgresTest::SetUp();
        if (IsSkipped())
            return;
        window->set_connection("routines", "HALVO", "halvo");
        window->set_stored_procedure(true);
        window->connect_control();
        ASSERT_TRUE(window->connected()) << messages.join('\n').toStdString();
        open(u"Tarvex DB");
        open(u"TAP");
    }

    // The form of the routine's overload that takes `arguments` arguments.
    std::unique_ptr<CallForm> form_of(std::u16string_view routine, int arguments)
    {
        auto& nodes = view().tree().nodes();
        for (std::int16_t i = 1; i <= nodes.count(); ++i) {
            auto found = nodes.item(i);
            if (found->text() != routine)
                continue;
            auto index = view().tree_model().index_of(*found);
            view().click(index);
            auto form = window->call_form();
            view().click(index);
            if (form && form->argument_count() == arguments)
                return form;
        }
        return nullptr;
    }
};

TEST_F(CallRowsTest, ARoutineThatReturnsASetShowsItsRows)
{
    struct Case {
        const char16_t* routine;
        QStringList values;
        QList<QStringList> rows;
    };
    const Case cases[] = {
        { u"_EXTENSIONS", { "tap" }, { { "pgtap" } } },
        // SELECT extname FROM pg_extension, in the catalog's order.
        { u"_EXTENSIONS", {}, { { "orafce" }, { "pgtap" }, { "plpgsql" } } },
        // An empty value leaves the last argument to its default.
        { u"_FINISH", { "2", "3", "0", "" }, { { "# Looks like you planned 3 tests but ran 2" } } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(to_utf8(test.routine) + " of " + std::to_string(test.values.size()));
        auto form = form_of(test.routine, static_cast<int>(test.values.size()));
        ASSERT_TRUE(form);
        for (int argument = 0; argument < form->argument_count(); ++argument)
            form->set_value(argument, test.values[argument]);
        ASSERT_TRUE(form->call()) << form->error().toStdString();
        EXPECT_EQ(form->column_names().size(), 1);
        QList<QStringList> rows;
        for (int row = 0; row < form->row_count(); ++row)
            rows << form->row(row);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, test.rows);
        EXPECT_EQ(form->result(),
            test.rows.size() == 1 ? QString("Returned 1 row.") : QString("Returned %1 rows.").arg(test.rows.size()));
    }
}

// A value the routine refuses is the server's error, and no rows of an earlier call stay.
TEST_F(CallRowsTest, ABadValueLeavesNoRows)
{
    auto form = form_of(u"_FINISH", 4);
    ASSERT_TRUE(form);
    for (int argument = 0; argument < 3; ++argument)
        form->set_value(argument, "1");
    ASSERT_TRUE(form->call()) << form->error().toStdString();
    ASSERT_EQ(form->row_count(), 1);
    form->set_value(0, "two");
    EXPECT_FALSE(form->call());
    EXPECT_TRUE(form->error().startsWith("Error ")) << form->error().toStdString();
    EXPECT_EQ(form->row_count(), 0);
    EXPECT_EQ(form->result(), "");
}

// The embedded backend keeps package declarations only: every call, one that would return rows
// too, is the server's refusal in the form, with nothing shown as its outcome.
TEST_F(StudioDatabaseTest, TheEmbeddedBackendsRefusalShowsInTheForm)
{
    window->set_stored_procedure(true);
    window->connect_control();
    ASSERT_TRUE(window->connected()) << messages.join('\n').toStdString();
    open(u"Tarvex DB");
    open(u"PAYROLL");
    for (auto routine : { u"STAFF_COUNT", u"LIST_STAFF" }) {
        SCOPED_TRACE(to_utf8(routine));
        click(routine);
        auto form = window->call_form();
        ASSERT_TRUE(form) << window->status().toStdString();
        EXPECT_FALSE(form->call());
        EXPECT_TRUE(form->error().startsWith("Error 3012")) << form->error().toStdString();
        EXPECT_EQ(form->result(), "");
        EXPECT_EQ(form->row_count(), 0);
        click(routine);
    }
}

}
}
