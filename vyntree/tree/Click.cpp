#include "control/VynTreeView.h"
#include "tree/NodeKeys.h"

namespace vyn::vyntree {

namespace {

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
            swap_key(node, kTableKeys);
            expand(node);
            PropagateTableSelection(node);
            target = Ref<Node>(&node);
        } else if (contains(tag, u"Col")) {
            swap_key(node, kColumnKeys);
            UpdateTableFromColumn(node);
            target = parent_of(node);
        }
        if (m_MasterTableSelection && is_previous_target(m_LastTarget, target)) {
            set_form(*m_LastTarget, kTableKeys, false);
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
    bool selected = table.image_key() != u"Table" && table.image_key() != u"rTable";
    for (auto child = table.child(); child; child = child->next())
        set_form(*child, kColumnKeys, selected);
}

void VynTreeView::UpdateTableFromColumn(Node& column)
{
    auto table = parent_of(column);
    if (contains(column.image_key(), u"SelCol"))
        set_form(*table, kTableKeys, true);
    else if (!has_child_with_key(*table, u"SelCol"))
        set_form(*table, kTableKeys, false);
}

void VynTreeView::stored_procedure_step(Node& node, Ref<Node>& target, bool& stop)
{
    if (node.image_key() == u"Col") {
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
        target = parent_of(node);
    }
    if (is_previous_target(m_LastTarget, target) && m_LastTarget->image_key() == u"SelPackage") {
        m_LastTarget->set_image(u"Package");
        PropagatePackageSelection(*m_LastTarget);
    }
    if (target || !m_LastTarget)
        m_LastTarget = target;
}

void VynTreeView::PropagatePackageSelection(Node& package)
{
    bool selected = package.image_key() != u"Package";
    for (auto child = package.child(); child; child = child->next())
        set_form(*child, kProcedureKeys, selected);
}

void VynTreeView::UpdatePackageFromProcedure(Node& procedure)
{
    auto package = parent_of(procedure);
    if (contains(procedure.image_key(), u"SelProcedure"))
        set_form(*package, kPackageKeys, true);
    else if (!has_child_with_key(*package, u"SelProcedure"))
        set_form(*package, kPackageKeys, false);
}

}
