#include "Support.h"

#include "tarvex/ServerErrors.h"

namespace vyn::vyntree::test {
namespace {

using fake::Argument;
using fake::package_description;
namespace server_error = tarvex::server_error;
using Messages = std::vector<std::string>;

// Paths start with the root node's text, because at() resolves the first part against the
// top-level nodes and each later part against children.
constexpr std::string_view kPayroll = "Tarvex DB/PAYROLL";
constexpr std::string_view kBilling = "Tarvex DB/BILLING";

// The child may itself hold a slash to reach one level deeper, as "RAISE_SALARY/EMP_ID in Number"
// does.
std::string in(std::string_view package, std::string_view child)
{
    return std::string(package) + "/" + std::string(child);
}

Argument argument(const char16_t* name, Variant mode, std::int32_t type, fake::Attributes more = {})
{
    return { Variant(name), std::move(mode), Variant(type), std::move(more) };
}

// PAYROLL and BILLING both own a RAISE_SALARY with different arguments, which exposes a lookup by
// procedure name alone. A test may replace a description, but must do so before the package is
// first expanded or clicked, because that is when it is read.
class StoredProcedure : public ControlTest {
public:
    StoredProcedure()
    {
        // PassConnectionForSP lists the user's own packages and PassConnection the general list.
        // Both hold the same names here, so a test that changes just one list must open with the
        // matching call.
        db->set_own_packages(u"HALVO", { u"PAYROLL", u"BILLING", u"EMPTY_PKG" });
        db->set_packages({ u"PAYROLL", u"BILLING", u"EMPTY_PKG" });
        // AUDIT gathers the odd arguments: WHEN has a type code without a name, NOTE has no mode,
        // and FLAG spells its mode in capitals, which is shown as written but not counted by
        // GetInOut.
        db->set_description(u"PAYROLL",
            package_description({
                { u"RAISE_SALARY",
                    { argument(u"EMP_ID", Variant(u"in"), 2), argument(u"AMOUNT", Variant(u"in/out"), 2) } },
                { u"LIST_STAFF", {} },
                { u"AUDIT",
                    { argument(u"WHO", Variant(u"in/out"), 1), argument(u"WHEN", Variant(u"in"), 99),
                        argument(u"NOTE", Variant(), 5), argument(u"FLAG", Variant(u"IN/OUT"), 3) } },
            }));
        db->set_description(u"BILLING",
            package_description({
                { u"INVOICE", { argument(u"ID", Variant(u"in"), 3) } },
                { u"RAISE_SALARY", { argument(u"X", Variant(u"out"), 4) } },
            }));
        db->set_description(u"EMPTY_PKG", package_description({}));
        // The mode has to be on before a test connects: without it, as in SchemaTree,
        // PassConnection lists users and their tables instead of packages.
        view->put_StoredProcedure(true);
    }

    // PassConnectionForSP: the tree of HALVO's packages, and a code generator with the database.
    void open_for_sp() { ASSERT_EQ(view->PassConnectionForSP(Ref<Dispatch>(db), u"halvo"), Variant()); }
    // PassConnection in stored-procedure mode: the same packages and no code generator yet.
    void open_without_generator() { ASSERT_EQ(connect(u"HALVO"), ""); }

    // Dereferences the control's generator, so a test must first have one made, by
    // PassConnectionForSP or by a code or header request.
    std::string calls() { return to_utf8(view->code_generator()->get("Calls").to_string()); }
    std::string code(bool isScript, bool isClass) { return to_utf8(view->GetSPCode(isScript, isClass)); }
};

// An unopened procedure has one child, DUMNOD with an empty image key, which makes it expandable
// before its arguments are known.
TEST_F(StoredProcedure, OpeningAPackageListsItsSubprogramsEachWithAPlaceholder)
{
    open_for_sp();
    expand(kPayroll);
    EXPECT_EQ(keys(kPayroll), "PAYROLL=Package RAISE_SALARY=Procedure LIST_STAFF=Procedure AUDIT=Procedure");
    for (const auto* procedure : { "RAISE_SALARY", "LIST_STAFF", "AUDIT" }) {
        EXPECT_TRUE(at(in(kPayroll, procedure))->tag().is_empty());
        EXPECT_EQ(keys(in(kPayroll, procedure)), std::string(procedure) + "=Procedure DUMNOD=");
    }
    // Just the opened package was described; BILLING and EMPTY_PKG have cost no describe yet.
    EXPECT_EQ(db->described(), std::vector<String> { u"PAYROLL" });
    // The control keeps its own node count, where its output scans stop, so it has to agree with
    // the tree after nodes were added and placeholders removed.
    EXPECT_EQ(view->node_count(), tree().nodes().count());
}

// An argument's text is name, mode and type name joined by spaces, and a missing part leaves its
// space behind: type 99 gives "WHEN in ", and the missing mode gives NOTE two spaces before
// String.
TEST_F(StoredProcedure, OpeningAProcedureListsItsArguments)
{
    open_for_sp();
    expand(kPayroll);
    for (const auto* procedure : { "RAISE_SALARY", "LIST_STAFF", "AUDIT" })
        expand(in(kPayroll, procedure));
    EXPECT_EQ(
        keys(in(kPayroll, "RAISE_SALARY")), "RAISE_SALARY=Procedure EMP_ID in Number=Col AMOUNT in/out Number=Col");
    // With no arguments to show, opening still removes the placeholder.
    EXPECT_EQ(keys(in(kPayroll, "LIST_STAFF")), "LIST_STAFF=Procedure");
    EXPECT_EQ(keys(in(kPayroll, "AUDIT")),
        "AUDIT=Procedure WHO in/out Varchar2=Col WHEN in =Col NOTE  String=Col FLAG IN/OUT Signed Int=Col");
    auto emp_id = at(in(kPayroll, "RAISE_SALARY"))->child();
    EXPECT_TRUE(emp_id->tag().is_empty());
    EXPECT_EQ(emp_id->children(), 0);
    EXPECT_EQ(view->node_count(), tree().nodes().count());
}

// The arguments share one name and mode, so only the type name varies. Codes 0, 6 and 250 have no
// name and give " A in =Col".
TEST_F(StoredProcedure, TypeCodesGetTheirNames)
{
    const std::pair<std::int32_t, const char*> names[] = { { 1, "Varchar2" }, { 2, "Number" }, { 3, "Signed Int" },
        { 4, "Float" }, { 5, "String" }, { 9, "Varchar" }, { 21, "Real" }, { 68, "Unsigned Int" }, { 104, "Row ID" },
        { 247, "Varray" }, { 0, "" }, { 6, "" }, { 250, "" } };
    std::vector<Argument> arguments;
    std::string expected = "P=Procedure";
    for (const auto& [code, name] : names) {
        arguments.push_back(argument(u"A", Variant(u"in"), code));
        expected += std::string(" A in ") + name + "=Col";
    }
    db->set_description(u"PAYROLL", package_description({ { u"P", arguments } }));
    open_for_sp();
    expand(kPayroll);
    expand(in(kPayroll, "P"));
    EXPECT_EQ(keys(in(kPayroll, "P")), expected);
}

TEST_F(StoredProcedure, AnObjectThatIsNoPackageSaysSoOnce)
{
    db->set_description(u"BILLING", fake::object_description(7));
    open_for_sp();
    expand(kBilling);
    // Taking the messages also empties the list; a message left there would fail the test in the
    // fixture's destructor.
    EXPECT_EQ(site.take_messages(), Messages { "is not package" });
    EXPECT_EQ(at(kBilling)->children(), 0);
}

// Overloads keep the package's order: the k-th node of a name shows, and generates code for,
// the k-th subprogram of that name, which the generator is told; a name of one subprogram is
// passed alone.
TEST_F(StoredProcedure, EachOverloadShowsAndGeneratesItsOwnSubprogram)
{
    db->set_description(u"PAYROLL",
        package_description({ { u"P", { argument(u"FIRST", Variant(u"in"), 2) } }, { u"Q", {} },
            { u"P", { argument(u"SECOND", Variant(u"in"), 2) } } }));
    open_for_sp();
    expand(kPayroll);
    EXPECT_EQ(keys(kPayroll), "PAYROLL=Package P=Procedure Q=Procedure P=Procedure");
    auto second = at(kPayroll)->child()->next()->next();
    expand("#" + std::to_string(second->index()));
    expand("#" + std::to_string(at(kPayroll)->child()->index()));
    EXPECT_EQ(text_of(second->child()->text()), "SECOND in Number");
    EXPECT_EQ(text_of(at(kPayroll)->child()->child()->text()), "FIRST in Number");
    click(kPayroll);
    EXPECT_EQ(code(true, false), "<GetScriptCode PAYROLL.P#1><GetScriptCode PAYROLL.Q><GetScriptCode PAYROLL.P#2>");
}

// Types without a code of their own show the server's name of the type.
TEST_F(StoredProcedure, ATypeWithoutACodeShowsTheServersName)
{
    db->set_description(u"PAYROLL",
        package_description({ { u"P",
            { argument(u"D", Variant(u"in"), 0, { { u"type name", Variant(u"date") } }),
                argument(u"N", Variant(u"in"), 2, { { u"type name", Variant(u"bigint") } }),
                argument(u"X", Variant(u"in"), 0) } } }));
    open_for_sp();
    expand(kPayroll);
    expand(in(kPayroll, "P"));
    EXPECT_EQ(keys(in(kPayroll, "P")), "P=Procedure D in date=Col N in Number=Col X in =Col");
}

// Both packages are loaded before either procedure is opened, so the answer cannot depend on which
// package was read last.
TEST_F(StoredProcedure, AProcedureShowsItsOwnPackagesArguments)
{
    open_for_sp();
    expand(kPayroll);
    expand(kBilling);
    expand(in(kPayroll, "RAISE_SALARY"));
    expand(in(kBilling, "RAISE_SALARY"));
    EXPECT_EQ(
        keys(in(kPayroll, "RAISE_SALARY")), "RAISE_SALARY=Procedure EMP_ID in Number=Col AMOUNT in/out Number=Col");
    EXPECT_EQ(keys(in(kBilling, "RAISE_SALARY")), "RAISE_SALARY=Procedure X out Float=Col");
    EXPECT_TRUE(site.messages.empty());
}

TEST_F(StoredProcedure, AFailingDescribeShowsOneMessage)
{
    // NOPE is listed for the user but has no description, so reading it fails.
    db->set_own_packages(u"HALVO", { u"PAYROLL", u"NOPE" });
    open_for_sp();
    expand("Tarvex DB/NOPE");
    EXPECT_EQ(site.take_messages(), Messages { "VB:3014 Object does not exist: NOPE" });
    // Armed after NOPE was tried, so the failure hits the describe for PAYROLL.
    db->fail_call(1, server_error::busy);
    expand(kPayroll);
    EXPECT_EQ(site.take_messages(), Messages { "VB:3005 " + std::string(fake::kInjectedFailure) });
    EXPECT_EQ(at(kPayroll)->children(), 0);
}

// A package of more procedures than the tree holds beside their placeholders: the load shows
// what fits and says so once; a procedure then opened shows its arguments only where all fit.
TEST_F(StoredProcedure, ALoadAtTheLimitShowsWhatFitsAndSaysSoOnce)
{
    std::vector<fake::Subprogram> subprograms;
    subprograms.push_back({ u"P0",
        { argument(u"A", Variant(u"in"), 2), argument(u"B", Variant(u"in/out"), 2),
            argument(u"C", Variant(u"in"), 2) } });
    for (int index = 1; index < 16383; ++index)
        subprograms.push_back({ from_utf8("P" + std::to_string(index)), {} });
    db->set_description(u"PAYROLL", package_description(subprograms));
    open_for_sp();
    expand(kPayroll);
    EXPECT_EQ(site.take_messages(),
        Messages { "16380 of the 16383 procedures of PAYROLL are shown: the tree holds at most 32767 nodes. To reach "
                   "the rest, connect again and open only the users and tables you need." });
    EXPECT_EQ(text_of(at(kPayroll)->child()->last_sibling()->text()), "P16379");

    expand(in(kPayroll, "P0"));
    EXPECT_EQ(site.take_messages(), Messages {});
    EXPECT_EQ(keys(in(kPayroll, "P0")), "P0=Procedure");
    click(in(kPayroll, "P0"));
    expand(in(kPayroll, "P1"));
    EXPECT_EQ(site.take_messages(), Messages {});
    EXPECT_EQ(text_of(view->GetSelectedPackage()), "PAYROLL");
    EXPECT_EQ(text_of(view->GetInOut()), "");
    EXPECT_EQ(view->node_count(), tree().nodes().count());
}

// ConnectToTarvex lists users even in stored-procedure mode. A user node is not toggled by a click
// and causes no describe when opened.
TEST_F(StoredProcedure, AUserNodeLoadsNothing)
{
    db->set_users({ u"HALVO" });
    // Alias, user and password must match the values put on the view below, or the session would
    // not hand out db.
    registry.accept_login(u"SAMPLE", u"HALVO", u"pw", db);
    view->put_DatabaseAlias(u"SAMPLE");
    view->put_username(u"HALVO");
    view->put_Password(u"pw");
    ASSERT_EQ(view->ConnectToTarvex(), Variant());
    expand("Tarvex DB/HALVO");
    click("Tarvex DB/HALVO");
    EXPECT_EQ(keys("Tarvex DB/HALVO"), "HALVO=User");
    EXPECT_TRUE(site.messages.empty());
    EXPECT_TRUE(db->described().empty());
}

// What a click does in stored-procedure mode: the clicks before, the click, and the keys of
// the packages concerned afterwards.
struct SpClick {
    const char* name;
    // Run through play(), so an entry made by opened() expands its node and any other entry clicks
    // it.
    std::vector<std::string> before;
    std::string clicked;
    // Pairs a package's path with the keys() text expected of it.
    std::vector<std::pair<std::string_view, std::string>> expected;
};

class StoredProcedureClick : public StoredProcedure, public ::testing::WithParamInterface<SpClick> { };

TEST_P(StoredProcedureClick, SwapsKeysAndClearsThePreviousPackage)
{
    const auto& row = GetParam();
    open_for_sp();
    play(row.before);
    click(row.clicked);
    for (const auto& [package, expected] : row.expected) {
        EXPECT_EQ(keys(package), expected) << package;
        // Selecting must not expand: a package is expanded only if an earlier step opened it, even
        // when the click had to load its procedures.
        EXPECT_EQ(at(package)->expanded(),
            std::find(row.before.begin(), row.before.end(), opened(package)) != row.before.end());
    }
}

// This string and the next are copied into kSpClicks during initialisation, which runs in order of
// definition, so they must stay above it.
const std::string kAllPayrollSelected
    = "PAYROLL=SelPackage RAISE_SALARY=SelProcedure LIST_STAFF=SelProcedure AUDIT=SelProcedure";
const std::string kNoPayrollSelected = "PAYROLL=Package RAISE_SALARY=Procedure LIST_STAFF=Procedure AUDIT=Procedure";

// Ticking a first procedure selects its package, and clearing the last one clears it. Clicking a
// package ticks all its procedures, or clears them if the package is selected, even by a single
// procedure. A tick in BILLING clears PAYROLL. Three rows put a second click on a procedure, an
// argument click or a placeholder click before the one on BILLING: the previous package must be
// neither forgotten nor toggled back on.
const SpClick kSpClicks[] = {
    { "NeverOpenedPackageIsSelectedWithItsProcedures", {}, std::string(kPayroll),
        { { kPayroll, kAllPayrollSelected } } },
    { "SelectedPackageIsCleared", { std::string(kPayroll) }, std::string(kPayroll),
        { { kPayroll, kNoPayrollSelected } } },
    { "PackageClickClearsSingleProcedures", { opened(kPayroll), in(kPayroll, "RAISE_SALARY") }, std::string(kPayroll),
        { { kPayroll, kNoPayrollSelected } } },
    { "ProcedureSelectsItsPackage", { opened(kPayroll) }, in(kPayroll, "RAISE_SALARY"),
        { { kPayroll, "PAYROLL=SelPackage RAISE_SALARY=SelProcedure LIST_STAFF=Procedure AUDIT=Procedure" } } },
    { "LastSelectedProcedureClearsItsPackage", { opened(kPayroll), in(kPayroll, "RAISE_SALARY") },
        in(kPayroll, "RAISE_SALARY"), { { kPayroll, kNoPayrollSelected } } },
    { "OneOfTwoProceduresKeepsThePackage",
        { opened(kPayroll), in(kPayroll, "RAISE_SALARY"), in(kPayroll, "LIST_STAFF") }, in(kPayroll, "RAISE_SALARY"),
        { { kPayroll, "PAYROLL=SelPackage RAISE_SALARY=Procedure LIST_STAFF=SelProcedure AUDIT=Procedure" } } },
    { "ASecondProcedureKeepsTheFirst", { opened(kPayroll), in(kPayroll, "RAISE_SALARY") }, in(kPayroll, "LIST_STAFF"),
        { { kPayroll, "PAYROLL=SelPackage RAISE_SALARY=SelProcedure LIST_STAFF=SelProcedure AUDIT=Procedure" } } },
    { "ProcedureOfAnotherPackageClearsThePrevious",
        { opened(kPayroll), in(kPayroll, "RAISE_SALARY"), opened(kBilling) }, in(kBilling, "INVOICE"),
        { { kPayroll, kNoPayrollSelected },
            { kBilling, "BILLING=SelPackage INVOICE=SelProcedure RAISE_SALARY=Procedure" } } },
    { "AnotherPackageNodeClearsThePrevious", { std::string(kPayroll) }, std::string(kBilling),
        { { kPayroll, kNoPayrollSelected },
            { kBilling, "BILLING=SelPackage INVOICE=SelProcedure RAISE_SALARY=SelProcedure" } } },
    { "APreviousPackageClearedByTheUserStaysAsItIs",
        { opened(kPayroll), in(kPayroll, "RAISE_SALARY"), in(kPayroll, "RAISE_SALARY") }, std::string(kBilling),
        { { kPayroll, kNoPayrollSelected } } },
    { "AnArgumentClickKeepsThePreviousPackage",
        { opened(kPayroll), in(kPayroll, "RAISE_SALARY"), opened(in(kPayroll, "RAISE_SALARY")),
            in(kPayroll, "RAISE_SALARY/EMP_ID in Number") },
        std::string(kBilling), { { kPayroll, kNoPayrollSelected } } },
    { "AnArgumentClickChangesNothing",
        { opened(kPayroll), in(kPayroll, "RAISE_SALARY"), opened(in(kPayroll, "RAISE_SALARY")) },
        in(kPayroll, "RAISE_SALARY/EMP_ID in Number"),
        { { kPayroll, "PAYROLL=SelPackage RAISE_SALARY=SelProcedure LIST_STAFF=Procedure AUDIT=Procedure" } } },
    { "AClickWithoutTargetKeepsThePreviousPackage",
        { opened(kPayroll), in(kPayroll, "LIST_STAFF"), in(kPayroll, "AUDIT/DUMNOD") }, std::string(kBilling),
        { { kPayroll, kNoPayrollSelected } } },
    { "TheRootChangesNothing", { std::string(kPayroll) }, "Tarvex DB", { { kPayroll, kAllPayrollSelected } } },
};

INSTANTIATE_TEST_SUITE_P(StoredProcedure, StoredProcedureClick, ::testing::ValuesIn(kSpClicks), CaseName());

// The previous package is recognised by its text, so a tick under the second PAYROLL does not
// clear the first and both stay selected.
TEST_F(StoredProcedure, PackagesWithEqualTextsAreOneTarget)
{
    db->set_packages({ u"PAYROLL", u"PAYROLL" });
    open_without_generator();
    auto first = at("Tarvex DB")->child();
    auto second = first->next();
    tree().user_click(*first);
    tree().user_expand(*second);
    tree().user_click(*second->child());
    EXPECT_EQ(first->image_key(), u"SelPackage");
    EXPECT_EQ(first->child()->image_key(), u"SelProcedure");
    EXPECT_EQ(second->image_key(), u"SelPackage");
    EXPECT_EQ(text_of(view->GetSelectedPackage()), "PAYROLL");
}

// Clicking the package ticks its procedures too, yet the stored-procedure, table and SQL queries
// answer with empty text.
TEST_F(StoredProcedure, TheSelectedPackageIsReportedAndNoTable)
{
    open_for_sp();
    click(kPayroll);
    EXPECT_EQ(view->call("GetSelectedPackage"), Variant(u"PAYROLL"));
    EXPECT_EQ(view->call("GetSelectedStoredProcedure"), Variant(u""));
    EXPECT_EQ(view->call("GetSelectedTables", Variant(u".")), Variant(u""));
    EXPECT_EQ(view->call("GetSQLStatement"), Variant(u""));
}

// GetSPCode's variant by its two flags, for PAYROLL with RAISE_SALARY and LIST_STAFF ticked.
struct CodeVariant {
    bool isScript;
    bool isClass;
    const char* operation;
};

class CodeVariants : public StoredProcedure, public ::testing::WithParamInterface<CodeVariant> { };

TEST_P(CodeVariants, PassEachTickedProcedureInNodeOrderAndJoinTheTexts)
{
    const auto& variant = GetParam();
    open_for_sp();
    // The clicks go against node order, so the expected text proves that the scan follows the tree
    // and not the clicks. AUDIT stays unticked and must not appear.
    play({ opened(kPayroll), in(kPayroll, "LIST_STAFF"), in(kPayroll, "RAISE_SALARY") });
    std::string operation = variant.operation;
    EXPECT_EQ(code(variant.isScript, variant.isClass),
        "<" + operation + " PAYROLL.RAISE_SALARY><" + operation + " PAYROLL.LIST_STAFF>");
    // SetDatabase comes from PassConnectionForSP, before any code was requested.
    EXPECT_EQ(calls(), "SetDatabase\n" + operation + " PAYROLL.RAISE_SALARY\n" + operation + " PAYROLL.LIST_STAFF\n");
}

// isScript wins when both flags are set, so GetScriptCode occurs twice; the "Class" suffix keeps
// the test names unique, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(StoredProcedure, CodeVariants,
    ::testing::Values(CodeVariant { false, true, "GetClassCode" }, CodeVariant { true, true, "GetScriptCode" },
        CodeVariant { true, false, "GetScriptCode" }, CodeVariant { false, false, "GetCode" }),
    [](const auto& test) { return std::string(test.param.operation) + (test.param.isClass ? "Class" : ""); });

// One call is made for the package, although all three of its procedures are ticked.
TEST_F(StoredProcedure, TheHeaderIsTheGeneratorsTextForTheTickedPackage)
{
    open_for_sp();
    click(kPayroll);
    EXPECT_EQ(view->call("GetSPHeader"), Variant(u"<GetHeader PAYROLL>"));
    EXPECT_EQ(calls(), "SetDatabase\nGetHeader PAYROLL\n");
}

// Expanding loads the procedures without ticking them, so no query gets as far as creating the
// generator.
TEST_F(StoredProcedure, NoTickedPackageGivesNoCodeAndCreatesNoGenerator)
{
    open_without_generator();
    expand(kPayroll);
    for (bool isScript : { false, true }) {
        for (bool isClass : { false, true })
            EXPECT_EQ(code(isScript, isClass), "");
    }
    EXPECT_EQ(text_of(view->GetSPHeader()), "");
    EXPECT_EQ(view->code_generator(), nullptr);
}

TEST_F(StoredProcedure, APackageWithoutTickedProceduresHasAHeaderButNoCode)
{
    open_without_generator();
    click("Tarvex DB/EMPTY_PKG");
    EXPECT_EQ(code(false, false), "");
    EXPECT_EQ(view->code_generator(), nullptr);
    EXPECT_EQ(text_of(view->GetSPHeader()), "<GetHeader EMPTY_PKG>");
    EXPECT_EQ(calls(), "SetDatabase\nGetHeader EMPTY_PKG\n");
}

// RAISE_SALARY succeeds, LIST_STAFF fails, and AUDIT, though ticked, is not asked for. The caller
// gets the first text and no error.
TEST_F(StoredProcedure, ACodeFailureEndsTheScanWithTheTextSoFar)
{
    open_for_sp();
    click(kPayroll);
    view->code_generator()->put("FailOn", Variant(u"LIST_STAFF"));
    EXPECT_EQ(code(false, false), "<GetCode PAYROLL.RAISE_SALARY>");
    EXPECT_EQ(calls(), "SetDatabase\nGetCode PAYROLL.RAISE_SALARY\nGetCode PAYROLL.LIST_STAFF\n");
    EXPECT_TRUE(site.messages.empty());
}

// GetSPCode turns the failure into empty text, while GetSPHeader lets it through, called directly
// or by name.
TEST_F(StoredProcedure, AHeaderFailureReachesTheHost)
{
    open_for_sp();
    click(kPayroll);
    view->code_generator()->put("FailOn", Variant(u"PAYROLL"));
    EXPECT_EQ(code(true, false), "");
    EXPECT_EQ(error_of([&] { view->GetSPHeader(); }), server_error::unknown_object);
    EXPECT_EQ(error_of([&] { view->call("GetSPHeader"); }), server_error::unknown_object);
}

// PassConnection creates no generator, so the missing class is first noticed inside GetSPCode,
// which answers with empty text. GetSPHeader raises the error.
TEST_F(StoredProcedure, AGeneratorThatCannotBeCreated)
{
    registry.forget("VynCodeGen.SPCodeGenerator");
    open_without_generator();
    click(kPayroll);
    EXPECT_EQ(code(false, true), "");
    EXPECT_EQ(error_of([&] { view->GetSPHeader(); }), errc::cannot_create_object);
    EXPECT_EQ(view->code_generator(), nullptr);
}

// However the tree was filled, code and header describe the database it shows, and the generator
// made first is kept.
TEST_F(StoredProcedure, TheGeneratorDescribesTheTreesDatabaseAfterPassConnectionToo)
{
    open_without_generator();
    click(kPayroll);
    EXPECT_EQ(code(false, false), "<GetCode PAYROLL.RAISE_SALARY><GetCode PAYROLL.LIST_STAFF><GetCode PAYROLL.AUDIT>");
    auto generator = view->code_generator();
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->get("Database").object(), static_cast<Dispatch*>(db.get()));
    EXPECT_EQ(text_of(view->GetSPHeader()), "<GetHeader PAYROLL>");
    EXPECT_EQ(calls(),
        "SetDatabase\nGetCode PAYROLL.RAISE_SALARY\nGetCode PAYROLL.LIST_STAFF\nGetCode PAYROLL.AUDIT\n"
        "GetHeader PAYROLL\n");
    open_for_sp();
    EXPECT_EQ(view->code_generator(), generator);
    EXPECT_EQ(generator->get("Database").object(), static_cast<Dispatch*>(db.get()));
}

// Both procedures are opened, but names count only under a ticked one and with the mode in/out in
// small letters, which leaves out FLAG. They are joined in node order without a separator, hence
// "AMOUNTWHO" although AUDIT was ticked first.
TEST_F(StoredProcedure, InOutNamesComeFromTheTickedProceduresArguments)
{
    open_for_sp();
    play({ opened(kPayroll), opened(in(kPayroll, "RAISE_SALARY")), opened(in(kPayroll, "AUDIT")) });
    EXPECT_EQ(text_of(view->GetInOut()), "");
    click(in(kPayroll, "AUDIT"));
    EXPECT_EQ(text_of(view->GetInOut()), "WHO");
    click(in(kPayroll, "RAISE_SALARY"));
    EXPECT_EQ(text_of(view->GetInOut()), "AMOUNTWHO");
}

// Derives from ControlTest directly, so stored-procedure mode is not turned on.
class SchemaTree : public ControlTest { };

TEST_F(SchemaTree, GivesNoCodeHeaderOrInOut)
{
    seed_sample(*db);
    connect(u"HALVO");
    // A table is clicked first, so the empty answers do not merely come from an untouched tree.
    click("Tarvex DB/HALVO/ORDERS");
    EXPECT_EQ(text_of(view->GetSPCode(false, false)), "");
    EXPECT_EQ(text_of(view->GetSPHeader()), "");
    EXPECT_EQ(text_of(view->GetInOut()), "");
    EXPECT_EQ(view->code_generator(), nullptr);
}

}
}
