// The plotter device of a loaded plug-in, created as the host creates it for
// a plot: the device, its error handler, the plotter definition, and the
// established configuration.
#pragma once
#include <windows.h>
#include <zcfg10.h>

#include <functional>
#include <string>

#include "device/raster.h"

class DeviceSession {
public:
    DeviceSession() = default;
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;
    ~DeviceSession();

    // Creates the device of `module` for `definition`; false with `error`
    // set when the plug-in has no device or a step raised an exception.
    bool open(HMODULE module, ZT_Plotter_Definition& definition, ZT_Smart_Pointer<ZT_Error_Handler> handler,
              std::string& error);

    // The device as the host sees it, and as the driver built it (the host
    // reads the derived configuration from the driver's own object).
    ZT_Plotter_Device_Data* base() const { return m_device; }
    RASTER_Driver* driver() const { return static_cast<RASTER_Driver*>(m_device); }

private:
    ZT_Plotter_Device_Data* m_device = nullptr;
};

// Text of a host exception for the user.
std::string describe_exception(const ZT_Exception& e);
// Runs host calls: their own answer, or false with the exception's text in
// `error` when one raised a host exception (by reference, or as a pointer,
// which is deleted).
bool run_host_calls(const std::function<bool()>& calls, std::string& error);
