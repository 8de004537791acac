/*
 * Handles a click on a node by switching its image key between the selected and unselected form
 * and keeping parents and children in step. Selecting a table or package passes down to its
 * children, while a click on a column or procedure passes up to its parent. m_LastTarget remembers
 * the table or package last acted on, so that it can be unselected when another one takes over.
 */
#include "control/VynTreeView.h"
#include "tree/NodeKeys.h"

namespace vyn::vyntree {

namespace {

// Switches in either direction and tells whether the key was among the pairs; other keys stay as
// they are, so callers use the result to recognise the kind of node.
template<std::size_t N>
bool swap_key(Node& node, const std::array<KeyPair, N>& pairs)
{
    auto other = swapped(node.image_key(), pairs);
    if (other)
        node.set_image(String(*other));
    return other.has_value();
}

template<std::size_t N>
void set_form(Node& node, const std::array<KeyPair, N>& pairs, bool selected)
{
    if (auto key = form_of(node.image_key(), pairs, selected))
        node.set_image(String(*key));
}

bool has_child_with_key(Node& parent, StringView part)
{
    for (auto child = parent.child(); child; child = child->next()) {
        if (contains(child->image_key(), part))
            return true;
    }
    return false;
}

// Walks the children from the first along the sibling links and gives each key among `pairs`
// its selected or unselected form.
template<std::size_t N>
void give_children_form(Node& parent, const std::array<KeyPair, N>& pairs, bool selected)
{
    for (auto child = parent.child(); child; child = child->next())
        set_form(*child, pairs, selected);
}

// After `child` was swapped: its parent takes the selected form when the child is selected,
// and the unselected form once none of its children is.
template<std::size_t N>
void bring_parent_in_line(Node& child, StringView selected_part, const std::array<KeyPair, N>& parent_pairs)
{
    auto parent = parent_of(child);
    // With two selected columns, unselecting one leaves the table selected because the other still
    // is; unselecting the second clears the table too.
    if (contains(child.image_key(), selected_part))
        set_form(*parent, parent_pairs, true);
    else if (!has_child_with_key(*parent, selected_part))
        set_form(*parent, parent_pairs, false);
}

}

// A remembered target counts only while it is still a real node of the tree.
bool VynTreeView::is_previous_target(const Ref<Node>& previous, const Ref<Node>& target) const
{
    return target && previous && previous->in_tree() && previous->text() != kPlaceholderText
        && previous->text() != target->text();
}

void VynTreeView::node_click(Node& node)
{
    try {
        auto tag = tag_of(node);
        if (tag == u"Root" || (tag == u"User" && !m_StoredProcedure))
            return;
        Ref<Node> target;
        if (m_StoredProcedure) {
            bool stop = false;
            stored_procedure_step(node, target, stop);
            if (stop)
                return;
        }
        if (node.children() > 0 && is_table_tag(tag)) {
            // The order matters: expand may load the columns only now, and they arrive with
            // unselected keys, so the selection is passed down after loading.
            swap_key(node, kTableKeys);
            expand(node);
            PropagateTableSelection(node);
            target = Ref<Node>(&node);
        } else if (contains(tag, kColumnKind)) {
            swap_key(node, kColumnKeys);
            // Must follow the swap, because the table's new form is worked out from the column's
            // new key.
            UpdateTableFromColumn(node);
            target = parent_of(node);
        }
        // Only one table may stay selected in this mode, so the previous one is cleared when the
        // click lands on a different table.
        if (m_MasterTableSelection && is_previous_target(m_LastTarget, target)) {
            set_form(*m_LastTarget, kTableKeys, false);
            if (!m_StoredProcedure)
                PropagateTableSelection(*m_LastTarget);
        }
        // A click that hit no target keeps the remembered one in these two modes; otherwise it is
        // forgotten.
        bool keep_previous = !target && (m_MasterTableSelection || m_StoredProcedure);
        if (!keep_previous)
            m_LastTarget = target;
    } catch (const std::exception& error) {
        report(error);
    }
}

void VynTreeView::PropagateTableSelection(Node& table)
{
    // The table's own key must already be in its new form: any key other than the two unselected
    // ones counts as selected.
    bool selected = table.image_key() != u"Table" && table.image_key() != u"rTable";
    give_children_form(table, kColumnKeys, selected);
}

void VynTreeView::UpdateTableFromColumn(Node& column)
{
    bring_parent_in_line(column, kSelectedColumn, kTableKeys);
}

void VynTreeView::stored_procedure_step(Node& node, Ref<Node>& target, bool& stop)
{
    // Argument nodes cannot be selected, so the click ends here.
    if (node.image_key() == kColumnKind) {
        stop = true;
        return;
    }
    if (swap_key(node, kPackageKeys)) {
        expand(node);
        PropagatePackageSelection(node);
        target = Ref<Node>(&node);
    }
    if (swap_key(node, kProcedureKeys)) {
        UpdatePackageFromProcedure(node);
        // The target is the procedure's package, so clicking several procedures of one package
        // does not clear the earlier ones.
        target = parent_of(node);
    }
    if (is_previous_target(m_LastTarget, target) && m_LastTarget->image_key() == kSelectedPackage) {
        // The key is changed first because PropagatePackageSelection reads it to decide the form
        // for the procedures.
        m_LastTarget->set_image(u"Package");
        PropagatePackageSelection(*m_LastTarget);
    }
    if (target || !m_LastTarget)
        m_LastTarget = target;
}

void VynTreeView::PropagatePackageSelection(Node& package)
{
    give_children_form(package, kProcedureKeys, package.image_key() != u"Package");
}

void VynTreeView::UpdatePackageFromProcedure(Node& procedure)
{
    bring_parent_in_line(procedure, kSelectedProcedure, kPackageKeys);
}

}
