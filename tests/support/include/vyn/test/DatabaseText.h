#pragma once

// A database object's answers as text, for comparing them in the backends' tests.

#include "tarvex/Client.h"
#include "vyn/runtime/Dispatch.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::test {

// Every row of a query with values for :1, :2, ...: one line a row, each of its first `columns`
// values (all of them by default) followed by "|".
inline std::vector<std::string> row_lines(const Ref<Dispatch>& database, std::u16string_view sql,
    const std::vector<Variant>& binds = {}, std::int32_t columns = std::numeric_limits<std::int32_t>::max())
{
    std::vector<Variant> args { Variant(String(sql)), Variant(std::int32_t { 0 }) };
    args.insert(args.end(), binds.begin(), binds.end());
    tarvex::client::Dynaset rows(
        database->invoke(database->id_of("CreateDynaset"), InvokeKind::Method, args).to_object());
    std::vector<std::string> lines;
    for (auto count = rows.record_count(); count > 0; --count, rows.move_next()) {
        std::string line;
        for (std::int32_t column = 0; column < std::min(columns, rows.field_count()); ++column)
            line += to_utf8(rows.field_at(column).value().to_string()) + "|";
        lines.push_back(std::move(line));
    }
    return lines;
}

// Every row of a query as one text, each line of row_lines ended by "\n".
inline std::string rows_of(
    const Ref<Dispatch>& database, std::u16string_view sql, const std::vector<Variant>& binds = {})
{
    std::string text;
    for (const auto& line : row_lines(database, sql, binds))
        text += line + "\n";
    return text;
}

// ExecuteSQL's answer: the changed rows' count, or a CALL's values, "|" after each (NULL as "NULL").
inline std::string executed(
    const Ref<Dispatch>& database, std::u16string_view sql, const std::vector<Variant>& binds = {})
{
    std::vector<Variant> args { Variant(String(sql)) };
    args.insert(args.end(), binds.begin(), binds.end());
    auto answer = database->invoke(database->id_of("ExecuteSQL"), InvokeKind::Method, args);
    if (!answer.is_object())
        return to_utf8(answer.to_string());
    auto list = answer.to_object();
    std::string text;
    auto count = list->get("Count").to_int32();
    for (std::int32_t i = 0; i < count; ++i) {
        std::vector<Variant> position { Variant(i) };
        auto value = list->invoke(list->id_of("Item"), InvokeKind::Method, position);
        text += (value.is_null() ? std::string("NULL") : to_utf8(value.to_string())) + "|";
    }
    return text;
}

}
