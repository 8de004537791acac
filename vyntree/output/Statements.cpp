#include "control/VynTreeView.h"
#include "output/StatementNames.h"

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

String VynTreeView::select_list(const Selection& selection, StatementNames& names) const
{
    bool single_table = count_of(selection) == 1;
    String list;
    for (const auto& [owner, table, column] : selection.columns) {
        if (single_table) {
            list.append(names.name(column->text()));
        } else {
            names.append_qualified_column(list, owner->text(), table->text(), column->text());
        }
        list.append(u", ");
    }
    return without_final_separator(std::move(list));
}

String VynTreeView::from_list(const Selection& selection, StatementNames& names)
{
    String list;
    for (const auto& [owner, table] : selection.tables)
        list.append(names.name(owner->text())).append(u".").append(names.name(table->text())).append(u", ");
    return without_final_separator(std::move(list));
}

String VynTreeView::GetSelectStatement()
{
    StatementNames names(m_QuotedNames, m_Database);
    return select_list(gather_selection(), names);
}

String VynTreeView::GetFromStatement()
{
    StatementNames names(m_QuotedNames, m_Database);
    return from_list(gather_selection(), names);
}

String VynTreeView::GetSQLStatement()
{
    auto selection = gather_selection();
    StatementNames names(m_QuotedNames, m_Database);
    auto columns = select_list(selection, names);
    if (columns.empty())
        return {};
    return u"SELECT " + columns + u" FROM " + from_list(selection, names);
}

}
