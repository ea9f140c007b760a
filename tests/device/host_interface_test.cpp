// What the plug-in exports for its host: the functions refuse a device that
// is not the plug-in's own, and the page raster they make fails as the
// device's job start fails, with the host's words for it.
#include "device_fixture.h"
#include "device_session.h"

namespace device_test {
namespace {

class HostInterfaceTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        std::string error;
        ASSERT_TRUE(host.look_up(edition.module, error)) << error;
    }
    DeviceInterface host;
};

TEST_F(HostInterfaceTest, RefusesWhatIsNotThePluginsDevice) {
    auto describe = reinterpret_cast<zrhost_describe_device_function>(
        GetProcAddress(edition.module, "zrhost_describe_device"));
    auto queries = reinterpret_cast<zrhost_read_job_queries_function>(
        GetProcAddress(edition.module, "zrhost_read_job_queries"));
    ASSERT_NE(describe, nullptr);
    ASSERT_NE(queries, nullptr);
    // A device of the platform's own class, not the plug-in's.
    ZT_Smart_Pointer<ZT_Plotter_Device_Data> foreign(new ZT_Plotter_Device_Data);
    for (ZT_Plotter_Device_Data* d : {static_cast<ZT_Plotter_Device_Data*>(nullptr), foreign.get()}) {
        zrhost_device_info info{};
        info.resolution = 7;
        EXPECT_EQ(describe(d, &info), 0);
        EXPECT_EQ(queries(d), 0);
        EXPECT_EQ(host.describe(d).resolution, 0);
        EXPECT_EQ(host.page_image(d), nullptr);
        host.release_page_raster(d);
        std::string error;
        EXPECT_FALSE(host.make_page_raster(d, error));
        EXPECT_EQ(error, "the device is not the plug-in's own");
    }
}

TEST_F(HostInterfaceTest, PageRasterFailuresInTheHostsWords) {
    struct Case {
        const char* name;
        int color_mode, window;  // window < 0: as configured
        const char* error;
    };
    const Case cases[] = {
        {"colour mode the device does not know", 3, -1, "colour mode 3 has no page raster"},
        {"negative colour mode", -1, -1, "colour mode -1 has no page raster"},
        {"raster too large to be valid", 1, 2000000000, "no page raster of 2000000001 x 2000000001 pixels could be made"},
    };
    for (const Case& c : cases) {
        make_device();
        device->m_color_mode = c.color_mode;
        if (c.window >= 0) device->m_raster_width = device->m_raster_height = c.window;
        std::string error;
        EXPECT_FALSE(host.make_page_raster(device.base(), error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(host.page_image(device.base()), nullptr) << c.name;
    }
    // Made, then let go.
    make_device();
    std::string error;
    ASSERT_TRUE(host.make_page_raster(device.base(), error)) << error;
    Kepra::Image* page = host.page_image(device.base());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size().width, int64_t(device->m_raster_width) + 1);
    host.release_page_raster(device.base());
    EXPECT_EQ(host.page_image(device.base()), nullptr);
}

}  // namespace
}  // namespace device_test
