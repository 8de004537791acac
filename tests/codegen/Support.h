#pragma once

#include "vyn/codegen/SPCodeGenerator.h"
#include "vyn/test/Errors.h"
#include "vyn/test/FakeDatabase.h"

#include "tarvex/Types.h"

#include <gtest/gtest.h>

namespace vyn::codegen::test {

using vyn::test::expect_error;
using vyn::test::fake::FakeDatabase;
using vyn::test::fake::Package;

// Modes as the server reports them.
inline constexpr const char16_t* kIn = u"in";
inline constexpr const char16_t* kOut = u"out";
inline constexpr const char16_t* kInOut = u"in/out";
namespace type = tarvex::type_code;

// An argument as the server describes it: its name, mode text and type code, and what else the
// server tells of it ("type name", "has default").
inline vyn::test::fake::Argument argument(
    const char16_t* name, const char16_t* mode, std::int32_t type_code, vyn::test::fake::Attributes more = {})
{
    return { Variant(name), Variant(mode), Variant(type_code), std::move(more) };
}

inline vyn::test::fake::Attributes type_name(const char16_t* name, bool has_default = false)
{
    return { { u"type name", Variant(name) }, { u"has default", Variant::boolean(has_default) } };
}

// A function's result as the server describes it: one value of a type, or rows.
inline vyn::test::fake::Attributes value_result(std::int32_t type_code, const char16_t* name)
{
    return { { u"has result", Variant::boolean(true) }, { u"DataType", Variant(type_code) },
        { u"type name", Variant(name) } };
}

inline vyn::test::fake::Attributes rows_result()
{
    return { { u"returns set", Variant::boolean(true) }, { u"has result", Variant::boolean(false) } };
}

// A database with the packages the tests generate code for:
// HALVO.PAYROLL: RAISE_SALARY (every mode), LIST_STAFF (no arguments), FIND (overloaded),
// ALL_TYPES (every type code and an unknown one), the functions STAFF_COUNT (a value) and
// IS_ACTIVE (a Boolean, its argument with a default), BUMP (a default before an OUT argument)
// and STAFF (rows);
// HALVO.ODD: "odd name" with arguments whose names are no identifiers;
// Q of owner HAL"VO: a procedure whose name holds a backslash, a newline and a non-ASCII letter.
inline Ref<FakeDatabase> sample_database()
{
    auto db = make<FakeDatabase>();
    db->set_package(u"PAYROLL",
        Package {
            u"HALVO",
            { u"PACKAGE PAYROLL IS", u"  PROCEDURE RAISE_SALARY(EMP_ID IN NUMBER, PCT IN FLOAT, NEW_SALARY OUT NUMBER,",
                u"    NOTE IN OUT VARCHAR2);", u"  PROCEDURE LIST_STAFF;", u"END PAYROLL;" },
            {
                { u"RAISE_SALARY",
                    { argument(u"EMP_ID", kIn, type::number), argument(u"PCT", kIn, type::float_number),
                        argument(u"NEW_SALARY", kOut, type::number), argument(u"NOTE", kInOut, type::varchar2) } },
                { u"LIST_STAFF", {} },
                { u"FIND",
                    { argument(u"EMP_ID", kIn, type::signed_int, type_name(u"INTEGER")),
                        argument(u"FOUND", kOut, type::signed_int, type_name(u"INTEGER")) } },
                { u"FIND", { argument(u"NAME", kIn, type::varchar2, type_name(u"character varying")) } },
                { u"ALL_TYPES",
                    { argument(u"A1", kIn, type::varchar2), argument(u"A2", kOut, type::number),
                        argument(u"A3", kInOut, type::signed_int), argument(u"A4", kIn, type::float_number),
                        argument(u"A5", kOut, type::string), argument(u"A9", kInOut, type::varchar),
                        argument(u"A21", kOut, type::real), argument(u"A68", kInOut, type::unsigned_int),
                        argument(u"A104", kOut, type::row_id), argument(u"A247", kInOut, type::varray),
                        argument(u"A0", kOut, type::unknown) } },
                { u"STAFF_COUNT", {}, value_result(type::signed_int, u"integer") },
                { u"IS_ACTIVE", { argument(u"FLAG", kIn, type::unknown, type_name(u"boolean", true)) },
                    value_result(type::unknown, u"boolean") },
                { u"BUMP",
                    { argument(u"EMP_ID", kIn, type::number, type_name(u"numeric")),
                        argument(u"PCT", kIn, type::number, type_name(u"numeric", true)),
                        argument(u"NEW", kOut, type::number, type_name(u"numeric")) } },
                { u"STAFF",
                    { argument(u"DEPT", kIn, type::varchar2, type_name(u"character varying", true)),
                        argument(u"NAME", kOut, type::string, type_name(u"text")) },
                    rows_result() },
            },
        });
    db->set_package(u"ODD",
        Package {
            u"HALVO",
            { u"PACKAGE ODD IS", u"END ODD;" },
            {
                { u"odd name",
                    { argument(u"EMP ID", kIn, type::number), argument(u"O'NEIL", kIn, type::varchar2),
                        argument(u"1ST", kOut, type::signed_int), argument(u"class", kInOut, type::varchar2),
                        argument(u"end", kIn, type::number), argument(u"EMP_ID", kIn, type::number),
                        argument(u"values", kOut, type::number), argument(u"GR\u00d6SSE", kIn, type::number),
                        argument(u"ODD_odd_name", kIn, type::number),
                        argument(u"back\\slash\nnewline", kIn, type::unknown) } },
            },
        });
    db->set_package(u"Q",
        Package {
            u"HAL\"VO", { u"PACKAGE Q IS END;" }, { { u"P\\\n\u00c9", { argument(u"X", kIn, type::number) } } } });
    return db;
}

inline Ref<SPCodeGenerator> generator_for(const Ref<FakeDatabase>& db)
{
    auto generator = make<SPCodeGenerator>();
    generator->SetDatabase(Ref<Dispatch>(db));
    return generator;
}

}
