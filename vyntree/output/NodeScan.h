#pragma once

#include "control/VynTreeView.h"

namespace vyn::vyntree {

// The node scan shared by every output method: positions 1 to m_NodeCount, ending quietly at
// the first position the tree does not have or whose node cannot be read. `visit` returns false
// to end the scan early.
template<class Visit>
void VynTreeView::scan(Visit visit)
{
    const std::int16_t bound = m_NodeCount;
    const auto& nodes = TreeView1.nodes();
    // A wider counter: a 16-bit one would wrap after a bound of 32767 instead of ending.
    for (int index = 1; index <= bound && index <= nodes.count(); ++index) {
        if (!visit(*nodes.item(static_cast<std::int16_t>(index))))
            return;
    }
}

}
