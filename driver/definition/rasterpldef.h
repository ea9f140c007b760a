// The driver's plotter definition: the host's standard definition with the
// driver's class factory, meta capabilities, capability and configuration
// containers and shoebox, and the four operations the host asks of a driver.
#pragma once
#include <zcfg10.h>

class ZT_RASTER_Plotter_Definition : public ZT_Std_Plotter_Definition {
public:
    // Builds a complete definition or raises a host exception (ZT_Error with
    // code 100 or 103; the capability file's reader raises a ZT_Exception*).
    explicit ZT_RASTER_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler> handler);
    ~ZT_RASTER_Plotter_Definition() override;

    bool Custom_Config_UI_Available() override;
    // Runs the Custom Properties dialog on the host's window; true when the
    // user closed it with OK.
    bool CustomConfigure(HWND parent) override;
    bool get_driver_hints_helpfile(ZT_String& file, ZT_String& topic) override;
    // Opaque black as palette entry 0 when the configured resolution/colour/
    // memory entry has colour type 2; false (palette untouched) otherwise.
    bool get_true_device_colors(ZT_Smart_Pointer<ZT_Palette> palette) const override;

    // The plug-in's own full path; false when the module file name query failed.
    bool get_driver_path(ZT_String& path);
    // Appends the translations of the module's version block ("4B00409").
    bool get_driver_locale(const WCHAR* module_path, ZT_String& locale);

private:
    void initMetaCaps();
    // The media-database line of the meta capabilities' version text (narrow,
    // empty when the database of the second model cannot be used).
    std::string database_version_line();
};

// The driver's version, which the meta capabilities report before the
// media-database line.
extern const WCHAR g_DriverVersion[];
// The maker's name substituted into the maker line.
extern const WCHAR g_MakerName[];
