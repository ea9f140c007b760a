#include "rasterpldef.h"

#include <afxwin.h>
#include <zprop10.h>
#include <zproputil10.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app.h"
#include "custom_settings.h"
#include "rasterplcaps.h"
#include "rasterplcf.h"
#include "shared_tables.h"
#include "vrix3.h"

const WCHAR g_DriverVersion[] = u"1.23";
const WCHAR g_MakerName[] = u"Tavrin Inc.";

namespace {

const WCHAR kRevision[] = u"rasterpldef.cpp 24";
const WCHAR kSourceFile[] = u".\\rasterpldef";
const WCHAR kInitMetaCaps[] = u"ZT_RASTER_Plotter_Definition::initMetaCaps";

// Set once an install box of the meta capabilities has been shown; cleared
// when a media database file has been found and loaded. Shared by every
// definition of the process.
bool g_install_box_shown = false;

[[noreturn]] void raise(long code, const WCHAR* expression, const WCHAR* text) {
    throw ZT_Error(GetResourceHandle(), code, expression, text, kRevision);
}

// The install box names the second model, whose database the version line reads.
void show_install_box() {
    if (g_install_box_shown) return;
    ZT_String text = SubstituteName(MessageInstall(), g_ModelNames[1]);
    MessageBoxW(nullptr, text.c_str(), CaptionPrintingFailed(), MB_OK | MB_ICONERROR);
    g_install_box_shown = true;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

ZT_RASTER_Plotter_Definition::ZT_RASTER_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler> handler)
    : ZT_Std_Plotter_Definition(handler) {
    m_cf = new ZT_RASTER_Plotter_Class_Factory;
    if (!m_cf) raise(100, kSourceFile, u"m_cf");

    initMetaCaps();

    // No definition stands without capabilities: a failed allocation is
    // reported as the missing configuration is.
    ZT_Plotter_Capabilities* caps = new ZT_RASTER_Plotter_Capabilities;
    if (!caps) raise(100, kSourceFile, u"plotter_caps");
    set_plotter_capabilities(caps);

    ZT_Plotter_Configuration* config = m_cf->ZD_Create_Plotter_Configuration(u"", u"", u"");
    if (!config) raise(100, kSourceFile, u"plotter_config");
    set_plotter_configuration(config);

    ZT_Smart_Pointer<ZT_Dravik_Shoebox> dravik(m_cf->ZD_Create_Dravik_Shoebox());
    ZT_Smart_Pointer<ZT_Shoebox> shoebox(m_cf->ZD_Create_Shoebox());
    if (!dravik || !shoebox) raise(100, kSourceFile, u"shoebox");
    dravik->set_path(u"c:\\");
    shoebox->add(dravik.get());
    set_shoebox(shoebox.get());
}

ZT_RASTER_Plotter_Definition::~ZT_RASTER_Plotter_Definition() = default;

bool ZT_RASTER_Plotter_Definition::Custom_Config_UI_Available() { return true; }

bool ZT_RASTER_Plotter_Definition::CustomConfigure(HWND parent) {
    // Dialog templates and controls come from the plug-in itself.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // The host's window as the dialog's parent: wrapped, never created or
    // destroyed here.
    struct HostWindow {
        CWnd window;
        ~HostWindow() { window.Detach(); }
    } host;
    if (parent) host.window.Attach(parent);
    CDlgCustomSettings dialog(ZT_Smart_Pointer<ZT_Plotter_Definition>(this), parent ? &host.window : nullptr);
    return dialog.DoModal() == IDOK;
}

bool ZT_RASTER_Plotter_Definition::get_driver_hints_helpfile(ZT_String& file, ZT_String& topic) {
    file = ZT_String(HelpFileName());
    topic = ZT_String(g_HelpTopic);
    return true;
}

bool ZT_RASTER_Plotter_Definition::get_true_device_colors(ZT_Smart_Pointer<ZT_Palette> palette) const {
    if (!palette) return false;
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = get_plotter_capabilities();
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = get_plotter_configuration();
    ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> rcm;
    if (caps) rcm = caps->get_res_color_mem_capabilities();
    if (!rcm) return false;
    ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm_config;
    if (config) rcm_config = config->get_res_color_mem_configuration();
    if (!rcm_config) return false;
    const ZT_ResColorMem* entry = rcm->entry_at(rcm_config->get_selected_entry());
    if (!entry || entry->get_color_type() != 2) return false;
    palette->set_entry(0, 0xFF000000u);
    return true;
}

std::string ZT_RASTER_Plotter_Definition::database_version_line() {
    char narrow[MAX_PATH] = {};
    WCHAR wide[MAX_PATH] = {};
    if (!GetModelFilePath(1, narrow, wide)) {
        show_install_box();
        return {};
    }
    if (GetFileAttributesW(wide) == INVALID_FILE_ATTRIBUTES) {
        show_install_box();
        return {};
    }
    // Both calls and the block are checked: a file that cannot be loaded is
    // a database that cannot be used, as a missing one is.
    uint32_t size = vrix3LoadDatabase(narrow, nullptr, 0);
    std::unique_ptr<void, FreeDeleter> image(size ? std::calloc(size, 1) : nullptr);
    vrix3Header header{};
    if (!image || vrix3LoadDatabase(narrow, image.get(), size) == 0 || !vrix3GetHeaderInfo(image.get(), &header)) {
        show_install_box();
        return {};
    }
    image.reset();
    char line[128] = {};
    if (header.version_suffix[0])
        std::snprintf(line, sizeof line, " - VRIX DB Version %s %s (%s)", header.database_version,
                      header.version_label, header.version_suffix);
    else
        std::snprintf(line, sizeof line, " - VRIX DB Version %s %s", header.database_version, header.version_label);
    g_install_box_shown = false;
    if (std::strcmp(header.format_version, "3.0") != 0) show_install_box();
    if (std::strtod(header.database_version, nullptr) < 2.0) show_install_box();
    return line;
}

void ZT_RASTER_Plotter_Definition::initMetaCaps() {
    // 1. The three objects, released on every path (the meta capabilities keep
    //    copies of the model and the family).
    ZT_Smart_Pointer<ZT_Meta_Capabilities> meta(m_cf->ZD_Create_Meta_Capabilities());
    ZT_Smart_Pointer<ZT_Model> model(m_cf->ZD_Create_Model());
    ZT_Smart_Pointer<ZT_Family> family(m_cf->ZD_Create_Family());
    if (!meta || !model || !family) raise(100, kInitMetaCaps, u"pmeta_pmodel_pfamily");

    // 2-3. Version text: the driver version and the media-database line.
    std::string line = database_version_line();
    std::u16string version = g_DriverVersion;
    if (!line.empty()) {
        WCHAR wide_line[128] = {};
        MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, wide_line, 128);
        wide_line[127] = 0;
        version += wide_line;
    }
    meta->set_version(version.c_str());
    meta->set_number(0);

    // 4. Driver path.
    ZT_String path;
    if (!get_driver_path(path) || path.is_empty()) raise(103, kInitMetaCaps, u"driverPathName");
    meta->set_driver_path(path.c_str());

    // 5. Maker line: the resource module's format with the maker's name put
    //    in place of its "%s"; the format is data, never given to a formatter.
    meta->set_maker(SubstituteName(LoadResourceText(2), g_MakerName).c_str());
    family->set_number(0);

    // 6. Model settings.
    model->set_number(0, 0);
    model->set_number(1, 0);
    for (int i = 0; i < ZT_Model::TEXTS; ++i) model->set_text(i, u"");
    OSVERSIONINFOW os{};
    os.dwOSVersionInfoSize = sizeof os;
    GetVersionExW(&os);
    ZT_String os_text;
    os_text.Format(u"%d,%d,%d", int(os.dwPlatformId), int(os.dwMajorVersion), int(os.dwMinorVersion));
    model->set_os_version(os_text.c_str());
    ZT_String locale;
    if (!get_driver_locale(path.c_str(), locale)) raise(103, kInitMetaCaps, u"driverlocale");
    model->set_driver_locale(locale.c_str());
    model->set_number(2, 1);
    model->set_number(3, 0);
    model->add_setting(5, 3);
    model->add_setting(5, 4);
    model->add_setting(5, 7);
    model->add_setting(5, 8);

    // 7. The capability file beside the plug-in must be readable. Its path is
    //    the driver path with the extension replaced, however long it is.
    ZT_String drc(path_without_extension(path.str()) + u".DRC");
    FILE* probe = _wfopen(drc.c_str(), u"r");
    if (!probe) raise(103, kInitMetaCaps, u"DRC File");
    std::fclose(probe);

    // 8. Load it through the host's property-file reader.
    PM_Object file(get_error_handler());
    try {
        file.load(drc.c_str(), PM_Object::FILE_TYPE_DRC, u"\\");
    } catch (ZT_Exception* e) {
        e->add_context(kInitMetaCaps);  // keeps the list at its limit of 32
        throw;
    }

    // 9-10. The first node under "\NODX_directory".
    ZT_Smart_Pointer<PM_Iterator> iterator(file.newIterator(u"\\NODX_directory", 1));
    if (!iterator) raise(100, kSourceFile, u"pIter");
    int node_type = 0;
    const WCHAR* node = iterator->nextNode(&node_type);
    if (!node || !node[0] || node_type == 3) raise(103, kInitMetaCaps, u"node_name");

    // 11. Its descriptor and info texts. A size of nothing, a buffer that
    //     cannot be had or a failed read are all faults of the file.
    auto read_text = [&](const WCHAR* property) {
        ZT_String property_path;
        property_path.Format(u"\\NODX_directory\\%s\\%s", node, property);
        long size = file.getPropertySize(property_path.c_str(), -1);
        if (size <= 0) raise(103, kInitMetaCaps, u"descriptor");
        size_t chars = size_t(size) / 2;
        std::unique_ptr<WCHAR, FreeDeleter> buffer(static_cast<WCHAR*>(std::calloc(chars + 1, sizeof(WCHAR))));
        if (!buffer) raise(103, kInitMetaCaps, u"descriptor");
        buffer.get()[chars] = 0;
        if (!file.GetProperty(property_path.c_str(), buffer.get(), long(chars * sizeof(WCHAR)), -1))
            raise(103, kInitMetaCaps, u"descriptor");
        return ZT_String(buffer.get());
    };
    ZT_String descriptor = read_text(u"descriptor");
    ZT_String info = read_text(u"info");

    // 12-13. Family and model parts.
    ZT_String family_descriptor, model_descriptor, family_info, model_info;
    if (!extract_compound_str_ex(descriptor.c_str(), family_descriptor, model_descriptor))
        raise(103, kInitMetaCaps, u"descriptor");
    if (!extract_compound_str_ex(info.c_str(), family_info, model_info)) raise(103, kInitMetaCaps, u"descriptor");
    family->set_descriptor(family_descriptor.c_str());
    family->set_info(family_info.c_str());
    model->set_descriptor(model_descriptor.c_str());
    model->set_info(model_info.c_str());

    // 14. The meta capabilities keep copies; the definition takes them over.
    meta->set_family(family.get());
    meta->set_model(model.get());
    set_meta_capabilities(meta.get());
}

bool ZT_RASTER_Plotter_Definition::get_driver_path(ZT_String& path) {
    path = ZT_String();
    HINSTANCE module;
    {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        module = AfxGetInstanceHandle();
    }
    if (!module) raise(100, kSourceFile, u"procmodule");
    // Longer paths than the system allows are not a path of this module.
    const DWORD kLongest = 65536;
    DWORD size = 32;
    DWORD length = 0;
    std::unique_ptr<WCHAR[]> buffer;
    do {
        size *= 2;
        if (size > kLongest) return false;
        std::unique_ptr<WCHAR[]> next(new (std::nothrow) WCHAR[size]);
        if (!next) raise(100, kSourceFile, u"buffer");
        buffer = std::move(next);
        length = GetModuleFileNameW(module, buffer.get(), size);
    } while (length != 0 && length + 1 >= size);
    if (length == 0) return false;
    path = ZT_String(buffer.get(), length);
    return true;
}

bool ZT_RASTER_Plotter_Definition::get_driver_locale(const WCHAR* module_path, ZT_String& locale) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(module_path, &handle);
    if (size == 0) return false;
    std::unique_ptr<void, FreeDeleter> block(std::malloc(size));
    if (!block) return false;
    if (!GetFileVersionInfoW(module_path, handle, size, block.get())) return false;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.get(), u"\\VarFileInfo\\Translation", &value, &length) || !value) return false;
    const auto* bytes = static_cast<const BYTE*>(value);
    for (UINT i = 0; i + 4 <= length; i += 4) {
        DWORD entry;
        std::memcpy(&entry, bytes + i, 4);
        ZT_String part;
        part.Format(i == 0 ? u"%X" : u",%X", unsigned(entry));
        locale += part;
    }
    return true;
}
