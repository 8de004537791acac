// Any bytes as a package declaration: the parser either returns a package or raises the
// backend's error, nothing else. Where the whole parse succeeds, the listing gives the same
// subprograms, each read as the parse read it; a listing of any other text reads or refuses each
// subprogram with the backend's error.
#include "tarvex/engine/EngineError.h"
#include "tarvex/engine/Package.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using tarvex::engine::EngineError;

std::optional<tarvex::engine::ParsedPackage> parsed(const std::string& text)
{
    try {
        return tarvex::engine::parse_package(text);
    } catch (const EngineError&) {
        return std::nullopt;
    }
}

void check_listing(const std::string& text, const std::optional<tarvex::engine::ParsedPackage>& whole)
{
    auto listed = tarvex::engine::list_package(text);
    for (std::size_t i = 0; i < listed.subprograms.size(); ++i) {
        std::optional<tarvex::engine::SubprogramDeclaration> read;
        try {
            read = listed.subprogram(i);
        } catch (const EngineError&) {
        }
        if (!whole)
            continue;
        const auto& expected = whole->subprograms.at(i);
        if (!read || *read != expected || listed.subprograms[i].name != expected.name
            || listed.subprograms[i].kind != expected.kind)
            std::abort();
    }
    if (whole && (listed.subprograms.size() != whole->subprograms.size() || listed.name != whole->name))
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    auto whole = parsed(text);
    try {
        check_listing(text, whole);
    } catch (const EngineError&) {
        if (whole)
            std::abort();
    }
    return 0;
}
