#pragma once

#include "FakeDatabase.h"

#include "vyn/codegen/SPCodeGenerator.h"

#include <gtest/gtest.h>

namespace vyn::codegen::test {

// Modes and type codes as the server reports them.
inline const String kIn = u"in";
inline const String kOut = u"out";
inline const String kInOut = u"in/out";
enum TypeCode : std::int32_t {
    Varchar2 = 1,
    Number = 2,
    Integer = 3,
    Float = 4,
    StringType = 5,
    Varchar = 9,
    Real = 21,
    Unsigned = 68,
    RowId = 104,
    Varray = 247,
};

// A database with the packages the tests generate code for:
// HALVO.PAYROLL: RAISE_SALARY (every mode), LIST_STAFF (no arguments), FIND (overloaded),
// ALL_TYPES (every type code and an unknown one);
// HALVO.ODD: "odd name" with arguments whose names are no identifiers;
// Q of owner HAL"VO: a procedure whose name holds a backslash, a newline and a non-ASCII letter.
inline Ref<FakeDatabase> sample_database()
{
    auto db = make<FakeDatabase>();
    db->packages[u"PAYROLL"] = FakePackage {
        u"HALVO",
        { u"PACKAGE PAYROLL IS", u"  PROCEDURE RAISE_SALARY(EMP_ID IN NUMBER, PCT IN FLOAT, NEW_SALARY OUT NUMBER,",
            u"    NOTE IN OUT VARCHAR2);", u"  PROCEDURE LIST_STAFF;", u"END PAYROLL;" },
        {
            { u"RAISE_SALARY",
                { { u"EMP_ID", kIn, Number }, { u"PCT", kIn, Float }, { u"NEW_SALARY", kOut, Number },
                    { u"NOTE", kInOut, Varchar2 } } },
            { u"LIST_STAFF", {} },
            { u"FIND", { { u"EMP_ID", kIn, Integer }, { u"FOUND", kOut, Integer } } },
            { u"FIND", { { u"NAME", kIn, Varchar2 } } },
            { u"ALL_TYPES",
                { { u"A1", kIn, Varchar2 }, { u"A2", kOut, Number }, { u"A3", kInOut, Integer }, { u"A4", kIn, Float },
                    { u"A5", kOut, StringType }, { u"A9", kInOut, Varchar }, { u"A21", kOut, Real },
                    { u"A68", kInOut, Unsigned }, { u"A104", kOut, RowId }, { u"A247", kInOut, Varray },
                    { u"A0", kOut, 0 } } },
        },
    };
    db->packages[u"ODD"] = FakePackage {
        u"HALVO",
        { u"PACKAGE ODD IS", u"END ODD;" },
        {
            { u"odd name",
                { { u"EMP ID", kIn, Number }, { u"O'NEIL", kIn, Varchar2 }, { u"1ST", kOut, Integer },
                    { u"class", kInOut, Varchar2 }, { u"end", kIn, Number }, { u"EMP_ID", kIn, Number },
                    { u"values", kOut, Number }, { u"GR\u00d6SSE", kIn, Number }, { u"ODD_odd_name", kIn, Number },
                    { u"back\\slash\nnewline", kIn, 0 } } },
        },
    };
    db->packages[u"Q"]
        = FakePackage { u"HAL\"VO", { u"PACKAGE Q IS END;" }, { { u"P\\\n\u00c9", { { u"X", kIn, Number } } } } };
    return db;
}

inline Ref<SPCodeGenerator> generator_for(const Ref<FakeDatabase>& db)
{
    auto generator = make<SPCodeGenerator>();
    generator->SetDatabase(Ref<Dispatch>(db));
    return generator;
}

template<class Call>
void expect_error(std::int32_t number, std::string_view text, Call call)
{
    try {
        call();
        ADD_FAILURE() << "no error raised, expected " << number;
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), number) << error.what();
        EXPECT_NE(error.description().find(text), std::string::npos) << error.description();
    }
}

}
