#pragma once

#include "TopLevelNode.h"

#include "control/VynTreeView.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace vyn::bench {

// A fresh session of the control: the root and the user nodes, none of them open. A session that
// fails to connect stops the benchmark.
inline void reconnect(vyntree::VynTreeView& browser)
{
    if (!browser.ConnectToTarvex().is_empty())
        std::abort();
}

// Opening table `table` of user `user` in `browser`, each time on a fresh session whose making and
// whose expansion of the user are not timed.
inline void open_table(benchmark::State& state, vyntree::VynTreeView& browser, StringView user, StringView table)
{
    auto& tree = browser.tree_view();
    for (auto _ : state) {
        state.PauseTiming();
        reconnect(browser);
        tree.user_expand(top_level_node(tree, user));
        auto& opened = child_node(top_level_node(tree, user), table);
        state.ResumeTiming();
        tree.user_expand(opened);
    }
}

}
