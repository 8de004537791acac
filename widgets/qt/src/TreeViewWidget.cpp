#include "vyn/widgets/qt/TreeViewWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <exception>

namespace vyn::widgets::qt {

namespace {

constexpr double kTwipsPerInch = 1440;

// 0 marks a button without a code, for which raise_mouse_up() raises nothing.
std::int16_t button_code(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The codes are bits that add up: Shift with Alt gives 1 + 4 = 5.
std::int16_t shift_code(Qt::KeyboardModifiers modifiers)
{
    std::int16_t shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}

}

TreeViewWidget::TreeViewWidget(TreeView& tree, QWidget* parent)
    : QTreeView(parent)
    , m_tree(tree)
    , m_model(new TreeModel(tree, this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setAnimated(false);
    // Expanding goes through the widget, so that Expand runs before the children show.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setRootIsDecorated(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setIconSize(QSize(ImageList::kWidth, ImageList::kHeight));
    border_style_changed(tree.border_style());
    if (tree.width() > 0 && tree.height() > 0)
        size_changed(tree.width(), tree.height());
    show_expanded_below({}, 0, m_model->rowCount() - 1);
    m_tree.add_observer(*this);
}

TreeViewWidget::~TreeViewWidget()
{
    m_tree.remove_observer(*this);
}

double TreeViewWidget::twips_per_pixel() const
{
    return kTwipsPerInch / logicalDpiX();
}

void TreeViewWidget::open(const QModelIndex& index)
{
    // The Ref keeps the node alive while the handler runs, even if the handler removes it from the
    // tree. show_expanded() then finds no index and does nothing.
    Ref<Node> node(m_model->node(index));
    if (!node)
        return;
    // A node the tree already counts as expanded raises no second Expand; only the view is brought
    // into line.
    if (!node->expanded())
        run_event([&] { m_tree.user_expand(*node); });
    show_expanded(*node);
}

void TreeViewWidget::close(const QModelIndex& index)
{
    Ref<Node> node(m_model->node(index));
    if (!node)
        return;
    // Collapsing does not go through run_event(), so it shows no wait cursor and emits no
    // load_finished().
    guarded([&] { m_tree.user_collapse(*node); });
    show_expanded(*node);
}

void TreeViewWidget::click(const QModelIndex& index)
{
    Ref<Node> node(m_model->node(index));
    if (node)
        run_event([&] { m_tree.user_click(*node); });
}

void TreeViewWidget::mousePressEvent(QMouseEvent* event)
{
    auto position = event->position().toPoint();
    auto index = indexAt(position);
    bool left = event->button() == Qt::LeftButton;
    if (left && on_branch_arrow(index, position)) {
        // With no pressed row remembered, the release that follows raises MouseUp but no
        // NodeClick.
        m_pressed = QPersistentModelIndex();
        toggle(index);
        event->accept();
        return;
    }
    // A persistent index follows its row when others are inserted or removed before the release,
    // and turns invalid if the row itself goes.
    m_pressed = left ? QPersistentModelIndex(index) : QPersistentModelIndex();
    QTreeView::mousePressEvent(event);
}

void TreeViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    auto pressed = std::exchange(m_pressed, QPersistentModelIndex());
    // A click counts only when the button is released over the row it was pressed on. NodeClick
    // runs before MouseUp.
    if (event->button() == Qt::LeftButton && pressed.isValid() && indexAt(event->position().toPoint()) == pressed)
        click(pressed);
    raise_mouse_up(*event);
}

void TreeViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click of the pair has already raised NodeClick; the second one opens or closes.
    m_pressed = QPersistentModelIndex();
    auto index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && m_model->hasChildren(index))
        toggle(index);
    event->accept();
}

void TreeViewWidget::keyPressEvent(QKeyEvent* event)
{
    auto index = currentIndex();
    bool has_children = index.isValid() && m_model->hasChildren(index);
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Plus:
        // Right opens a closed node and, on an open one, moves to its first child; Plus only
        // opens.
        if (has_children && !isExpanded(index))
            open(index);
        else if (has_children && event->key() == Qt::Key_Right)
            setCurrentIndex(m_model->index(0, 0, index));
        highlight_current();
        break;
    case Qt::Key_Left:
    case Qt::Key_Minus:
        // Left closes an open node and otherwise moves to the parent; Minus only closes.
        if (has_children && isExpanded(index))
            close(index);
        else if (index.parent().isValid() && event->key() == Qt::Key_Left)
            setCurrentIndex(index.parent());
        highlight_current();
        break;
    case Qt::Key_Space:
    case Qt::Key_Select:
        // Without a current row the index is invalid, and click() does nothing.
        click(index);
        break;
    case Qt::Key_Asterisk:
        // Opening a whole subtree at once would bypass Expand; the widget has no such action.
        break;
    default:
        QTreeView::keyPressEvent(event);
        highlight_current();
        return;
    }
    event->accept();
}

void TreeViewWidget::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QTreeView::rowsInserted(parent, start, end);
    // New rows start collapsed in QTreeView, but their nodes may already be expanded in the tree.
    show_expanded_below(parent, start, end);
}

void TreeViewWidget::set_placeholder_text(const QString& text)
{
    m_placeholder = text;
    viewport()->update();
}

void TreeViewWidget::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (m_placeholder.isEmpty() || m_model->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(
        viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, m_placeholder);
}

void TreeViewWidget::highlight_current()
{
    if (Ref<Node> node(m_model->node(currentIndex())); node)
        guarded([&] { node->set_selected(true); });
}

void TreeViewWidget::expanded_changed(Node& node)
{
    if (m_in_event)
        m_expansions.emplace_back(&node);
    else
        show_expanded(node);
}

void TreeViewWidget::selected_changed(Node* selected)
{
    auto index = selected ? m_model->index_of(*selected) : QModelIndex();
    if (index.isValid())
        setCurrentIndex(index);
    else
        selectionModel()->clearSelection();
}

void TreeViewWidget::border_style_changed(std::int32_t style)
{
    setFrameShape(style == 0 ? QFrame::NoFrame : QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
}

void TreeViewWidget::size_changed(float width, float height)
{
    auto twips = twips_per_pixel();
    // At 96 dpi a width of 4800 twips becomes 4800 / 15 = 320 pixels.
    resize(qRound(width / twips), qRound(height / twips));
}

// Loads are synchronous: the wait cursor is painted once (user input stays queued), and no
// second event starts while one runs.
template<class Action>
void TreeViewWidget::run_event(Action action)
{
    // An event asked for while another runs is dropped, not queued.
    if (m_in_event)
        return;
    // Set before processEvents(), which can run timers and other code that might ask for an event
    // of its own.
    m_in_event = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto before = m_model->inserted_nodes();
    auto start = std::chrono::steady_clock::now();
    // guarded() catches what the action throws, so the cursor and the flag are put back after a
    // failure too.
    guarded(action);
    auto elapsed = std::chrono::steady_clock::now() - start;
    QApplication::restoreOverrideCursor();
    m_in_event = false;
    // The flag is already off and the list already emptied, so a change arriving during this loop
    // is shown at once.
    for (const auto& node : std::exchange(m_expansions, {}))
        show_expanded(*node);
    // The count is the growth of a running total: 12 before and 40 after gives 28. Nodes removed
    // meanwhile are not subtracted.
    emit load_finished(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed), m_model->inserted_nodes() - before);
}

template<class Action>
void TreeViewWidget::guarded(Action action)
{
    try {
        action();
    } catch (const std::exception& error) {
        emit action_failed(QString::fromUtf8(error.what()));
    } catch (...) {
        emit action_failed(QStringLiteral("unknown error"));
    }
}

bool TreeViewWidget::on_branch_arrow(const QModelIndex& index, QPoint position) const
{
    if (!index.isValid() || !m_model->hasChildren(index))
        return false;
    auto item = visualRect(index);
    // The arrow lies in the indentation strip just left of the item. With the item starting at x
    // 40 and an indentation of 20, x from 20 to 39 hits it.
    return position.x() < item.left() && position.x() >= item.left() - indentation();
}

void TreeViewWidget::toggle(const QModelIndex& index)
{
    if (isExpanded(index))
        close(index);
    else
        open(index);
}

void TreeViewWidget::show_expanded(Node& node)
{
    auto index = m_model->index_of(node);
    if (index.isValid())
        setExpanded(index, node.expanded());
}

// Goes down into collapsed nodes as well, so that an expanded node deeper down shows its children
// as soon as its ancestors open.
void TreeViewWidget::show_expanded_below(const QModelIndex& parent, int start, int end)
{
    for (int row = start; row <= end; ++row) {
        auto index = m_model->index(row, 0, parent);
        auto children = m_model->rowCount(index);
        if (children == 0)
            continue;
        if (m_model->node(index)->expanded())
            setExpanded(index, true);
        show_expanded_below(index, 0, children - 1);
    }
}

void TreeViewWidget::raise_mouse_up(const QMouseEvent& event)
{
    auto button = button_code(event.button());
    if (button == 0)
        return;
    // Events arrive in viewport coordinates; the tree's corner is the frame's.
    auto position = event.position() + QPointF(viewport()->pos());
    auto twips = twips_per_pixel();
    guarded([&] {
        m_tree.user_mouse_up(button, shift_code(event.modifiers()), static_cast<float>(position.x() * twips),
            static_cast<float>(position.y() * twips));
    });
}

}
