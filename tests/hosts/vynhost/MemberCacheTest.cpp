/*
 * Checks how a member name is resolved to an id and a way of calling it. The parameterised test
 * runs MemberCache::use_of on a hand-made interface whose members differ in kind and parameters.
 * The last test goes through a cache with real fonts to check that entries are shared and that
 * unknown names raise an error.
 */
#include "vyn/host/MemberCache.h"

#include "vyn/framework/Font.h"

#include "vyn/test/Errors.h"

#include <gtest/gtest.h>

using namespace vyn;

namespace {

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// A property that can also be written has one entry per kind, all under the same name and id.
const InterfaceInfo& sample_interface()
{
    using T = ValueType;
    static const InterfaceInfo info("ISample", Guid::literal("{0b7a3c21-5e4d-4f6a-8b9c-0d1e2f3a4b5c}"), 0,
        {
            { .name = "Plain", .id = 1, .kind = InvokeKind::PropertyGet, .result = T::Int32 },
            { .name = "Plain",
                .id = 1,
                .kind = InvokeKind::PropertyPut,
                .result = T::Void,
                .params = { { .name = "value", .type = T::Int32 } } },
            { .name = "Fields",
                .id = 2,
                .kind = InvokeKind::PropertyGet,
                .result = T::Variant,
                .params = { { .name = "Index", .type = T::Variant, .optional = true } } },
            { .name = "Item",
                .id = 3,
                .kind = InvokeKind::PropertyGet,
                .result = T::Variant,
                .params = { { .name = "Index", .type = T::Int32 } } },
            { .name = "Run", .id = 4, .kind = InvokeKind::Method, .result = T::Void },
            { .name = "Bind", .id = 5, .kind = InvokeKind::PropertyGet, .result = T::Variant, .varargs = true },
            { .name = "Font", .id = 6, .kind = InvokeKind::PropertyGet, .result = T::Object },
            { .name = "Font",
                .id = 6,
                .kind = InvokeKind::PropertyPut,
                .result = T::Void,
                .params = { { .name = "value", .type = T::Object } } },
            { .name = "Font",
                .id = 6,
                .kind = InvokeKind::PropertyPutRef,
                .result = T::Void,
                .params = { { .name = "value", .type = T::Object } } },
        });
    return info;
}

struct UseCase {
    const char* name;
    DispId id;
    // Set for methods and for properties that can take arguments; empty for one that is simply
    // read or written, such as Plain. An optional parameter or varargs is enough, as Fields and
    // Bind show.
    std::optional<InvokeKind> call;
    // Expected to be true where the interface has a PropertyPutRef entry for the name, which here
    // is Font.
    bool put_by_reference;
};

class MemberUseOf : public testing::TestWithParam<UseCase> { };

TEST_P(MemberUseOf, TellsHowAScriptReachesAMember)
{
    auto use = host::MemberCache::use_of(sample_interface(), GetParam().name);
    EXPECT_EQ(use.id, GetParam().id);
    EXPECT_EQ(use.call, GetParam().call);
    EXPECT_EQ(use.put_by_reference, GetParam().put_by_reference);
}

// The names fields and RUN differ in case from their declarations and must still match.
INSTANTIATE_TEST_SUITE_P(Members, MemberUseOf,
    testing::Values(UseCase { "Plain", 1, {}, false }, UseCase { "fields", 2, InvokeKind::PropertyGet, false },
        UseCase { "Item", 3, InvokeKind::PropertyGet, false }, UseCase { "RUN", 4, InvokeKind::Method, false },
        UseCase { "Bind", 5, InvokeKind::PropertyGet, false }, UseCase { "Font", 6, {}, true }));

TEST(MemberCache, CachesPerInterfaceAndRaisesForUnknownNames)
{
    host::MemberCache cache;
    auto font = make_font();
    const auto& first = cache.use(*font, "Bold");
    EXPECT_EQ(first.id, font->id_of("Bold"));
    // Equal addresses show that a second font and another spelling reach the same cached entry,
    // and that the first reference outlives a later lookup.
    EXPECT_EQ(&cache.use(*make_font(), "BOLD"), &first);
    EXPECT_EQ(vyn::test::error_of([&] { cache.use(*font, "Boldness"); }), errc::member_not_found);
}

}
