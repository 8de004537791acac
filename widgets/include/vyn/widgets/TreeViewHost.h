#pragma once

#include "vyn/runtime/Guid.h"

namespace vyn::widgets {

class TreeView;

// Offered by a control that draws a tree view widget: through it a host or a view shows the
// tree and plays the user on it. Queried from the control object with interface_cast.
class TreeViewHost {
public:
    static constexpr Guid iid = Guid::literal("{8f2b6d14-3e9a-4c70-b1d5-6a0e4f7c2b98}");

    virtual TreeView& tree_view() = 0;

protected:
    ~TreeViewHost() = default;
};

}
