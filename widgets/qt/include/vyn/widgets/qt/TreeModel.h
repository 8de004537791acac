#pragma once

#include "vyn/widgets/ImageList.h"
#include "vyn/widgets/TreeView.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vyn::widgets::qt {

// A one-column item model mirroring the nodes of a TreeView as its notifications announce them:
// one insertion a notification (a batch of the widget is one insertion), removals row by row, a
// reset when the tree is cleared, dataChanged for attribute changes. Nodes the widget has not
// announced yet are not part of the model. The tree must outlive the model.
class TreeModel final : public QAbstractItemModel, private TreeViewObserver {
    Q_OBJECT

public:
    enum Role {
        ImageKeyRole = Qt::UserRole,
        TagRole,
    };

    explicit TreeModel(TreeView& tree, QObject* parent = nullptr);
    ~TreeModel() override;

    TreeView& tree() const noexcept { return m_tree; }
    // The node behind an index of this model, or nullptr for an invalid one.
    Node* node(const QModelIndex& index) const;
    // The index of a mirrored node; invalid for a node the model does not show.
    QModelIndex index_of(const Node& node) const;
    // How many nodes insertions have brought so far, subtrees counted in.
    std::int64_t inserted_nodes() const noexcept { return m_inserted_nodes; }
    // The icon of an image key; a null icon for a key the image list lacks.
    QIcon icon(StringView image_key) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Item {
        Ref<Node> node;
        Item* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Item>> children;
    };

    void nodes_inserted(Node* parent, std::int16_t first_row, std::int16_t count) override;
    void node_about_to_be_removed(Node& node) override;
    void node_removed(Node* parent, std::int16_t row, Node& node) override;
    void nodes_cleared() override;
    void node_changed(Node& node, NodeAttribute attribute) override;

    Item* item(const QModelIndex& index) const;
    Item* item_of(const Node* node) const;
    QModelIndex index_of(const Item& item) const;
    std::unique_ptr<Item> mirror(Node& node, Item& parent);
    void forget(const Item& item);
    static void renumber(Item& parent, std::size_t from);

    TreeView& m_tree;
    ImageList m_images;
    // Built on first use: pixmaps need a running GUI application.
    mutable std::vector<QIcon> m_icons;
    Item m_root;
    std::unordered_map<const Node*, Item*> m_items;
    std::int64_t m_inserted_nodes = 0;
};

}
