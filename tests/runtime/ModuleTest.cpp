/*
 * Checks that a control living in a shared module can be found through the registry and created,
 * both by ProgID with create_object and by calling the module's exported functions through dlopen
 * and dlsym. Tests that need a registry of their own keep it in the fixture's temporary folder, so
 * the build tree's registry is only read. The last test reads a bitmap resource out of the module
 * and checks its header fields.
 */
#include "vyn/framework/Control.h"
#include "vyn/runtime/CreateObject.h"

#include "vyn/test/Errors.h"
#include "vyn/test/TemporaryFolder.h"
#include <dlfcn.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace vyn {
namespace {

using test::error_of;

// The build registers the control's module into the build tree's registry (VYN_REGISTRY).
constexpr std::string_view kControl = "VynTreeControl.VynTreeView";

class ModuleTest : public testing::Test {
protected:
    std::filesystem::path control_module() const
    {
        // The result is dereferenced unchecked, so the control must already be registered in the
        // default registry file.
        return Registry(Registry::default_file()).find_progid(kControl)->module;
    }

    // Must stay declared before m_scratch, which is a reference initialised from it.
    test::TemporaryFolder m_folder;
    const std::filesystem::path& m_scratch = m_folder.path();
};

TEST_F(ModuleTest, CreatesARegisteredClassByItsProgId)
{
    auto control = create_object(kControl);
    ASSERT_TRUE(control);
    EXPECT_NE(interface_cast<Control>(control.get()), nullptr);
    EXPECT_EQ(control->interface_info().name(), "_VynTreeView");
    auto factory = class_factory(Registry(Registry::default_file()), kControl);
    EXPECT_EQ(factory->type_library().name, "VynTreeControl");
    EXPECT_TRUE(factory->type_library().coclasses.front().control);
}

TEST_F(ModuleTest, UnknownProgIdsAndMissingModulesCannotBeCreated)
{
    EXPECT_EQ(error_of([] { create_object("No.Such.Class"); }), errc::cannot_create_object);
    // A copy of the real record with only the module path changed, so the failure can come from
    // nothing but the missing file.
    auto record = *Registry(Registry::default_file()).find_progid(kControl);
    record.module = m_scratch / "missing.so";
    Registry elsewhere(m_scratch / "registry");
    elsewhere.add(std::span(&record, 1));
    EXPECT_EQ(error_of([&] { create_object(elsewhere, kControl); }), errc::cannot_create_object);
}

TEST_F(ModuleTest, ExportsRegisterUnregisterAndHandOutFactories)
{
    // RTLD_NOW resolves the module's symbols here, so an unresolved one fails the load instead of
    // a later call.
    void* module = ::dlopen(control_module().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto do_register = reinterpret_cast<DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    auto do_unregister = reinterpret_cast<DllUnregisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    auto get_class_object = reinterpret_cast<DllGetClassObjectFn>(::dlsym(module, "DllGetClassObject"));
    auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
    ASSERT_TRUE(do_register && do_unregister && get_class_object && can_unload);

    auto file = m_scratch / "own-registry";
    const char* previous = std::getenv("VYN_REGISTRY");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    std::string saved = previous ? previous : "";
    ::setenv("VYN_REGISTRY", file.c_str(), 1);
    EXPECT_EQ(do_register(), hresult::ok);
    // Read before unregistering, since the clsid is still needed for the factory calls after the
    // entry is gone.
    auto record = Registry(file).find_progid(kControl);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->control);
    EXPECT_EQ(record->module, std::filesystem::absolute(control_module()));
    EXPECT_EQ(do_unregister(), hresult::ok);
    EXPECT_FALSE(Registry(file).find_progid(kControl));
    ::setenv("VYN_REGISTRY", saved.c_str(), 1);

    void* factory = nullptr;
    Guid unknown_class = Guid::literal("{00000000-1111-2222-3333-444444444444}");
    // Three outcomes in turn: an unknown class, a known class asked for an interface its factory
    // lacks, and the pair that works.
    EXPECT_EQ(get_class_object(&unknown_class, &ClassFactory::iid, &factory), hresult::class_not_available);
    EXPECT_EQ(get_class_object(&record->clsid, &Control::iid, &factory), hresult::no_interface);
    EXPECT_EQ(get_class_object(&record->clsid, &ClassFactory::iid, &factory), hresult::ok);
    // Takes over the reference that get_class_object handed out, so it is released once, when
    // adopted goes out of scope.
    auto adopted = Ref<ClassFactory>::adopt(static_cast<ClassFactory*>(factory));
    {
        // The inner scope keeps an instance alive while the module is asked, so it has to answer
        // false_.
        auto instance = adopted->create_instance();
        EXPECT_EQ(can_unload(), hresult::false_);
    }
}

TEST_F(ModuleTest, TheControlModuleCarriesItsToolboxBitmap)
{
    void* module = ::dlopen(control_module().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    using ResourceFn = bool (*)(std::int32_t, const std::uint8_t**, std::size_t*);
    auto resource = reinterpret_cast<ResourceFn>(::dlsym(module, "VynModuleResource"));
    ASSERT_NE(resource, nullptr);
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(resource(30000, &data, &size));
    // The reads below go no further than offset 28, so this check keeps them inside the data.
    ASSERT_GT(size, 54u);
    // Puts four bytes together with the lowest first: 10 00 00 00 in hex gives 16.
    auto little
        = [&](std::size_t at) { return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24; };
    EXPECT_EQ(data[0], 'B');
    EXPECT_EQ(little(18), 16); // width
    EXPECT_EQ(little(22), 15); // height
    EXPECT_EQ(data[28], 4); // bits a pixel: 16 colours
    EXPECT_FALSE(resource(30001, &data, &size));
}

}
}
