// The plotter device of a loaded plug-in, created as the host creates it for
// a plot: the device, its error handler, the plotter definition, and the
// established configuration; and what the plug-in exports for its host
// (host_interface.h): the device's description and its page raster.
#pragma once
#include <windows.h>
#include <zcfg10.h>

#include <functional>
#include <string>

#include "host_exception.h"
#include "host_interface.h"

// The functions a plug-in exports for its host, looked up in its module.
class DeviceInterface {
public:
    // False with `error` set when the plug-in lacks one of them.
    bool look_up(HMODULE module, std::string& error);

    // The device's configuration; all zero when the device is not the plug-in's.
    zrhost_device_info describe(ZT_Plotter_Device_Data* device) const;
    // Runs the device's job queries, as a job start does.
    void read_job_queries(ZT_Plotter_Device_Data* device) const { m_read_job_queries(device); }
    // Makes the sheet's page raster through the device's own step; false
    // with the reason in `error`.
    bool make_page_raster(ZT_Plotter_Device_Data* device, std::string& error) const;
    void release_page_raster(ZT_Plotter_Device_Data* device) const { m_release(device); }
    Kepra::Image* page_image(ZT_Plotter_Device_Data* device) const { return m_page_image(device); }
    // 32-bit page pixels as red, green, blue bytes as they print.
    zrhost_printed_rgb_row_function printed_rgb_row() const { return m_printed_rgb_row; }
    // How many workers convert the rows of the next jobs (0: every processor).
    void set_row_workers(int count) const { m_set_row_workers(count); }

private:
    zrhost_describe_device_function m_describe = nullptr;
    zrhost_read_job_queries_function m_read_job_queries = nullptr;
    zrhost_make_page_raster_function m_make = nullptr;
    zrhost_release_page_raster_function m_release = nullptr;
    zrhost_page_image_function m_page_image = nullptr;
    zrhost_printed_rgb_row_function m_printed_rgb_row = nullptr;
    zrhost_set_row_workers_function m_set_row_workers = nullptr;
};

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

    // The device as the host sees it.
    ZT_Plotter_Device_Data* base() const { return m_device; }
    const DeviceInterface& device() const { return m_interface; }
    // The device's configuration as the plug-in describes it.
    zrhost_device_info describe() const { return m_interface.describe(m_device); }
    // The sheet's page raster, made and let go by the device.
    bool make_page_raster(std::string& error) const { return m_interface.make_page_raster(m_device, error); }
    void release_page_raster() const { m_interface.release_page_raster(m_device); }
    Kepra::Image* page_image() const { return m_interface.page_image(m_device); }

private:
    ZT_Plotter_Device_Data* m_device = nullptr;
    DeviceInterface m_interface;
};

// Runs host calls: their own answer, or false with the exception in words
// (describe_exception) in `error` when one raised a host exception (by
// reference, or as a pointer, which is deleted).
bool run_host_calls(const std::function<bool()>& calls, std::string& error);
