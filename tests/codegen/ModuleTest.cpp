/*
 * Loads the generator as a registered module and drives it purely by member name, checking that it
 * behaves like the class used directly.
 */
#include "Support.h"

#include "vyn/runtime/CreateObject.h"

namespace vyn::codegen::test {
namespace {

// The built module, created by its ProgID from the build tree's registry.
TEST(Module, CreatesTheGeneratorByItsProgIdAndRunsItLateBound)
{
    Registry registry(Registry::default_file());
    auto factory = class_factory(registry, kProgId);
    EXPECT_EQ(factory->type_library().name, "VynCodeGen");
    EXPECT_EQ(factory->type_library().coclasses.front().clsid, kClassId);

    auto generator = create_object(kProgId);
    // Run before SetDatabase on purpose: the error number and text must survive the late-bound
    // call.
    expect_error(errc::object_not_set, "SetDatabase", [&] { generator->call("GetHeader", Variant(u"PAYROLL")); });

    auto db = sample_database();
    generator->call("SetDatabase", Variant(Ref<Dispatch>(db)));
    // Both generators read the same database, so any difference in text would come from the module
    // route.
    auto direct = generator_for(db);
    EXPECT_EQ(generator->call("GetCode", Variant(u"PAYROLL"), Variant(u"RAISE_SALARY")),
        Variant(direct->GetCode(u"PAYROLL", u"RAISE_SALARY")));
    expect_error(errc::element_not_found, "NOPE",
        [&] { generator->call("GetClassCode", Variant(u"PAYROLL"), Variant(u"NOPE")); });
}

}
}
