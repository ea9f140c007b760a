// Property-file utilities stand-in: compound strings and the capability
// loader that fills a plotter definition from the driver's capability file.
//
// A compound string holds two parts joined by "|" ("Family|Model"): the text
// before the first "|" and the text after it.
//
// What the capability loader reads (beside the "NODX_directory" node that the
// definition itself reads); every node is optional:
//
//   media {
//     default_size = "<size name>"        default: the first size
//     default_source = P0                 default: the first source, else P0
//     sources { P0 { name = "Roll 1" } ... }
//     sizes {
//       <key> { name = "<host size name>"  width = 841  height = 1189
//               printable = "x1 x2 y1 y2"  units = mm | dots  user_defined = 0 | 1 }
//     }
//   }
//   res_color_mem {
//     default_entry = 0  default_resolution = 0
//     entries { <key> { name = "..."  color_type = 256  color_system = 0
//                       resolutions = "300x300 600x600" } }
//   }
//   custom { <item name> { default = 0  values = "0 1 2" } }
//
// The capabilities are made from it (media sizes with their descriptions and
// sources, resolution/colour/memory entries, custom capabilities), and the
// configuration's defaults (media size, source and printable area, the
// selected entry and resolution, one custom item per capability holding its
// default). A file that breaks a rule changes nothing.
#pragma once
#include <zcfg10.h>
#include <zprop10.h>

#include <string>
#include <vector>

// Splits a compound string at its first "|"; false (parts untouched) when
// there is no text or no separator.
bool extract_compound_str_ex(const WCHAR* text, ZT_String& first, ZT_String& second);

class PM_DRC_Caps_Loader : public ZT_Caps_Loader {
public:
    PM_DRC_Caps_Loader();
    explicit PM_DRC_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler> handler);
    ~PM_DRC_Caps_Loader() override;

    // Reads the capability file beside the definition's driver (the driver
    // path with the extension ".DRC") and fills the definition as the policy
    // asks: LOAD_ALL capabilities and defaults, LOAD_CAPABILITIES, LOAD_DEFAULTS.
    // False, with the fault reported to the error handler, when the file cannot
    // be read or breaks a rule, the definition lacks a part it needs, or the
    // policy is not one of the three.
    bool Load(ZT_Smart_Pointer<ZT_Plotter_Definition> definition, Load_Policy policy) override;
    // The same from a property file already loaded.
    bool LoadFrom(const PM_Object& file, ZT_Smart_Pointer<ZT_Plotter_Definition> definition, Load_Policy policy);

    // The last fault, for the host's messages (empty after a successful load).
    const ZT_String& last_error() const { return m_last_error; }

    // The capability file of a driver path: the extension replaced by ".DRC".
    static ZT_String capability_file_of(const WCHAR* driver_path);

private:
    void report(const WCHAR* text);
    ZT_Smart_Pointer<ZT_Error_Handler> m_handler;
    ZT_String m_last_error;
};
