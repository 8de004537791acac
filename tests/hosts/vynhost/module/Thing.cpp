/*
 * Implements an automation object whose members cover the kinds of call a script can make: plain
 * and indexed properties, assignment by value and by reference, variable arguments, by-reference
 * parameters and raised errors. Three small helpers build the member descriptions, and the
 * dispatch table pairs each with a handler that receives the object and the arguments. Some
 * members exist to show how a call arrived, such as LastPut and TypeOf. Fail throws an Error with
 * the number and text the script gave.
 */
#include "TestObjects.h"

#include <fmt/format.h>

namespace vyn::host_test {

namespace {

using T = ValueType;

// The values are given by position, so they must follow the field order of MemberInfo. A getter
// with parameters describes an indexed property.
MemberInfo getter(std::string name, DispId id, T type, std::vector<ParamInfo> params = {})
{
    return { std::move(name), id, InvokeKind::PropertyGet, type, std::move(params) };
}

// The assigned value is the single parameter and there is no result. The kind can be switched to
// PropertyPutRef for assignment by reference.
MemberInfo setter(std::string name, DispId id, T type, InvokeKind kind = InvokeKind::PropertyPut)
{
    return { std::move(name), id, kind, T::Void, { { "value", type } } };
}

MemberInfo member(std::string name, DispId id, T result, std::vector<ParamInfo> params = {}, bool varargs = false)
{
    return { std::move(name), id, InvokeKind::Method, result, std::move(params), varargs };
}

}

const DispatchTable<Thing>& Thing::dispatch_table()
{
    static const DispatchTable<Thing> table("IThing", Guid::literal("{5d0c1e7a-2b43-4f19-9c8e-71a2b3c4d5e6}"), 0,
        {
            { getter("Item", 0, T::Text, { { .name = "Index", .type = T::Int32 } }),
                [](Thing&, const Arguments& a) { return Variant(ascii(fmt::format("item {}", a.int32(0)))); } },
            { getter("Name", 1, T::Text), [](Thing& t, const Arguments&) { return Variant(t.m_name); } },
            { setter("Name", 1, T::Text),
                [](Thing& t, const Arguments& a) {
                    t.m_name = a.string(0);
                    return Variant();
                } },
            { getter("Count", 2, T::Int16), [](Thing& t, const Arguments&) { return Variant(t.m_count); } },
            { setter("Count", 2, T::Int16),
                [](Thing& t, const Arguments& a) {
                    t.m_count = a.int16(0);
                    return Variant();
                } },
            { getter("Child", 3, T::Object), [](Thing& t, const Arguments&) { return Variant(t.m_child); } },
            { setter("Child", 3, T::Object),
                [](Thing& t, const Arguments& a) {
                    // Both assignments to Child store the object in the same way. They differ only
                    // in the word they leave in m_last_put, which lets a script find out through
                    // LastPut which one was used.
                    t.m_child = a.object(0);
                    t.m_last_put = u"put";
                    return Variant();
                } },
            { setter("Child", 3, T::Object, InvokeKind::PropertyPutRef),
                [](Thing& t, const Arguments& a) {
                    t.m_child = a.object(0);
                    t.m_last_put = u"putref";
                    return Variant();
                } },
            { getter("LastPut", 4, T::Text), [](Thing& t, const Arguments&) { return Variant(t.m_last_put); } },
            { getter("Value", 5, T::Variant), [](Thing& t, const Arguments&) { return t.m_value; } },
            { setter("Value", 5, T::Variant),
                [](Thing& t, const Arguments& a) {
                    // Keeps the argument as a variant without converting it to a fixed type, so
                    // reading Value gives back what was assigned.
                    t.m_value = a[0];
                    return Variant();
                } },
            { member("TypeOf", 6, T::Text, { { .name = "Value", .type = T::Variant } }),
                [](Thing&, const Arguments& a) { return Variant(ascii(type_name(a[0].type()))); } },
            { member("Sum", 7, T::Int64, { { .name = "First", .type = T::Int64 } }, true),
                [](Thing&, const Arguments& a) {
                    std::int64_t sum = 0;
                    // The loop starts at 0 and so includes the declared First along with the
                    // variable arguments: Sum(1, 2, 3) gives 6.
                    for (std::size_t i = 0; i < a.size(); ++i)
                        sum += a[i].to_int64();
                    return Variant(sum);
                } },
            { member("Swap", 8, T::Void,
                  { { .name = "A", .type = T::Variant, .by_ref = true },
                      { .name = "B", .type = T::Variant, .by_ref = true } }),
                [](Thing&, const Arguments& a) {
                    // Exchanges the argument variants in place. Both parameters are declared
                    // by_ref and the result is empty, so the arguments themselves carry the
                    // outcome.
                    std::swap(a[0], a[1]);
                    return Variant();
                } },
            { getter("Items", 9, T::Variant, { { .name = "Index", .type = T::Variant, .optional = true } }),
                [](Thing& t, const Arguments& a) {
                    // Without an index the object returns itself, so Items can stand for a
                    // collection; Items(2) gives the text item 2, the same as Item(2).
                    if (a.size() == 0)
                        return Variant(Ref<Dispatch>(&t));
                    return Variant(ascii(fmt::format("item {}", a.int32(0))));
                } },
            { member("Fail", 10, T::Void,
                  { { .name = "Number", .type = T::Int32 }, { .name = "Description", .type = T::Text } }),
                [](Thing&, const Arguments& a) -> Variant { throw Error(a.int32(0), to_utf8(a.string(1))); } },
            { member("Clone", 11, T::Object),
                [](Thing& t, const Arguments&) {
                    // Only the name is copied. The count, child, value and last put of the new
                    // object keep their initial values, unlike Self, which returns the very same
                    // object.
                    auto copy = make<Thing>();
                    copy->m_name = t.m_name;
                    return Variant(Ref<Dispatch>(copy));
                } },
            { getter("Self", 12, T::Object), [](Thing& t, const Arguments&) { return Variant(Ref<Dispatch>(&t)); } },
            { member("Touch", 13, T::Void),
                [](Thing& t, const Arguments&) {
                    // Changes state without taking or returning anything, so the effect of the
                    // call shows only in Count.
                    ++t.m_count;
                    return Variant();
                } },
        });
    return table;
}

}
