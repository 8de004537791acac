// Fuzzes the form reader: any input either reads or raises FormSyntaxError, and whatever reads
// is written back as text that reads to the same form again.
#include "vyn/framework/FormFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<vyn::FormControl> form;
    try {
        form = vyn::parse_form(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const vyn::FormSyntaxError&) {
        return 0;
    }
    std::string written;
    try {
        written = vyn::format_form(form);
    } catch (const vyn::Error& error) {
        // Escapes may lengthen a line the reader took past what the writer allows.
        if (error.description().find("a line would be longer") == std::string::npos)
            std::abort();
        return 0;
    }
    if (vyn::format_form(vyn::parse_form(written)) != written)
        std::abort();
    return 0;
}
