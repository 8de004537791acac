// Any bytes as a package declaration: the parser either returns a package or raises the
// backend's error, nothing else.
#include "tarvex/engine/EngineError.h"
#include "tarvex/engine/Package.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        tarvex::engine::parse_package(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const tarvex::engine::EngineError&) {
    }
    return 0;
}
