#include "output/NodeScan.h"
#include "tree/NodeKeys.h"

#include <vector>

namespace vyn::vyntree {

VynTreeView::Selection VynTreeView::gather_selection()
{
    Selection selection;
    scan([&](Node& node) {
        const auto& key = node.image_key();
        if (is_ticked_table_key(key) && node.text() != kPlaceholderText) {
            auto owner = node.parent();
            if (!owner)
                return false;
            selection.tables.push_back({ owner.get(), &node });
        } else if (is_ticked_column_key(key) && node.text() != kPlaceholderText) {
            auto table = node.parent();
            auto owner = table ? table->parent() : nullptr;
            if (!owner)
                return false;
            selection.columns.push_back({ owner.get(), table.get(), &node });
        }
        return true;
    });
    return selection;
}

std::int16_t VynTreeView::CountSelectedTables()
{
    return count_of(gather_selection());
}

std::int16_t VynTreeView::count_of(const Selection& selection) const
{
    // With master table selection on, the answer is 2 whatever is selected, so callers testing for
    // exactly one table always write qualified names.
    if (m_MasterTableSelection)
        return 2;
    return static_cast<std::int16_t>(selection.tables.size());
}

String VynTreeView::GetSelectedColumns(StringView delim)
{
    auto selection = gather_selection();
    bool single_table = count_of(selection) == 1;
    String result;
    for (const auto& [owner, table, column] : selection.columns) {
        // With "." as delimiter, columns X and Y of the only selected table T give "X Y ";
        // otherwise each is qualified, as in "A.T.X A.T.Y ". The final space stays.
        if (!single_table)
            result.append(owner->text()).append(delim).append(table->text()).append(delim);
        result.append(column->text()).append(u" ");
    }
    return result;
}

String VynTreeView::GetSelectedTables(StringView delim)
{
    String result;
    for (const auto& [owner, table] : gather_selection().tables)
        result.append(owner->text()).append(delim).append(table->text()).append(u" ");
    return result;
}

String VynTreeView::GetSelectedTablesColumns(StringView delim)
{
    String result;
    // The parent first and the tag only where the parent leaves the answer open (at the top level
    // and below a selected table): the same nodes pass as when every tag is tested first, with far
    // fewer reads. A table's key is read once for each run of its children.
    const Node* last_table = nullptr;
    bool table_selected = false;
    scan([&](Node& node) {
        auto table = node.parent();
        // A column without a table ends the scan.
        if (!table)
            return !is_column_tag(tag_of(node));
        if (table.get() != last_table) {
            last_table = table.get();
            table_selected = is_ticked_table_key(table->image_key());
        }
        if (!table_selected || !is_column_tag(tag_of(node)) || node.text() == kPlaceholderText)
            return true;
        auto owner = table->parent();
        if (!owner)
            return false;
        result.append(owner->text()).append(delim).append(table->text()).append(delim).append(node.text()).append(u" ");
        return true;
    });
    return result;
}

// The scan runs on after a match, so the last matching node wins; without a match the result is
// empty.
String VynTreeView::last_text_with_key(StringView key)
{
    String result;
    scan([&](Node& node) {
        if (node.image_key() == key && node.text() != kPlaceholderText)
            result = node.text();
        return true;
    });
    return result;
}

String VynTreeView::GetSelectedPackage()
{
    return last_text_with_key(kTickedPackageKey);
}

String VynTreeView::GetSelectedStoredProcedure()
{
    return last_text_with_key(kTickedOtherTableKey);
}

}
