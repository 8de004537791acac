#pragma once

// A database object's answers as text, for comparing them in tests.

#include "tarvex/Client.h"
#include "vyn/runtime/Dispatch.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvex::odbc::test {

// Every row of a query as text, "|" after each value, one line a row.
inline std::string rows_of(
    const vyn::Ref<vyn::Dispatch>& database, std::u16string_view sql, const std::vector<vyn::Variant>& binds = {})
{
    std::vector<vyn::Variant> args { vyn::Variant(vyn::String(sql)), vyn::Variant(std::int32_t { 0 }) };
    args.insert(args.end(), binds.begin(), binds.end());
    client::Dynaset rows(database->invoke(database->id_of("CreateDynaset"), vyn::InvokeKind::Method, args).to_object());
    std::string text;
    for (auto count = rows.record_count(); count > 0; --count, rows.move_next()) {
        for (std::int32_t column = 0; column < rows.field_count(); ++column)
            text += vyn::to_utf8(rows.field_at(column).value().to_string()) + "|";
        text += "\n";
    }
    return text;
}

// ExecuteSQL's answer: the changed rows' count, or a CALL's values, one "|" after each.
inline std::string executed(
    const vyn::Ref<vyn::Dispatch>& database, std::u16string_view sql, const std::vector<vyn::Variant>& binds = {})
{
    std::vector<vyn::Variant> args { vyn::Variant(vyn::String(sql)) };
    args.insert(args.end(), binds.begin(), binds.end());
    auto answer = database->invoke(database->id_of("ExecuteSQL"), vyn::InvokeKind::Method, args);
    if (!answer.is_object())
        return vyn::to_utf8(answer.to_string());
    auto list = answer.to_object();
    std::string text;
    auto count = list->get("Count").to_int32();
    for (std::int32_t i = 0; i < count; ++i) {
        std::vector<vyn::Variant> position { vyn::Variant(i) };
        auto value = list->invoke(list->id_of("Item"), vyn::InvokeKind::Method, position);
        text += (value.is_null() ? std::string("NULL") : vyn::to_utf8(value.to_string())) + "|";
    }
    return text;
}

}
