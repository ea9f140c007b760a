// The capability and configuration containers, the class factory and the
// driver's capability loader, as linked objects.
#include <zcfg10.h>

#include <gtest/gtest.h>

#include "definition_fixtures.h"
#include "rasterdrc.h"
#include "rasterplcaps.h"
#include "rasterplcf.h"
#include "rasterplcfg.h"

namespace {

using namespace definition_test;

const std::u16string kCapsContext = u"ZT_RASTER_Plotter_Capabilities::ZT_RASTER_Plotter_Capabilities";
const std::u16string kCfgContext = u"ZT_RASTER_Plotter_Configuration::ZT_RASTER_Plotter_Configuration";

struct Row {
    Outcome::Kind kind;
    std::u16string expression, message;
    std::vector<std::u16string> contexts;
};

// Fails the allocations one after the other and compares each outcome.
template <class F>
void expect_failures_in_order(F&& creator, const std::vector<Row>& rows) {
    long skip = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("allocation " + std::to_string(skip) + ": " + ZR_ToUtf8(row.message));
        long live = ZR_LiveObjects();
        ZR_FailObjectAllocation(skip++);
        Outcome o = create_and_release(creator);
        ZR_ClearObjectAllocationFailure();
        EXPECT_EQ(o.kind, row.kind);
        if (row.kind == Outcome::THROWN) { EXPECT_EQ(o.code, 100); }
        EXPECT_EQ(o.expression, row.expression);
        EXPECT_EQ(o.message, row.message);
        EXPECT_EQ(o.contexts, row.contexts);
        EXPECT_EQ(ZR_LiveObjects(), live);
    }
    ZR_FailObjectAllocation(skip);
    EXPECT_EQ(create_and_release(creator).kind, Outcome::MADE) << "every creation is in the table";
    ZR_ClearObjectAllocationFailure();
}

TEST(Containers, CapabilitiesFailuresInOrder) {
    ZT_RASTER_Plotter_Class_Factory factory;
    std::vector<Row> rows = {{Outcome::NONE, u"", u"", {}}, {Outcome::THROWN, kCapsContext, u"pCF", {}}};
    for (const char16_t* part : {u"pMediaCaps", u"pIOCaps", u"pPhysPenCaps", u"pRasterCaps", u"pLinetypeCaps",
                                 u"pRCMCaps", u"pInitTermCaps", u"pCustomCaps"})
        rows.push_back({Outcome::THROWN, kCapsContext, part, {}});
    for (const char16_t* setter :
         {u"set_media_capabilities", u"set_io_capabilities", u"set_phys_pen_capabilities", u"set_raster_capabilities",
          u"set_linetype_capabilities", u"set_res_color_mem_capabilities", u"set_init_term_capabilities",
          u"set_custom_capabilities"})
        rows.push_back({Outcome::THROWN, setter, u"copy", {kCapsContext}});
    expect_failures_in_order([&] { return factory.ZD_Create_Plotter_Capabilities(u"", u"", u""); }, rows);
}

TEST(Containers, ConfigurationFailuresInOrder) {
    ZT_RASTER_Plotter_Class_Factory factory;
    // The temporary factory's failure names the source file.
    std::vector<Row> rows = {{Outcome::NONE, u"", u"", {}}, {Outcome::THROWN, u".\\rasterplcfg", u"pCF", {}},
                             {Outcome::THROWN, kCfgContext, u"pMediaCfg", {}},
                             // The host's media configuration goes on without its option object.
                             {Outcome::MADE, u"", u"", {}}};
    for (const char16_t* part : {u"pIOCfg", u"pPhysPenCfg", u"pRCMCfg", u"pInitTermCfg", u"pCustomCfg"})
        rows.push_back({Outcome::THROWN, kCfgContext, part, {}});
    rows.push_back({Outcome::THROWN, u"set_media_configuration", u"copy", {kCfgContext}});
    rows.push_back({Outcome::THROWN, u"ZT_Media_Configuration", u"copy", {kCfgContext}});
    for (const char16_t* setter : {u"set_io_configuration", u"set_phys_pen_configuration",
                                   u"set_res_color_mem_configuration", u"set_init_term_configuration",
                                   u"set_custom_configuration"})
        rows.push_back({Outcome::THROWN, setter, u"copy", {kCfgContext}});
    expect_failures_in_order([&] { return factory.ZD_Create_Plotter_Configuration(u"", u"", u""); }, rows);
}

// A setter's exception that already carries contexts: the container's name
// is added while the list holds fewer than 32.
struct PreparedFailure {
    int contexts;
    std::u16string setter;
};
void raise_prepared(void* context, const WCHAR* setter) {
    auto* p = static_cast<PreparedFailure*>(context);
    if (p->setter != setter) return;
    ZT_Error e(nullptr, 100, setter, u"prepared", u"test");
    for (int i = 0; i < p->contexts; ++i) e.add_context(u"earlier");
    throw e;
}

TEST(Containers, ContextPushStopsAt32) {
    ZT_RASTER_Plotter_Class_Factory factory;
    struct Case {
        const char16_t* setter;
        int before, after;
        std::u16string last;
    } cases[] = {
        {u"set_custom_capabilities", 0, 1, kCapsContext},
        {u"set_media_capabilities", 31, 32, kCapsContext},
        {u"set_io_capabilities", 32, 32, u"earlier"},
        {u"set_custom_configuration", 31, 32, kCfgContext},
        {u"set_media_configuration", 32, 32, u"earlier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ZR_ToUtf8(c.setter));
        PreparedFailure prepared{c.before, c.setter};
        ZR_SetPartSetterHook(raise_prepared, &prepared);
        bool caps = std::u16string(c.setter).find(u"capabilities") != std::u16string::npos;
        Outcome o = create_and_release([&]() -> ZT_Object* {
            if (caps) return factory.ZD_Create_Plotter_Capabilities(u"", u"", u"");
            return factory.ZD_Create_Plotter_Configuration(u"", u"", u"");
        });
        ZR_SetPartSetterHook(nullptr, nullptr);
        ASSERT_EQ(o.kind, Outcome::THROWN);
        EXPECT_EQ(o.message, u"prepared");
        EXPECT_EQ(int(o.contexts.size()), c.after);
        EXPECT_EQ(o.contexts.back(), c.last);
    }
}

TEST(ClassFactory, CreatorsIgnoreTheirTextsAndMakeTheDriversClasses) {
    ZT_RASTER_Plotter_Class_Factory factory;
    for (const WCHAR* text : {u"", u"anything", u"\\NODX_directory"}) {
        ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps(factory.ZD_Create_Plotter_Capabilities(text, text, text));
        ZT_Smart_Pointer<ZT_Plotter_Configuration> cfg(factory.ZD_Create_Plotter_Configuration(text, u"", text));
        EXPECT_NE(dynamic_cast<ZT_RASTER_Plotter_Capabilities*>(caps.get()), nullptr);
        EXPECT_NE(dynamic_cast<ZT_RASTER_Plotter_Configuration*>(cfg.get()), nullptr);
        EXPECT_TRUE(caps->get_custom_capabilities() && caps->get_media_capabilities());
        EXPECT_TRUE(cfg->get_custom_configuration() && cfg->get_media_configuration());
    }
    ZT_Smart_Pointer<ZT_Caps_Loader> loader(factory.ZD_Create_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler>()));
    EXPECT_NE(dynamic_cast<RASTER_DRC_Caps_Loader*>(loader.get()), nullptr);
    // Without memory every creator answers null and raises nothing.
    ZR_FailObjectAllocation(0);
    EXPECT_EQ(factory.ZD_Create_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler>()), nullptr);
    ZR_FailObjectAllocation(0);
    EXPECT_EQ(factory.ZD_Create_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler>()), nullptr);
    ZR_ClearObjectAllocationFailure();
}

// The driver's loader: the base loader's result, and the I/O capabilities'
// setting (5, 4) only when the base loaded.
class DriverLoader : public ::testing::Test {
protected:
    void SetUp() override {
        definition = new ZT_Std_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler>());
        ZT_Meta_Capabilities meta;
        meta.set_driver_path(ZR_FromUtf8((dir.path() / "driver.zdi").string()).c_str());
        definition->set_meta_capabilities(zr_copy(meta));
        definition->set_plotter_capabilities(factory.ZD_Create_Plotter_Capabilities(u"", u"", u""));
        definition->set_plotter_configuration(factory.ZD_Create_Plotter_Configuration(u"", u"", u""));
    }
    bool io_setting(long& a, long& b) {
        return definition->get_plotter_capabilities()->get_io_capabilities()->get_setting(a, b);
    }
    ScratchFolder dir{"zr_definition_"};
    ZT_RASTER_Plotter_Class_Factory factory;
    ZT_Smart_Pointer<ZT_Plotter_Definition> definition;
};

TEST_F(DriverLoader, MarksIOCapabilitiesOnlyAfterASuccessfulBaseLoad) {
    ZT_Smart_Pointer<ZT_Error_Handler> handler(new ZT_Error_Handler);
    RASTER_DRC_Caps_Loader loader(handler);
    long a = 0, b = 0;
    // No capability file: the base answers false.
    EXPECT_FALSE(loader.Load(definition, ZT_Caps_Loader::LOAD_ALL));
    EXPECT_FALSE(io_setting(a, b));
    write_text(dir.path() / "driver.DRC", "custom { Device_ID { default = 1 values = \"0 1 2\" } }\n");
    // A policy the base does not know: false, nothing touched.
    EXPECT_FALSE(loader.Load(definition, static_cast<ZT_Caps_Loader::Load_Policy>(3)));
    EXPECT_FALSE(io_setting(a, b));
    EXPECT_EQ(handler->reported_count(), 2);
    for (auto policy : {ZT_Caps_Loader::LOAD_CAPABILITIES, ZT_Caps_Loader::LOAD_DEFAULTS, ZT_Caps_Loader::LOAD_ALL}) {
        EXPECT_TRUE(loader.Load(definition, policy));
        ASSERT_TRUE(io_setting(a, b));
        EXPECT_EQ(std::make_pair(a, b), std::make_pair(5L, 4L));
    }
    // The loader made without an error handler works the same.
    RASTER_DRC_Caps_Loader bare;
    EXPECT_TRUE(bare.Load(definition, ZT_Caps_Loader::LOAD_ALL));
}

}  // namespace
