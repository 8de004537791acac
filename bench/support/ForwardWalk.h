#pragma once

#include "tarvex/Client.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace vyn::bench {

// A host's forward walk over a dynaset of a number and a text: until EOF, both fields read, then
// MoveNext. Gives the length of every text read.
inline std::size_t walk_forward(const tarvex::client::Dynaset& dynaset)
{
    auto number = dynaset.field_at(0);
    auto text = dynaset.field_at(1);
    std::size_t length = 0;
    while (!dynaset.eof()) {
        benchmark::DoNotOptimize(number.value());
        length += text.value().string().size();
        dynaset.move_next();
    }
    return length;
}

}
