#include "control/VynTreeView.h"
#include "tree/NodeKeys.h"

namespace vyn::vyntree {

namespace {

// Gives a key of `kind` the other form; false when the node's key is no key of that kind.
bool toggle_tick(Node& node, NodeKind kind)
{
    auto key = NodeKey::parse(node.image_key());
    if (key.kind != kind)
        return false;
    node.set_image(String(key.with_tick(!key.ticked).text()));
    return true;
}

// Gives a key of `kind` its ticked or unticked form; any other key stays.
void set_tick(Node& node, NodeKind kind, bool ticked)
{
    auto key = NodeKey::parse(node.image_key());
    if (key.kind == kind && key.ticked != ticked)
        node.set_image(String(key.with_tick(ticked).text()));
}

bool has_child_with_key(Node& parent, bool (*test)(StringView key))
{
    for (auto child = parent.child(); child; child = child->next()) {
        if (test(child->image_key()))
            return true;
    }
    return false;
}

// Walks the children from the first along the sibling links and gives each key of `kind` its
// ticked or unticked form.
void give_children_tick(Node& parent, NodeKind kind, bool ticked)
{
    for (auto child = parent.child(); child; child = child->next())
        set_tick(*child, kind, ticked);
}

// After `child` was toggled: its parent, of `parent_kind`, is ticked when the child is, and
// unticked once none of its children is.
void bring_parent_in_line(Node& child, bool (*is_ticked)(StringView key), NodeKind parent_kind)
{
    auto parent = parent_of(child);
    if (is_ticked(child.image_key()))
        set_tick(*parent, parent_kind, true);
    else if (!has_child_with_key(*parent, is_ticked))
        set_tick(*parent, parent_kind, false);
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
        auto kind = NodeKey::parse(tag).kind;
        if (kind == NodeKind::Root || (kind == NodeKind::User && !m_StoredProcedure))
            return;
        Ref<Node> target;
        if (m_StoredProcedure) {
            bool stop = false;
            stored_procedure_step(node, target, stop);
            if (stop)
                return;
        }
        if (node.children() > 0 && is_table_tag(tag)) {
            toggle_tick(node, NodeKind::Table);
            expand(node);
            PropagateTableSelection(node);
            target = Ref<Node>(&node);
        } else if (is_column_tag(tag)) {
            toggle_tick(node, NodeKind::Column);
            UpdateTableFromColumn(node);
            target = parent_of(node);
        }
        if (m_MasterTableSelection && is_previous_target(m_LastTarget, target)) {
            set_tick(*m_LastTarget, NodeKind::Table, false);
            if (!m_StoredProcedure)
                PropagateTableSelection(*m_LastTarget);
        }
        bool keep_previous = !target && (m_MasterTableSelection || m_StoredProcedure);
        if (!keep_previous)
            m_LastTarget = target;
    } catch (const std::exception& error) {
        report(error);
    }
}

void VynTreeView::PropagateTableSelection(Node& table)
{
    auto key = NodeKey::parse(table.image_key());
    // Any key but an unticked table's ticks the columns.
    give_children_tick(table, NodeKind::Column, key.kind != NodeKind::Table || key.ticked);
}

void VynTreeView::UpdateTableFromColumn(Node& column)
{
    bring_parent_in_line(column, is_ticked_column_key, NodeKind::Table);
}

void VynTreeView::stored_procedure_step(Node& node, Ref<Node>& target, bool& stop)
{
    if (node.image_key() == kArgumentKey) {
        stop = true;
        return;
    }
    if (toggle_tick(node, NodeKind::Package)) {
        expand(node);
        PropagatePackageSelection(node);
        target = Ref<Node>(&node);
    }
    if (toggle_tick(node, NodeKind::Procedure)) {
        UpdatePackageFromProcedure(node);
        target = parent_of(node);
    }
    if (is_previous_target(m_LastTarget, target) && m_LastTarget->image_key() == kTickedPackageKey) {
        set_tick(*m_LastTarget, NodeKind::Package, false);
        PropagatePackageSelection(*m_LastTarget);
    }
    if (target || !m_LastTarget)
        m_LastTarget = target;
}

void VynTreeView::PropagatePackageSelection(Node& package)
{
    // Any key but an unticked package's ticks the procedures.
    give_children_tick(package, NodeKind::Procedure, package.image_key() != NodeKey { NodeKind::Package }.text());
}

void VynTreeView::UpdatePackageFromProcedure(Node& procedure)
{
    bring_parent_in_line(procedure, is_ticked_procedure_key, NodeKind::Package);
}

}
