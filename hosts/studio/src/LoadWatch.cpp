#include "vyn/studio/LoadWatch.h"

namespace vyn::studio {

LoadWatch::LoadWatch(std::function<void()> started, std::function<void(Clock::duration)> show)
    : m_started(std::move(started))
    , m_show(std::move(show))
{
}

void LoadWatch::called()
{
    if (!m_show)
        return;
    auto now = m_now();
    if (!m_start) {
        m_start = now;
        m_shown.reset();
        m_started();
        return;
    }
    if (now - *m_start < kShowAfter || (m_shown && now - *m_shown < kShowEvery))
        return;
    m_shown = now;
    m_show(now - *m_start);
}

void LoadWatch::stop() noexcept
{
    m_started = nullptr;
    m_show = nullptr;
}

namespace {

class WatchedObject final : public Dispatch {
public:
    WatchedObject(Ref<Dispatch> inner, std::shared_ptr<LoadWatch> watch)
        : m_inner(std::move(inner))
        , m_watch(std::move(watch))
    {
    }

    const InterfaceInfo& interface_info() const override { return m_inner->interface_info(); }

    Variant invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        m_watch->called();
        // An object of ours handed back goes to the server as the server's own.
        for (auto& arg : args)
            if (auto* ours = arg.is_object() ? dynamic_cast<WatchedObject*>(arg.to_object().get()) : nullptr)
                arg = Variant(ours->m_inner);
        auto result = m_inner->invoke(id, kind, args);
        if (!result.is_object() || !result.to_object())
            return result;
        return Variant(watched(result.to_object(), m_watch));
    }

    // The interfaces the server's object answers with its dispatch interface (its database
    // interface among them) are answered with this one; others are not handed out, for calls on
    // them would pass by the watch.
    void* query_interface(const Guid& requested) noexcept override
    {
        if (auto* own = Dispatch::query_interface(requested))
            return own;
        auto* inner = m_inner->query_interface(requested);
        return inner == static_cast<void*>(m_inner.get()) ? static_cast<Dispatch*>(this) : nullptr;
    }

private:
    Ref<Dispatch> m_inner;
    std::shared_ptr<LoadWatch> m_watch;
};

}

Ref<Dispatch> watched(Ref<Dispatch> object, std::shared_ptr<LoadWatch> watch)
{
    if (!object)
        return object;
    return Ref<Dispatch>(make<WatchedObject>(std::move(object), std::move(watch)));
}

}
