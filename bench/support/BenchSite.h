#pragma once

#include "vyn/framework/Control.h"
#include "vyn/framework/Font.h"

#include <cstdio>
#include <cstdlib>

namespace vyn::bench {

// The container side of a control under measurement, reduced to what the control asks of it. A
// message box means the measured path failed: the benchmark stops there.
class BenchSite final : public ControlSite {
public:
    Ref<Dispatch> ambient_font() override { return m_font; }
    void property_changed(std::string_view) override { }
    void raise_event(DispId, std::span<Variant>) noexcept override { }
    void message_box(StringView text) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", to_utf8(text).c_str());
        std::abort();
    }
    Extent extent() const override { return { 4800, 3600 }; }

private:
    Ref<Dispatch> m_font = make_font();
};

}
