#include "device_session.h"

std::string describe_exception(const ZT_Exception& e) { return ZR_ToUtf8(e.describe().str()); }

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

DeviceSession::~DeviceSession() {
    if (m_device) m_device->release();
}

bool DeviceSession::open(HMODULE module, ZT_Plotter_Definition& definition,
                         ZT_Smart_Pointer<ZT_Error_Handler> handler, std::string& error) {
    auto create = reinterpret_cast<ZD_Create_Plotter_Device_Function>(
        GetProcAddress(module, ZD_CREATE_PLOTTER_DEVICE_NAME));
    if (!create) {
        error = "the plug-in exports no plotter device";
        return false;
    }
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
