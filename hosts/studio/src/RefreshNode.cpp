// The widget's headers first: a member of theirs is named like a Qt macro.
#include "vyn/widgets/Node.h"
#include "vyn/widgets/TreeView.h"

#include "vyn/studio/StudioWindow.h"

#include <QLabel>
#include <QLineEdit>

namespace vyn::studio {

namespace {

using widgets::Node;

Ref<Node> child_named(const Node& parent, const QString& text)
{
    for (auto child = parent.child(); child; child = child->next())
        if (to_qstring(child->text()) == text)
            return child;
    return {};
}

Ref<Node> node_at(const widgets::TreeView& tree, const NodePath& path)
{
    Ref<Node> node;
    const auto& nodes = tree.nodes();
    for (std::int16_t row = 0; row < nodes.top_level_count() && !node && !path.isEmpty(); ++row)
        if (to_qstring(nodes.top_level(row)->text()) == path.front())
            node = nodes.top_level(row);
    for (qsizetype depth = 1; depth < path.size() && node; ++depth)
        node = child_named(*node, path[depth]);
    return node;
}

}

// The control reads a node's children when it first opens it, and counts every node it adds
// until it connects again, up to the tree's limit: children a host took away would still count.
// So the control connects again on the same database and loads afresh, and what was open and
// ticked is played again on the new tree through the control's own events, where the names
// still are.
void StudioWindow::refresh_node(const QPersistentModelIndex& index)
{
    auto* node = index.isValid() ? m_view->tree_model().node(index) : nullptr;
    if (!node || !m_database || !m_connect_member)
        return;
    auto refreshed = path_of(*node);
    auto label = qualified_name(name_of(*node));
    auto state = tree_state(m_view->tree());
    auto user = control().get("UserName").to_string();
    bool connected = false;
    busy([&] { connected = hand_over(m_connect_member, m_database, user); });
    if (!connected) {
        show_disconnected();
        return;
    }
    auto errors = m_errors_shown;
    restore_tree(state);
    m_view->setCurrentIndex(index_at(refreshed));
    m_view->scrollTo(m_view->currentIndex());
    m_counts = count_nodes(m_view->tree());
    if (m_errors_shown == errors)
        m_status->setText(QStringLiteral("Refreshed %1: %2").arg(label, describe_change({}, m_counts)));
}

QModelIndex StudioWindow::index_at(const NodePath& path) const
{
    auto node = node_at(m_view->tree(), path);
    return node ? m_view->tree_model().index_of(*node) : QModelIndex();
}

void StudioWindow::restore_tree(const TreeState& state)
{
    for (const auto& path : state.expanded)
        if (auto index = index_at(path); index.isValid())
            m_view->open(index);
    for (const auto& table : state.ticked)
        tick_again(table);
    filter_tree(m_filter->text());
}

// A table ticked in part opens for its columns to be clicked, and closes again if it was closed.
void StudioWindow::tick_again(const TreeState::Table& table)
{
    QPersistentModelIndex index(index_at(table.path));
    auto* node = index.isValid() ? m_view->tree_model().node(index) : nullptr;
    if (!node)
        return;
    if (table.whole) {
        tick_all_columns(index, true);
        return;
    }
    bool was_open = node->expanded();
    m_view->open(index);
    for (const auto& column : table.columns)
        if (auto found = child_named(*node, column))
            m_view->click(m_view->tree_model().index_of(*found));
    if (!was_open)
        m_view->close(index);
}

}
