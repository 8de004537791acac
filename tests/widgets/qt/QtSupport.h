#pragma once

#include "vyn/widgets/TreeView.h"
#include "vyn/widgets/TreeViewEvents.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace vyn::widgets::qt::test {

// Collects what QAbstractItemModelTester reports (it warns in the "qt.modeltest" category).
class ModelTesterLog {
public:
    ModelTesterLog();
    ~ModelTesterLog();
    ModelTesterLog(const ModelTesterLog&) = delete;
    ModelTesterLog& operator=(const ModelTesterLog&) = delete;

    const QStringList& messages() const noexcept;
};

// The events a TreeView raised, in order; on_expand runs inside Expand, as the control's loader does.
class EventLog final : public TreeViewEvents {
public:
    struct Raised {
        std::string event;
        Ref<Node> node;
        std::int16_t button = 0;
        std::int16_t shift = 0;
        float x = 0;
        float y = 0;
    };

    std::vector<Raised> raised;
    std::function<void(Node&)> on_expand;

    std::size_t count(std::string_view event) const;

    void expand(Node& node) override;
    void node_click(Node& node) override;
    void mouse_up(std::int16_t& button, std::int16_t& shift, float& x, float& y) override;
};

// Adds a child with a text, an image key and, optionally, the placeholder child "DUMNOD".
Ref<Node> add_child(Node& parent, std::u16string_view text, std::u16string_view image, bool placeholder = false);

}
