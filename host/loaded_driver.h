// A plug-in loaded as the platform loads it, with its plotter definition made
// through its class factory and filled from the driver's capability file,
// and optionally the user's plotter configuration applied to it.
#pragma once
#include <windows.h>
#include <zcfg10.h>

#include <string>

#include "host_exception.h"
#include "plotter_config.h"

class LoadedDriver {
public:
    LoadedDriver() = default;
    LoadedDriver(const LoadedDriver&) = delete;
    LoadedDriver& operator=(const LoadedDriver&) = delete;
    ~LoadedDriver();

    // False with the reason in `error`.
    bool open(const std::string& path, std::string& error);
    // Applies the settings of a configuration file (when `file` is not
    // empty), then the given ones; nothing changes when one does not fit.
    bool configure(const std::string& file, const PlotterSettings& given, std::string& error);

    ZT_Plotter_Definition& definition() { return *m_definition; }
    HMODULE module() const { return m_module; }
    ZT_Smart_Pointer<ZT_Error_Handler> handler() const { return m_handler; }

private:
    HMODULE m_module = nullptr;
    ZT_Smart_Pointer<WordingErrorHandler> m_handler;
    ZT_Smart_Pointer<ZT_Plotter_Class_Factory> m_factory;
    ZT_Smart_Pointer<ZT_Plotter_Definition> m_definition;
};

// Loads a plug-in as the platform does, under its edition's code page; when
// it does not load, null with the reason in words.
HMODULE load_plugin(const std::string& path, std::string& error);
