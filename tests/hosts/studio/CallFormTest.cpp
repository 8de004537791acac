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

}
}
