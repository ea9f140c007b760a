// Fixture of the device tests: an edition's real plug-in loaded through the
// host's module loader, a host plotter definition made through its class
// factory and filled from the shipped capability file, the device created
// through the exported entry, and a recording message sink. Tests change
// the host definition's configuration and capabilities the way a host would.
#pragma once
#include <windows.h>
#include <zcfg10.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "exports.h"
#include "loaded_edition.h"
#include "plugin_messages.h"
#include "raster.h"

namespace device_test {

namespace fs = std::filesystem;

using plugin_test::bin_dir;
using plugin_test::Box;
using plugin_test::record_box;

// A host exception caught from a call: code, expression and message.
struct Raised {
    bool raised = false;
    int severity = 0;
    long code = 0;
    std::u16string expression, message;
};
template <class F>
Raised raised_by(F&& f) {
    Raised r;
    try {
        f();
    } catch (const ZT_Exception& e) {
        r = {true, e.severity(), e.code(), e.expression().str(), e.message().str()};
    }
    return r;
}

// A counted reference to a device made through the exported entry.
class DeviceRef {
public:
    explicit DeviceRef(ZT_Plotter_Device_Data* d = nullptr) : m_device(d) { if (d) d->add_reference(); }
    ~DeviceRef() { reset(); }
    DeviceRef(const DeviceRef&) = delete;
    DeviceRef& operator=(const DeviceRef&) = delete;
    void reset() {
        if (m_device) m_device->release();
        m_device = nullptr;
    }
    void assign(ZT_Plotter_Device_Data* d) {
        if (d) d->add_reference();
        reset();
        m_device = d;
    }
    ZT_Plotter_Device_Data* base() const { return m_device; }
    RASTER_Driver* operator->() const { return static_cast<RASTER_Driver*>(m_device); }
    RASTER_Driver* get() const { return static_cast<RASTER_Driver*>(m_device); }

private:
    ZT_Plotter_Device_Data* m_device;
};

// Device tests: an English edition, message boxes recorded.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZR_SetMessageSink(record_box, &boxes);
        ASSERT_TRUE(edition.loaded);
    }
    void TearDown() override {
        ZR_ClearObjectAllocationFailure();
        ZR_SetMessageSink(nullptr, nullptr);
    }
    // A device through the life cycle's first steps: created, given its
    // handler and the definition, and (when asked) its configuration.
    void make_device(bool establish = true) {
        device.assign(edition.create_device());
        ASSERT_NE(device.get(), nullptr);
        device.base()->set_error_handler(edition.handler);
        device.base()->set_plotter_definition(edition.definition.get());
        if (establish) device.base()->establish_configuration();
    }

    LoadedEdition edition{bin_dir()};
    DeviceRef device;
    std::vector<Box> boxes;
};

}  // namespace device_test
