#include "vyn/host/MemberCache.h"

#include "vyn/framework/Font.h"

#include "vyn/test/Errors.h"

#include <gtest/gtest.h>

using namespace vyn;

namespace {

const InterfaceInfo& sample_interface()
{
    using T = ValueType;
    static const InterfaceInfo info("ISample", Guid::literal("{0b7a3c21-5e4d-4f6a-8b9c-0d1e2f3a4b5c}"), 0,
        {
            { "Plain", 1, InvokeKind::PropertyGet, T::Int32 },
            { "Plain", 1, InvokeKind::PropertyPut, T::Void, { { "value", T::Int32 } } },
            { "Fields", 2, InvokeKind::PropertyGet, T::Variant, { { "Index", T::Variant, false, true } } },
            { "Item", 3, InvokeKind::PropertyGet, T::Variant, { { "Index", T::Int32 } } },
            { "Run", 4, InvokeKind::Method, T::Void },
            { "Bind", 5, InvokeKind::PropertyGet, T::Variant, {}, true },
            { "Font", 6, InvokeKind::PropertyGet, T::Object },
            { "Font", 6, InvokeKind::PropertyPut, T::Void, { { "value", T::Object } } },
            { "Font", 6, InvokeKind::PropertyPutRef, T::Void, { { "value", T::Object } } },
        });
    return info;
}

struct UseCase {
    const char* name;
    DispId id;
    std::optional<InvokeKind> call;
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
    EXPECT_EQ(&cache.use(*make_font(), "BOLD"), &first);
    EXPECT_EQ(vyn::test::error_of([&] { cache.use(*font, "Boldness"); }), errc::member_not_found);
}

}
