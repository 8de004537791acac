#pragma once

#include "control/VynTreeView.h"

#include <algorithm>

namespace vyn::vyntree {

// The last position a scan visits: m_NodeCount, the count of the nodes the control added, but
// no further than the tree's last node, so that a count that ran past the tree ends quietly there.
// The tree does not change while an output method runs.
inline int scan_bound(std::int16_t node_count, const widgets::Nodes& nodes)
{
    return std::min<int>(node_count, nodes.count());
}

// The node scan shared by every output method: positions 1 to scan_bound(). `visit` returns false
// to end the scan early.
template<class Visit>
void VynTreeView::scan(Visit visit)
{
    const auto& nodes = TreeView1.nodes();
    // A wider counter: a 16-bit one would wrap after a bound of 32767 instead of ending.
    const int bound = scan_bound(m_NodeCount, nodes);
    for (int index = 1; index <= bound; ++index) {
        if (!visit(*nodes.item(static_cast<std::int16_t>(index))))
            return;
    }
}

}
