#pragma once

#include "vyn/widgets/TreeView.h"
#include "vyn/widgets/qt/TreeModel.h"

#include <QPersistentModelIndex>
#include <QTreeView>

#include <chrono>
#include <vector>

namespace vyn::widgets::qt {

// A QTreeView showing a TreeView and playing the user's actions on it: opening a node raises
// Expand before its children show, a click (or Space on the current node) raises NodeClick, every
// released mouse button raises MouseUp in twips from the view's top left corner. Border style and
// size follow the widget's. While Expand or NodeClick runs, a wait cursor shows and user input
// waits. The tree must outlive the view.
class TreeViewWidget final : public QTreeView, private TreeViewObserver {
    Q_OBJECT

public:
    explicit TreeViewWidget(TreeView& tree, QWidget* parent = nullptr);
    ~TreeViewWidget() override;

    TreeView& tree() const noexcept { return m_tree; }
    TreeModel& tree_model() const noexcept { return *m_model; }
    // Twips a pixel at the screen's logical dpi (15 at 96 dpi).
    double twips_per_pixel() const;

    // The user's actions on a node's row, as mouse and keyboard reach them.
    void open(const QModelIndex& index);
    void close(const QModelIndex& index);
    void click(const QModelIndex& index);

    // What the view says while the tree is empty ("" for nothing).
    void set_placeholder_text(const QString& text);
    const QString& placeholder_text() const noexcept { return m_placeholder; }

signals:
    // After an Expand or NodeClick ran: how long it took and how many nodes it added.
    void load_finished(std::chrono::nanoseconds elapsed, qint64 nodes_added);
    // An action the widget refused (a node no longer in the tree, say).
    void action_failed(const QString& message);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void expanded_changed(Node& node) override;
    void selected_changed(Node* selected) override;
    void border_style_changed(std::int32_t style) override;
    void size_changed(float width, float height) override;

    template<class Action>
    void run_event(Action action);
    template<class Action>
    void guarded(Action action);
    bool on_branch_arrow(const QModelIndex& index, QPoint position) const;
    void toggle(const QModelIndex& index);
    // The row the keyboard moved to becomes the widget's highlighted node (no tick, no event).
    void highlight_current();
    void show_expanded(Node& node);
    void show_expanded_below(const QModelIndex& parent, int start, int end);
    void raise_mouse_up(const QMouseEvent& event);

    TreeView& m_tree;
    // The view's child: deleted after the view itself, so the view never holds a deleted model.
    TreeModel* m_model;
    QPersistentModelIndex m_pressed;
    // While an event runs, expansion changes wait here and are shown when it returns.
    bool m_in_event = false;
    std::vector<Ref<Node>> m_expansions;
    QString m_placeholder;
};

}
