#include "loaded_driver.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "device_session.h"
#include "editions.h"

HMODULE load_plugin(const std::string& path, std::string& error) {
    ZR_SetAnsiCodePage(code_page_of(path));
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = errno == ENOENT || errno == ENOTDIR ? "there is no plug-in file of this name" : std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "this is not a plug-in file";
        return nullptr;
    }
    HMODULE module = LoadLibraryW(ZR_FromUtf8(path).c_str());
    if (!module) {
        const DWORD code = GetLastError();
        const ZR_LOAD_FAILURE cut = ZR_LastLoadFailure();
        error = code == 1114 && cut.buffer_size
                    ? "the plug-in's start-up failed: its path is " + std::to_string(cut.path_length) +
                          " characters long, longer than the " + std::to_string(cut.buffer_size - 1) +
                          " the plug-in can read of its own path (a buffer of " + std::to_string(cut.buffer_size) +
                          "): install it in a folder with a shorter path"
                : code == 1114 ? "the plug-in's start-up failed"
                : code == ERROR_MOD_NOT_FOUND
                    ? "the file cannot be loaded as a plug-in (another system's file, or a library it needs is missing)"
                    : "the plug-in did not load";
    }
    return module;
}

LoadedDriver::~LoadedDriver() {
    m_definition.reset();
    m_factory.reset();
    m_handler.reset();
    if (m_module) FreeLibrary(m_module);
}

bool LoadedDriver::open(const std::string& path, std::string& error) {
    m_module = load_plugin(path, error);
    if (!m_module) return false;
    auto create = reinterpret_cast<ZT_Plotter_Class_Factory* (*)()>(GetProcAddress(m_module, "ZD_Create_Class_Factory"));
    if (!create) {
        error = "the plug-in exports no class factory";
        return false;
    }
    m_handler = new WordingErrorHandler;
    return run_host_calls(
        [&] {
            m_factory = create();
            if (!m_factory) {
                error = "no class factory was made";
                return false;
            }
            ZT_Smart_Pointer<ZT_Caps_Loader> loader(m_factory->ZD_Create_Caps_Loader(m_handler));
            ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps(m_factory->ZD_Create_Plotter_Capabilities(u"", u"", u""));
            ZT_Smart_Pointer<ZT_Plotter_Configuration> config(
                m_factory->ZD_Create_Plotter_Configuration(u"", u"", u""));
            m_definition = m_factory->ZD_Create_Plotter_Definition(m_handler);
            if (!loader || !caps || !config || !m_definition) {
                error = "the class factory made nothing";
                return false;
            }
            m_definition->set_plotter_capabilities(caps.get());
            m_definition->set_plotter_configuration(config.get());
            if (!loader->Load(m_definition, ZT_Caps_Loader::LOAD_ALL)) {
                error = m_handler->last_words();
                if (error.empty()) error = "the capability file was not loaded";
                return false;
            }
            return true;
        },
        error);
}

bool LoadedDriver::configure(const std::string& file, const PlotterSettings& given, std::string& error) {
    PlotterSettings settings;
    if (!file.empty() &&
        !(read_plotter_settings(file, settings, error) && apply_plotter_settings(settings, *m_definition, error))) {
        error = file + ": " + error;
        return false;
    }
    return apply_plotter_settings(given, *m_definition, error);
}
