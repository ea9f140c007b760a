#include "device_session.h"

bool run_host_calls(const std::function<bool()>& calls, std::string& error) {
    try {
        return calls();
    } catch (ZT_Exception& e) {
        error = describe_exception(e);
    } catch (ZT_Exception* e) {
        error = describe_exception(*e);
        delete e;
    }
    return false;
}

namespace {

template <class Function>
bool look_up_one(HMODULE module, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(GetProcAddress(module, name));
    if (!function) error = std::string("the plug-in lacks a function zplot needs (") + name + ")";
    return function != nullptr;
}

}  // namespace

bool DeviceInterface::look_up(HMODULE module, std::string& error) {
    return look_up_one(module, "zrhost_describe_device", m_describe, error) &&
           look_up_one(module, "zrhost_read_job_queries", m_read_job_queries, error) &&
           look_up_one(module, "zrhost_make_page_raster", m_make, error) &&
           look_up_one(module, "zrhost_release_page_raster", m_release, error) &&
           look_up_one(module, "zrhost_page_image", m_page_image, error) &&
           look_up_one(module, "zrhost_printed_rgb_row", m_printed_rgb_row, error) &&
           look_up_one(module, "zrhost_set_row_workers", m_set_row_workers, error);
}

zrhost_device_info DeviceInterface::describe(ZT_Plotter_Device_Data* device) const {
    zrhost_device_info info{};
    if (!m_describe(device, &info)) info = zrhost_device_info{};
    return info;
}

bool DeviceInterface::make_page_raster(ZT_Plotter_Device_Data* device, std::string& error) const {
    const int made = m_make(device);
    if (made == ZRHOST_PAGE_RASTER_MADE) return true;
    const zrhost_device_info info = describe(device);
    if (made == ZRHOST_PAGE_RASTER_NO_LAYOUT)
        error = "colour mode " + std::to_string(info.color_mode) + " has no page raster";
    else if (made == ZRHOST_PAGE_RASTER_NO_DEVICE)
        error = "the device is not the plug-in's own";
    else
        error = "no page raster of " + std::to_string(int64_t(info.raster_width) + 1) + " x " +
                std::to_string(int64_t(info.raster_height) + 1) + " pixels could be made";
    return false;
}

DeviceSession::~DeviceSession() {
    if (m_device) m_device->release();
}

bool DeviceSession::open(HMODULE module, ZT_Plotter_Definition& definition,
                         ZT_Smart_Pointer<ZT_Error_Handler> handler, std::string& error) {
    auto create = reinterpret_cast<ZT_Plotter_Device_Data* (*)()>(GetProcAddress(module, "ZD_Create_Plotter_Device"));
    if (!create) {
        error = "the plug-in exports no plotter device";
        return false;
    }
    if (!m_interface.look_up(module, error)) return false;
    m_device = create();
    if (!m_device) {
        error = "no plotter device was made (out of memory)";
        return false;
    }
    m_device->add_reference();
    return run_host_calls(
        [&] {
            m_device->set_error_handler(handler);
            m_device->set_plotter_definition(&definition);
            m_device->establish_configuration();
            return true;
        },
        error);
}
