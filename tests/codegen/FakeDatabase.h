#pragma once

#include "vyn/runtime/Dispatch.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vyn::codegen::test {

// An object with the members the generator reads from descriptions, lists, entries and fields:
// the properties it was given and a default member.
class FakeObject final : public DispatchObject<FakeObject> {
public:
    static const DispatchTable<FakeObject>& dispatch_table();

    std::map<std::string, Variant, std::less<>> properties;
    std::function<Variant(const Arguments&)> default_member;

    Variant property(std::string_view name) const;
};

struct FakeArgument {
    String name;
    String mode;
    std::int32_t type_code = 0;
};

struct FakeSubprogram {
    String name;
    std::vector<FakeArgument> arguments;
};

struct FakePackage {
    String owner;
    std::vector<String> source;
    std::vector<FakeSubprogram> subprograms;
    std::int32_t type = 16;
};

// A database object that describes the packages it was given, answers the generator's queries
// on all_source from them, and records every call.
class FakeDatabase final : public DispatchObject<FakeDatabase> {
public:
    static const DispatchTable<FakeDatabase>& dispatch_table();

    std::map<String, FakePackage> packages;
    // What ExecuteSQL returns at a position instead of the value bound there (OUT values).
    std::map<std::int32_t, Variant> call_results;
    // One line per call: the member, its statement and its values.
    std::vector<std::string> log;

    Variant Describe(const String& name);
    Variant CreateDynaset(const Arguments& args);
    Variant ExecuteSQL(const Arguments& args);

private:
    void record(std::string_view member, const Arguments& args);
};

// A readable text of a value, for the call log: 'text', numbers, Empty, Null.
std::string text_of(const Variant& value);

}
