#include "vyn/runtime/Dispatch.h"

#include "vyn/test/Errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace vyn {
namespace {

using test::error_of;

// A small class with one member of every shape that dispatch has to handle.
class Sample final : public DispatchObject<Sample> {
public:
    static const DispatchTable<Sample>& dispatch_table()
    {
        using T = ValueType;
        // Built once, on first use, so its address stays valid for the type library test. Count is
        // listed twice under id 1, and the invoke kind tells the get from the put.
        static const DispatchTable<Sample> table("Sample", Guid::literal("{11111111-2222-3333-4444-555555555555}"), 0,
            {
                { { .name = "Count", .id = 1, .kind = InvokeKind::PropertyGet, .result = T::Int16 },
                    [](Sample& s, const Arguments&) { return Variant(s.count); } },
                { { .name = "Count",
                      .id = 1,
                      .kind = InvokeKind::PropertyPut,
                      .result = T::Void,
                      .params = { { .name = "value", .type = T::Int16 } } },
                    [](Sample& s, const Arguments& a) {
                        s.count = a.int16(0);
                        return Variant();
                    } },
                { { .name = "Join",
                      .id = 2,
                      .kind = InvokeKind::Method,
                      .result = T::Text,
                      .params = { { .name = "first", .type = T::Text }, { .name = "second", .type = T::Text } } },
                    [](Sample&, const Arguments& a) { return Variant(a.string(0) + a.string(1)); } },
                { { .name = "Sum",
                      .id = 3,
                      .kind = InvokeKind::Method,
                      .result = T::Int32,
                      .params = { { .name = "first", .type = T::Int32 } },
                      .varargs = true },
                    [](Sample&, const Arguments& a) {
                        std::int32_t sum = a.int32(0);
                        // Just the first argument has a declared type, so the extras are converted
                        // here one by one. Arguments 1, 2.0 and the text 3 take the sum from 1 to
                        // 3 to 6.
                        for (auto& extra : a.from(1))
                            sum += extra.to_int32();
                        return Variant(sum);
                    } },
                { { .name = "Twice",
                      .id = 4,
                      .kind = InvokeKind::Method,
                      .result = T::Void,
                      .params = { { .name = "value", .type = T::Int32, .by_ref = true } } },
                    [](Sample&, const Arguments& a) {
                        // The parameter is by_ref, so this assignment reaches the caller's array:
                        // an Int16 of 21 comes back as an Int32 of 42.
                        a[0] = Variant(a.int32(0) * 2);
                        return Variant();
                    } },
                { { .name = "Item",
                      .id = kDispIdValue,
                      .kind = InvokeKind::PropertyGet,
                      .result = T::Variant,
                      .params = { { .name = "index", .type = T::Variant, .optional = true } } },
                    [](Sample&, const Arguments& a) { return a.size() == 0 ? Variant(u"all") : a[0]; } },
            });
        return table;
    }

    std::int16_t count = 0;
};

TEST(Dispatch, FindsMembersWithoutRegardToCase)
{
    auto sample = make<Sample>();
    sample->put("count", Variant(std::int32_t { 12 }));
    EXPECT_EQ(sample->count, 12);
    EXPECT_EQ(sample->get("COUNT"), Variant(std::int16_t { 12 }));
    EXPECT_EQ(sample->call("join", Variant(u"a"), Variant(u"b")), Variant(u"ab"));
}

TEST(Dispatch, ChecksArgumentsBeforeTheMemberRuns)
{
    auto sample = make<Sample>();
    EXPECT_EQ(error_of([&] { sample->call("Nope"); }), errc::member_not_found);
    EXPECT_EQ(error_of([&] { sample->call("Join", Variant(u"a")); }), errc::wrong_argument_count);
    EXPECT_EQ(error_of([&] { sample->call("Join", Variant(u"a"), Variant(u"b"), Variant(u"c")); }),
        errc::wrong_argument_count);
    // 40000 is numeric but above the Int16 limit of 32767, hence overflow; text that is no number
    // is a type mismatch instead.
    EXPECT_EQ(error_of([&] { sample->put("Count", Variant(std::int32_t { 40000 })); }), errc::overflow);
    EXPECT_EQ(error_of([&] { sample->put("Count", Variant(u"many")); }), errc::type_mismatch);
    // Neither rejected put may have changed the field.
    EXPECT_EQ(sample->count, 0);
    // Id 1 exists for get and put alone, so the lookup has to match the kind as well as the id.
    EXPECT_EQ(error_of([&] { sample->invoke(1, InvokeKind::PropertyPutRef, {}); }), errc::member_not_found);
}

TEST(Dispatch, TakesExtraArgumentsOfAVarargsMember)
{
    auto sample = make<Sample>();
    EXPECT_EQ(sample->call("Sum", Variant(std::int16_t { 1 })), Variant(std::int32_t { 1 }));
    EXPECT_EQ(
        sample->call("Sum", Variant(std::int16_t { 1 }), Variant(2.0), Variant(u"3")), Variant(std::int32_t { 6 }));
}

TEST(Dispatch, WritesBackByReferenceArguments)
{
    auto sample = make<Sample>();
    std::array args { Variant(std::int16_t { 21 }) };
    sample->invoke(4, InvokeKind::Method, args);
    EXPECT_EQ(args[0], Variant(std::int32_t { 42 }));
}

TEST(Dispatch, MethodCallFindsPropertyGetAndOptionalParameters)
{
    auto sample = make<Sample>();
    // Item is declared as a property get, yet a Method call must reach it. With the optional index
    // left out, a.size() is 0 and the lambda returns its fixed text.
    EXPECT_EQ(sample->invoke(kDispIdValue, InvokeKind::Method, {}), Variant(u"all"));
    std::array args { Variant(std::int32_t { 5 }) };
    EXPECT_EQ(sample->invoke(kDispIdValue, InvokeKind::PropertyGet, args), Variant(std::int32_t { 5 }));
}

// Ids that follow one another and ids far apart find the same members: the asked kind before a
// method or get standing in for it, and of two members of one id and kind the first.
TEST(Dispatch, MembersAreFoundByIdAndKindWhereverTheIdsLie)
{
    using K = InvokeKind;
    auto member = [](DispId id, K kind) { return MemberInfo { .name = "m", .id = id, .kind = kind }; };
    for (DispId far : { 3, 1000000, -2147483647 - 1 }) {
        SCOPED_TRACE(far);
        InterfaceInfo info("ITest", Guid {}, 0,
            { member(1, K::PropertyPut), member(1, K::Method), member(1, K::PropertyGet), member(2, K::PropertyGet),
                member(2, K::PropertyGet), member(far, K::PropertyPutRef), member(0, K::Method) });
        const std::tuple<DispId, K, std::optional<std::size_t>> cases[] = {
            { 1, K::PropertyGet, 2 },
            { 1, K::Method, 1 },
            { 1, K::PropertyPut, 0 },
            { 1, K::PropertyPutRef, std::nullopt },
            { 2, K::Method, 3 },
            { 2, K::PropertyGet, 3 },
            { 2, K::PropertyPut, std::nullopt },
            { far, K::PropertyPutRef, 5 },
            { far, K::PropertyGet, std::nullopt },
            { 0, K::PropertyGet, 6 },
            { -1, K::Method, std::nullopt },
            { 4, K::Method, std::nullopt },
        };
        for (auto [id, kind, expected] : cases)
            EXPECT_EQ(info.find(id, kind), expected) << id << " " << static_cast<int>(kind);
    }
    EXPECT_EQ(InterfaceInfo("IEmpty", Guid {}, 0, {}).find(0, K::Method), std::nullopt);
}

TEST(Dispatch, ObjectsConvertThroughTheirDefaultMember)
{
    auto sample = make<Sample>();
    // The Variant holds just a reference. Turning it into text invokes the member with id
    // kDispIdValue without arguments, which is Item.
    Variant object(Ref<Dispatch>(sample.get()));
    EXPECT_EQ(object.to_string(), u"all");
}

TEST(Dispatch, NothingRaisesObjectNotSet)
{
    EXPECT_EQ(error_of([] { (void)Variant::nothing().to_string(); }), errc::object_not_set);
}

TEST(TypeLibrary, DescribesInterfacesInIdlForm)
{
    // These records hold the address of the table's info, which works because the table is static
    // and outlives them.
    CoClassInfo coclass { .name = "SampleClass",
        .clsid = Guid::literal("{aaaaaaaa-0000-0000-0000-000000000001}"),
        .control = true,
        .default_interface = &Sample::dispatch_table().info() };
    TypeLibraryInfo library { .name = "SampleLib",
        .id = Guid::literal("{aaaaaaaa-0000-0000-0000-000000000002}"),
        .coclasses = { coclass },
        .interfaces = { &Sample::dispatch_table().info() } };
    auto text = describe(library);
    EXPECT_NE(text.find("library SampleLib {"), std::string::npos) << text;
    EXPECT_NE(text.find("lcid(1033)"), std::string::npos);
    // Int16 appears as short and Int32 as long; a varargs member's list ends in an ellipsis.
    EXPECT_NE(text.find("[id(1), propput] void Count([in] short value);"), std::string::npos) << text;
    EXPECT_NE(text.find("[id(3)] long Sum([in] long first, ...);"), std::string::npos) << text;
    EXPECT_NE(text.find("[uuid(aaaaaaaa-0000-0000-0000-000000000001), control]"), std::string::npos) << text;
}

TEST(Guid, ParsesAndFormats)
{
    constexpr auto id = Guid::literal("{0123ABCD-4567-89ab-cdef-0123456789AB}");
    EXPECT_EQ(id.to_string(), "{0123abcd-4567-89ab-cdef-0123456789ab}");
    EXPECT_EQ(Guid::parse(id.to_string()), id);
    // One digit short, a plus sign for the last hyphen, and a G that is no hex digit: a bad text
    // gives an empty result.
    EXPECT_FALSE(Guid::parse("{0123ABCD-4567-89ab-cdef-0123456789A}"));
    EXPECT_FALSE(Guid::parse("{0123ABCD-4567-89ab-cdef+0123456789AB}"));
    EXPECT_FALSE(Guid::parse("{0123ABCD-4567-89ab-cdef-0123456789AG}"));
}

}
}
