#include "tarvex/engine/Package.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"

#include <gtest/gtest.h>

namespace tarvex::engine {
namespace {

// A subprogram as "NAME(ARG mode TYPE code [DEFAULT], ...)" or "NAME(...) RETURN TYPE code", a
// function with "RESULT" when its call gives back a result.
std::string shown(const SubprogramDeclaration& sub)
{
    std::string text = sub.name + "(";
    for (std::size_t i = 0; i < sub.arguments.size(); ++i) {
        const auto& arg = sub.arguments[i];
        text += (i ? ", " : "") + arg.name + " " + std::string(mode_text(arg.mode)) + " " + arg.type_name + " "
            + std::to_string(arg.type_code) + (arg.has_default ? " DEFAULT" : "");
    }
    text += ")";
    if (sub.kind == SubprogramDeclaration::Kind::Function)
        text += " RETURN " + sub.return_type + " " + std::to_string(sub.return_code);
    if (sub.has_result)
        text += " RESULT";
    if (sub.returns_set)
        text += " SET";
    return text;
}

TEST(PackageParser, ReadsTheDeclarationForm)
{
    auto declaration = parse_package(R"(create or replace Package payroll is
  -- raises one salary
  PROCEDURE raise_salary(emp_id IN NUMBER(10), pct number := 5);
  procedure LIST_STAFF;
  FUNCTION total(dept varchar2 DEFAULT 'X') RETURN NUMBER(12, 2);
  PROCEDURE swap(a IN OUT integer, b OUT "MyType", c IN OUT NOCOPY rowid);
  PROCEDURE kinds(a string, b varchar, c real, d unsigned, e varray, f float, g date);
  procedure raise_salary(emp_name varchar2);
END payroll;
)");
    EXPECT_FALSE(declaration.owner);
    EXPECT_EQ(declaration.name, "PAYROLL");
    std::vector<std::string> subprograms;
    for (const auto& sub : declaration.subprograms)
        subprograms.push_back(shown(sub));
    EXPECT_EQ(subprograms,
        (std::vector<std::string> { "RAISE_SALARY(EMP_ID in NUMBER 2, PCT in NUMBER 2 DEFAULT)", "LIST_STAFF()",
            "TOTAL(DEPT in VARCHAR2 1 DEFAULT) RETURN NUMBER 2 RESULT",
            "SWAP(A in/out INTEGER 3, B out MyType 0, C in/out ROWID 104)",
            "KINDS(A in STRING 5, B in VARCHAR 9, C in REAL 21, D in UNSIGNED 68, E in VARRAY 247, F in FLOAT 4, G in "
            "DATE 0)",
            "RAISE_SALARY(EMP_NAME in VARCHAR2 1)" }));
}

TEST(PackageParser, TakesAnOwnerAndAnEmptyPackage)
{
    // Covers the short form: no CREATE OR REPLACE, AS in place of IS, a name qualified by its
    // owner, and an END that does not repeat the name.
    auto declaration = parse_package("PACKAGE halvo.empty AS END;");
    EXPECT_EQ(declaration.owner, "HALVO");
    EXPECT_EQ(declaration.name, "EMPTY");
    EXPECT_TRUE(declaration.subprograms.empty());
}

// Texts whose listing must give what the whole parse gives: the headings, and each subprogram read
// later exactly as the parse read it. ";" inside a string, a quoted name or a comment ends nothing.
struct Listing {
    const char* label;
    const char* text;
};

class PackageListingTest : public testing::TestWithParam<Listing> { };

TEST_P(PackageListingTest, ReadsEachSubprogramAsTheWholeParseDoes)
{
    auto parsed = parse_package(GetParam().text);
    auto listed = list_package(GetParam().text);
    EXPECT_EQ(listed.owner, parsed.owner);
    EXPECT_EQ(listed.name, parsed.name);
    ASSERT_EQ(listed.subprograms.size(), parsed.subprograms.size());
    for (std::size_t i = parsed.subprograms.size(); i-- > 0;) {
        EXPECT_EQ(
            listed.subprograms[i], (SubprogramHeading { parsed.subprograms[i].kind, parsed.subprograms[i].name }));
        EXPECT_EQ(shown(listed.subprogram(i)), shown(parsed.subprograms[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PackageListingTest,
    testing::Values(Listing { "empty", "PACKAGE halvo.empty AS END;" },
        Listing { "separators_in_strings_names_and_comments", R"(create or replace Package payroll is
  PROCEDURE raise_salary(emp_id IN NUMBER(10), pct number := 5);
  procedure LIST_STAFF;
  FUNCTION total(dept varchar2 DEFAULT 'X;Y') RETURN NUMBER(12, 2);
  PROCEDURE "Odd;Name"(a IN OUT integer /* ; */, b OUT "My;Type" -- ;
    , c IN OUT NOCOPY rowid);
  procedure raise_salary(emp_name varchar2 default nvl(null, ';'));
  procedure quotes(a [Bracket;Type] := x'3B', b varchar2 default 'it''s;', c number := 1.5e3, d `back;tick`);
END payroll;
/
)" }),
    [](const testing::TestParamInfo<Listing>& param) { return param.param.label; });

TEST(PackageListing, RaisesAFaultInASubprogramWhenItIsRead)
{
    auto listed = list_package("PACKAGE p IS\n  PROCEDURE a;\n\n  PROCEDURE b(x IN);\nEND;");
    ASSERT_EQ(listed.subprograms.size(), 2U);
    EXPECT_EQ(listed.subprograms[1].name, "B");
    EXPECT_EQ(shown(listed.subprogram(0)), "A()");
    try {
        listed.subprogram(1);
        FAIL() << "read";
    } catch (const EngineError& failure) {
        EXPECT_EQ(failure.number(), server_error::package_does_not_parse);
        EXPECT_EQ(failure.message(), "Package declaration does not parse: line 4: expected a type name, found \")\"");
    }
}

TEST(PackageListing, RefusesASubprogramThatRunsToTheEnd)
{
    try {
        list_package("PACKAGE p IS\nPROCEDURE a(x NUMBER");
        FAIL() << "listed";
    } catch (const EngineError& failure) {
        EXPECT_EQ(
            failure.message(), "Package declaration does not parse: line 2: expected \";\", found the end of the text");
    }
}

// label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores. message is the part after the fixed prefix that the test adds.
struct ErrorCase {
    const char* label;
    const char* text;
    const char* message;
};

class PackageErrorTest : public testing::TestWithParam<ErrorCase> { };

TEST_P(PackageErrorTest, NamesTheLineAndWhatWasExpected)
{
    try {
        parse_package(GetParam().text);
        FAIL() << "parsed";
    } catch (const EngineError& failure) {
        EXPECT_EQ(failure.number(), server_error::package_does_not_parse);
        EXPECT_EQ(failure.message(), std::string("Package declaration does not parse: ") + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageErrorTest,
    testing::Values(ErrorCase { "empty", "", "line 1: expected PACKAGE, found the end of the text" },
        ErrorCase { "no_is", "PACKAGE p\nPROCEDURE a;\nEND;", "line 2: expected IS, found \"PROCEDURE\"" },
        ErrorCase { "body_statement", "PACKAGE p IS\n  x NUMBER;\nEND;",
            "line 2: expected PROCEDURE, FUNCTION or END, found \"x\"" },
        ErrorCase { "missing_semicolon", "PACKAGE p IS\nPROCEDURE a\nEND;", "line 3: expected \";\", found \"END\"" },
        ErrorCase { "function_without_return", "PACKAGE p IS\nFUNCTION f(a NUMBER);\nEND;",
            "line 2: expected RETURN, found \";\"" },
        ErrorCase { "argument_without_type", "PACKAGE p IS\nPROCEDURE a(x IN);\nEND;",
            "line 2: expected a type name, found \")\"" },
        ErrorCase { "wrong_end_name", "PACKAGE p IS\nEND q;", "line 2: expected END P, found \"q\"" },
        ErrorCase {
            "unterminated", "PACKAGE p IS\nPROCEDURE a(x NUMBER", "line 2: expected \")\", found the end of the text" },
        ErrorCase { "text_after_end", "PACKAGE p IS END; PACKAGE q IS END;",
            "line 1: expected the end of the text, found \"PACKAGE\"" }),
    [](const testing::TestParamInfo<ErrorCase>& param) { return param.param.label; });

}
}
