/*
 * Turns the selected tables and columns into SQL text. Each public method gathers the selection
 * once and passes it to the list builders, which end every item with a comma and a space and then
 * cut the last pair off.
 */
#include "control/VynTreeView.h"

namespace vyn::vyntree {

namespace {

// Drops the separator after the last item.
String without_final_separator(String text)
{
    if (!text.empty())
        text.resize(text.size() >= 2 ? text.size() - 2 : 0);
    return text;
}

}

String VynTreeView::select_list(const Selection& selection) const
{
    bool single_table = count_of(selection) == 1;
    String list;
    for (const auto& [owner, table, column] : selection.columns) {
        // Columns X and Y of a single table T give "X, Y". Otherwise X becomes "A.T.X A_T_X",
        // where the alias keeps equal column names of different tables apart.
        if (single_table) {
            list.append(column->text());
        } else {
            list.append(owner->text()).append(u".").append(table->text()).append(u".").append(column->text());
            list.append(u" ")
                .append(owner->text())
                .append(u"_")
                .append(table->text())
                .append(u"_")
                .append(column->text());
        }
        list.append(u", ");
    }
    return without_final_separator(std::move(list));
}

String VynTreeView::from_list(const Selection& selection)
{
    String list;
    for (const auto& [owner, table] : selection.tables)
        list.append(owner->text()).append(u".").append(table->text()).append(u", ");
    return without_final_separator(std::move(list));
}

String VynTreeView::GetSelectStatement()
{
    return select_list(gather_selection());
}

String VynTreeView::GetFromStatement()
{
    return from_list(gather_selection());
}

String VynTreeView::GetSQLStatement()
{
    auto selection = gather_selection();
    auto columns = select_list(selection);
    // Without a selected column there is no statement, even when tables are selected.
    if (columns.empty())
        return {};
    return u"SELECT " + columns + u" FROM " + from_list(selection);
}

}
