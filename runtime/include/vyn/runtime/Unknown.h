#pragma once

#include "vyn/runtime/Guid.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vyn {

inline constexpr Guid kUnknownIid = Guid::literal("{00000000-0000-0000-c000-000000000046}");

// Base of every reference-counted object. The count starts at one: a new object is adopted by
// the Ref that creates it (make<T>). Interfaces are reached with query_interface, which hands
// out a pointer into the object that stays valid as long as a Ref to the object is held.
class Unknown {
public:
    Unknown(const Unknown&) = delete;
    Unknown& operator=(const Unknown&) = delete;

    void add_ref() noexcept { ++m_ref_count; }
    void release() noexcept
    {
        if (--m_ref_count == 0)
            delete this;
    }
    std::uint32_t ref_count() const noexcept { return m_ref_count; }

    // A pointer to the interface with this id, or nullptr when the object has none.
    virtual void* query_interface(const Guid& iid) noexcept;

    // Objects of the runtime alive in this process (the unload check of modules reads it).
    static std::size_t live_objects() noexcept;

protected:
    Unknown() noexcept;
    virtual ~Unknown();

private:
    std::uint32_t m_ref_count = 1;
};

// An owning reference to a reference-counted object.
template<class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept { }
    // Takes a new reference.
    explicit Ref(T* object) noexcept
        : m_object(object)
    {
        if (m_object)
            m_object->add_ref();
    }
    // Takes over a reference the caller already owns (a new object's first one).
    static Ref adopt(T* object) noexcept
    {
        Ref ref;
        ref.m_object = object;
        return ref;
    }

    Ref(const Ref& other) noexcept
        : Ref(other.m_object)
    {
    }
    Ref(Ref&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    template<class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
    noexcept
        : Ref(static_cast<T*>(other.get()))
    {
    }
    template<class U>
    requires std::is_convertible_v<U*, T*> Ref(Ref<U>&& other)
    noexcept
        : m_object(other.leak())
    {
    }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref()
    {
        if (m_object)
            m_object->release();
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    // Gives up ownership without releasing.
    T* leak() noexcept { return std::exchange(m_object, nullptr); }

    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.m_object == b.m_object; }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.m_object == nullptr; }

private:
    T* m_object = nullptr;
};

template<class T, class... Args>
Ref<T> make(Args&&... args)
{
    return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

// The interface I of an object, or nullptr; I names its id as I::iid. The pointer lives as long
// as the object.
template<class I>
I* interface_cast(Unknown* object) noexcept
{
    return object ? static_cast<I*>(object->query_interface(I::iid)) : nullptr;
}

}
