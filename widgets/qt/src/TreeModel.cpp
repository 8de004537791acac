#include "vyn/widgets/qt/TreeModel.h"

#include "vyn/widgets/qt/Pixmap.h"

namespace vyn::widgets::qt {

namespace {

QString to_qstring(StringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The picture as drawn, and drawn anew at twice the size for screens of two pixels a unit.
QIcon icon_of(const ImageList& images, std::int16_t index)
{
    QIcon icon(pixmap_of(images.image(index), 1));
    icon.addPixmap(pixmap_of(images.image_at_scale(index, 2), 2));
    return icon;
}

}

TreeModel::TreeModel(TreeView& tree, QObject* parent)
    : QAbstractItemModel(parent)
    , m_tree(tree)
{
    for (std::int16_t row = 0; row < tree.nodes().top_level_count(); ++row)
        m_root.children.push_back(mirror(*tree.nodes().top_level(row), m_root));
    renumber(m_root, 0);
    // Registered only after the existing nodes are copied, so no notification can meet a
    // half-built mirror.
    m_tree.add_observer(*this);
}

TreeModel::~TreeModel()
{
    m_tree.remove_observer(*this);
}

Node* TreeModel::node(const QModelIndex& index) const
{
    // An index of another model is turned away because its internal pointer would not be an Item.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return item(index)->node.get();
}

QModelIndex TreeModel::index_of(const Node& node) const
{
    auto* found = item_of(&node);
    return found ? index_of(*found) : QModelIndex();
}

QIcon TreeModel::icon(StringView image_key) const
{
    auto index = m_images.index_of(image_key);
    if (index == 0)
        return {};
    // Each icon is made when first shown: a tree shows few of the images at a time.
    m_icons.resize(static_cast<std::size_t>(m_images.count()));
    auto& icon = m_icons[static_cast<std::size_t>(index - 1)];
    if (icon.isNull())
        icon = icon_of(m_images, index);
    return icon;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex() checks the row against rowCount() and the column against columnCount(), which
    // keeps the child lookup below in range.
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column, item(parent)->children[static_cast<std::size_t>(row)].get());
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // A top-level item has m_root as its parent, and index_of() turns that into the invalid index
    // Qt expects for the top.
    auto* up = item(child)->parent;
    return up ? index_of(*up) : QModelIndex();
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only the first column has children.
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(item(parent)->children.size());
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    const Node* shown = node(index);
    if (!shown)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return to_qstring(shown->text());
    case Qt::DecorationRole:
        return icon(shown->image_key());
    case ImageKeyRole:
        return to_qstring(shown->image_key());
    case TagRole: {
        auto tag = shown->tag();
        return tag.is_empty() ? QVariant() : QVariant(to_qstring(tag.string()));
    }
    default:
        return {};
    }
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    // The view asks this for every row it lays out: checkIndex() would walk up to the parent for
    // each one, although the model hands out only valid indexes of its own.
    if (!node(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Runs when the tree already holds the new nodes but the model does not. With first_row 2 and
// count 3 it announces rows 2 to 4. An insertion below a node without an Item is ignored; if that
// node is announced later, mirror() picks up its children then.
void TreeModel::nodes_inserted(Node* parent, std::int16_t first_row, std::int16_t count)
{
    auto* into = parent ? item_of(parent) : &m_root;
    if (!into || count <= 0)
        return;
    auto first = static_cast<std::size_t>(first_row);
    beginInsertRows(index_of(*into), first_row, first_row + count - 1);
    std::vector<std::unique_ptr<Item>> fresh;
    fresh.reserve(static_cast<std::size_t>(count));
    for (std::int16_t i = 0; i < count; ++i) {
        auto row = static_cast<std::int16_t>(first_row + i);
        fresh.push_back(mirror(parent ? *parent->child_at(row) : *m_tree.nodes().top_level(row), *into));
    }
    into->children.insert(into->children.begin() + static_cast<std::ptrdiff_t>(first),
        std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    // The new items still have row 0 and the siblings behind them their old rows. Views ask for
    // indexes as soon as endInsertRows() runs, so the rows must be right before it.
    renumber(*into, first);
    endInsertRows();
}

// Opens the removal that node_removed() closes, while the item is still in place as Qt requires. A
// node without an Item is skipped in both, which keeps the begin and end calls paired.
void TreeModel::node_about_to_be_removed(Node& node)
{
    auto* going = item_of(&node);
    if (!going)
        return;
    auto parent = going->parent == &m_root ? QModelIndex() : index_of(*going->parent);
    beginRemoveRows(parent, going->row, going->row);
}

void TreeModel::node_removed(Node* parent, std::int16_t row, Node& node)
{
    auto* from = parent ? item_of(parent) : &m_root;
    auto* going = item_of(&node);
    if (!from || !going)
        return;
    auto slot = static_cast<std::size_t>(row);
    // Must come before the erase, which destroys the item and the subtree that forget() walks.
    forget(*going);
    from->children.erase(from->children.begin() + static_cast<std::ptrdiff_t>(slot));
    renumber(*from, slot);
    endRemoveRows();
}

void TreeModel::nodes_cleared()
{
    // The map holds raw pointers into the child lists, so both are emptied inside one reset. The
    // insertion counter is left alone, since callers compare two readings of it.
    beginResetModel();
    m_root.children.clear();
    m_items.clear();
    endResetModel();
}

void TreeModel::node_changed(Node& node, NodeAttribute attribute)
{
    auto index = index_of(node);
    if (!index.isValid())
        return;
    switch (attribute) {
    case NodeAttribute::Text:
        emit dataChanged(index, index, { Qt::DisplayRole });
        break;
    case NodeAttribute::Image:
        emit dataChanged(index, index, { Qt::DecorationRole, ImageKeyRole });
        break;
    case NodeAttribute::Tag:
        emit dataChanged(index, index, { TagRole });
        break;
    }
}

TreeModel::Item* TreeModel::item(const QModelIndex& index) const
{
    // The invalid index stands for the hidden root, so callers can treat the top level like any
    // other parent.
    if (!index.isValid())
        return const_cast<Item*>(&m_root);
    return static_cast<Item*>(index.internalPointer());
}

TreeModel::Item* TreeModel::item_of(const Node* node) const
{
    auto found = m_items.find(node);
    return found == m_items.end() ? nullptr : found->second;
}

QModelIndex TreeModel::index_of(const Item& item) const
{
    if (&item == &m_root)
        return {};
    return createIndex(item.row, 0, const_cast<Item*>(&item));
}

// Copies a node and its whole subtree, registering and counting the nodes on the way down. The
// caller stores the result in the parent's child list and renumbers it. Items live on the heap, so
// the pointers in m_items and in the children stay valid when a child list grows or shifts.
std::unique_ptr<TreeModel::Item> TreeModel::mirror(Node& node, Item& parent)
{
    auto mirrored = std::make_unique<Item>();
    mirrored->node = Ref<Node>(&node);
    mirrored->parent = &parent;
    m_items[&node] = mirrored.get();
    ++m_inserted_nodes;
    auto children = node.children();
    mirrored->children.reserve(static_cast<std::size_t>(children));
    for (std::int16_t row = 0; row < children; ++row)
        mirrored->children.push_back(mirror(*node.child_at(row), *mirrored));
    renumber(*mirrored, 0);
    return mirrored;
}

void TreeModel::forget(const Item& item)
{
    m_items.erase(item.node.get());
    for (const auto& child : item.children)
        forget(*child);
}

// Rows before the given position are unaffected by a change there. After row 1 of four is removed,
// the items that had rows 2 and 3 become 1 and 2.
void TreeModel::renumber(Item& parent, std::size_t from)
{
    for (auto i = from; i < parent.children.size(); ++i)
        parent.children[i]->row = static_cast<int>(i);
}

}
