// No block the server frees during a login still holds the password. This program replaces the
// global operator delete: while a scan is armed, every freed block is searched for the password.
#include "Session.h"
#include "TestDatabase.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

namespace {

// The two views own nothing: they point into the test parameter's strings, which outlive the scan.
// armed and found are atomic because operator delete can run on any thread.
struct Scan {
    std::atomic<bool> armed { false };
    std::atomic<int> found { 0 };
    std::string_view utf8;
    std::u16string_view utf16;
};

Scan g_scan;

// An empty needle would match at the start of every non-empty block, so a length of 0 counts as
// not found.
bool holds(const char* block, std::size_t size, const void* needle, std::size_t length) noexcept
{
    const auto* bytes = static_cast<const char*>(needle);
    return length > 0 && std::search(block, block + size, bytes, bytes + length) != block + size;
}

void scan_freed(void* pointer) noexcept
{
    if (!pointer || !g_scan.armed.load())
        return;
    const auto* block = static_cast<const char*>(pointer);
    // The usable size can exceed the size requested, so the search also covers the slack at the
    // end of the block. It has to be asked before the block goes back to malloc.
    auto size = malloc_usable_size(pointer);
    // The UTF-16 form is compared as raw bytes, so its length doubles: the 28 characters of the
    // first case make 56 bytes. A match may start at any offset, as in the middle of a connect
    // string.
    if (holds(block, size, g_scan.utf8.data(), g_scan.utf8.size())
        || holds(block, size, g_scan.utf16.data(), g_scan.utf16.size() * sizeof(char16_t)))
        ++g_scan.found;
}

}

// The replacements pair malloc with free themselves; GCC sees only operator new paired with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}
// The other five forms of delete forward to this one, so each freed block is scanned exactly once,
// while its contents are still there. The sized forms drop their size, since the scan asks malloc
// for it.
void operator delete(void* pointer) noexcept
{
    scan_freed(pointer);
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    ::operator delete(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    ::operator delete(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    ::operator delete(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    ::operator delete(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    ::operator delete(pointer);
}

namespace tarvex::server {
namespace {

// utf8 and utf16 spell the same password. valid decides whether the user is stored with it or with
// another one, so the refused login still carries the text searched for.
struct PasswordCase {
    const char* label;
    std::string utf8;
    std::u16string utf16;
    bool valid;
};

class PasswordMemoryTest : public testing::TestWithParam<PasswordCase> {
protected:
    void SetUp() override
    {
        db.add_user("halvo", GetParam().valid ? GetParam().utf8 : "something else");
        std::ofstream(db.dir() / "aliases") << "tvxd = db\n";
    }

    test::TestDatabase db;
    // Declared after db, whose folder it names. The variable is set before SetUp writes the file,
    // which is early enough because the file is needed only at the login.
    test::ScopedEnv aliases { "TVX_ALIASES", (db.dir() / "aliases").c_str() };
};

TEST_P(PasswordMemoryTest, NoFreedBlockHoldsItAfterTheLogin)
{
    // The arguments, the member id and the result variable are set up before the scan is armed and
    // outlive it. The caller's own copies of the password are therefore not freed while blocks are
    // being searched.
    auto session = vyn::make<Session>();
    std::array<vyn::Variant, 3> arguments { vyn::Variant(vyn::String(u"TVXD")),
        vyn::Variant(u"HALVO/" + GetParam().utf16), vyn::Variant(std::int32_t { 0 }) };
    auto open = session->id_of("OpenDatabase");
    g_scan.utf8 = GetParam().utf8;
    g_scan.utf16 = GetParam().utf16;
    g_scan.found = 0;
    vyn::Variant database;
    g_scan.armed = true;
    try {
        database = session->invoke(open, vyn::InvokeKind::Method, arguments);
    } catch (const vyn::Error&) {
    }
    // Disarmed before the checks, so that GoogleTest's own allocations are not searched. A refused
    // login's error is destroyed earlier, at the end of the handler, and so falls within the scan.
    g_scan.armed = false;
    EXPECT_EQ(g_scan.found.load(), 0);
    // Without this check, a login that failed before it touched the password would pass with
    // nothing found.
    EXPECT_EQ(database.is_object(), GetParam().valid);
}

// The UTF-8 literal is split after \x9f because a hex escape takes in every hex digit that
// follows, and the next letter is an e.
INSTANTIATE_TEST_SUITE_P(Logins, PasswordMemoryTest,
    testing::Values(PasswordCase { "accepted", "correct horse battery staple", u"correct horse battery staple", true },
        PasswordCase { "refused", "correct horse battery staple", u"correct horse battery staple", false },
        PasswordCase { "not_ascii",
            "gr\xc3\xbc\xc3\x9f"
            "e aus K\xc3\xb6ln, \xe2\x82\xac und \xf0\x9f\x94\x91",
            u"grüße aus Köln, € und 🔑", true }),
    [](const testing::TestParamInfo<PasswordCase>& param) { return param.param.label; });

}
}
