// The host's plotter configuration file: reading, and applying it to a
// definition whose capabilities come from a small capability file.
#include <zproputil10.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "plotter_config.h"

namespace {

const char kCapabilities[] =
    "media { sources { P0 { name = Roll } P2 { name = Sheet } }\n"
    "  sizes { a { name = \"ISO_A1_(594.00_x_841.00_MM)\" width = 594 height = 841 printable = \"3 591 3 838\" }\n"
    "          b { name = \"UserDefined_X\" width = 100 height = 100 printable = \"3 97 3 97\" user_defined = 1 } } }\n"
    "res_color_mem { entries { c { color_type = 256 color_system = 0 resolutions = \"300x300 600x600\" }\n"
    "                          m { color_type = -2 color_system = 2 resolutions = \"300x300\" } } }\n"
    "custom { Device_ID { default = 0 values = \"0 1 2\" } ColorMatch { default = 1 values = \"0 1 2 3\" }\n"
    "         VrixID { default = 0 } }\n";

ZT_Smart_Pointer<ZT_Plotter_Definition> make_definition() {
    ZT_Smart_Pointer<ZT_Plotter_Definition> d(new ZT_Std_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler>()));
    d->set_plotter_capabilities(ZT_Std_Plotter_Capabilities().clone());
    d->set_plotter_configuration(ZT_Std_Plotter_Configuration().clone());
    PM_Object pm;
    pm.loadFromMemory(kCapabilities, sizeof kCapabilities - 1, u"\\");
    PM_DRC_Caps_Loader loader;
    if (!loader.LoadFrom(pm, d, ZT_Caps_Loader::LOAD_ALL)) __builtin_trap();
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    PlotterSettings settings;
    std::string error;
    if (!parse_plotter_settings(text, settings, error)) return 0;
    ZT_Smart_Pointer<ZT_Plotter_Definition> d = make_definition();
    std::string before = format_plotter_settings(*d);
    if (!apply_plotter_settings(settings, *d, error)) {
        // A refused file changes nothing.
        if (format_plotter_settings(*d) != before) __builtin_trap();
        return 0;
    }
    // What is saved reads back to the same configuration.
    std::string saved = format_plotter_settings(*d);
    PlotterSettings again;
    if (!parse_plotter_settings(saved, again, error)) __builtin_trap();
    ZT_Smart_Pointer<ZT_Plotter_Definition> e = make_definition();
    if (!apply_plotter_settings(again, *e, error) || format_plotter_settings(*e) != saved) __builtin_trap();
    return 0;
}
