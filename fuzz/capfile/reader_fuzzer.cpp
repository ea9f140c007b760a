// Capability files: the property-file reader, the reads the plotter
// definition makes of the "NODX_directory" node, and the capability loader.
#include <zprop10.h>
#include <zproputil10.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Visits every node and property below path (depth is bounded by the reader).
void walk(const PM_Object& pm, const std::u16string& path) {
    ZT_Smart_Pointer<PM_Iterator> props(pm.newIterator(path.c_str(), PM_Iterator::PROPERTIES));
    while (const WCHAR* name = props->nextProperty()) {
        std::u16string p = path + u"\\" + name;
        long size = pm.getPropertySize(p.c_str(), -1);
        std::vector<char16_t> buffer(size_t(size) / 2 + 1, 0);
        pm.GetProperty(p.c_str(), buffer.data(), size, -1);
    }
    ZT_Smart_Pointer<PM_Iterator> nodes(pm.newIterator(path.c_str(), PM_Iterator::NODES));
    int type = 0;
    while (const WCHAR* name = nodes->nextNode(&type)) walk(pm, path + u"\\" + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PM_Object pm;
    try {
        pm.loadFromMemory(data, size, u"\\", u"fuzz.DRC");
    } catch (ZT_Exception* e) {
        delete e;
        return 0;
    }
    walk(pm, u"");

    ZT_Smart_Pointer<PM_Iterator> it(pm.newIterator(u"\\NODX_directory", 1));
    int type = 0;
    if (const WCHAR* node = it->nextNode(&type)) {
        for (const WCHAR* property : {u"descriptor", u"info"}) {
            std::u16string path = std::u16string(u"\\NODX_directory\\") + node + u"\\" + property;
            long bytes = pm.getPropertySize(path.c_str(), -1);
            if (bytes <= 0) continue;
            std::vector<char16_t> buffer(size_t(bytes) / 2 + 1, 0);
            if (!pm.GetProperty(path.c_str(), buffer.data(), bytes, -1)) continue;
            ZT_String first, second;
            extract_compound_str_ex(buffer.data(), first, second);
        }
    }

    ZT_Smart_Pointer<ZT_Plotter_Definition> definition(
        new ZT_Std_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler>()));
    definition->set_plotter_capabilities(ZT_Std_Plotter_Capabilities().clone());
    definition->set_plotter_configuration(ZT_Std_Plotter_Configuration().clone());
    PM_DRC_Caps_Loader loader;
    loader.LoadFrom(pm, definition, ZT_Caps_Loader::LOAD_ALL);
    return 0;
}
