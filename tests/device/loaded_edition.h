// One edition's real plug-in loaded through the host's module loader, with a
// host plotter definition made through its class factory and filled from the
// shipped capability file: what the device tests and the device benchmarks
// start from. Tests change the definition the way a host would.
#pragma once
#include <windows.h>
#include <zcfg10.h>

#include <filesystem>
#include <string>

#include "exports.h"
#include "raster.h"

namespace device_test {

class LoadedEdition {
public:
    // The edition of `letter` from the plug-in folder `folder`.
    explicit LoadedEdition(const std::filesystem::path& folder, char letter = 'e') {
        const std::string name = std::string("tvpd") + letter + "10_10";
        ZR_SetAnsiCodePage(letter == 'k' ? 949 : letter == 'c' ? 936 : 1252);
        module = LoadLibraryW(ZR_FromUtf8((folder / (name + ".zdi")).string()).c_str());
        if (!module) return;
        auto create = reinterpret_cast<ZD_Create_Class_Factory_Function>(
            GetProcAddress(module, ZD_CREATE_CLASS_FACTORY_NAME));
        create_device = reinterpret_cast<ZD_Create_Plotter_Device_Function>(
            GetProcAddress(module, ZD_CREATE_PLOTTER_DEVICE_NAME));
        if (!create || !create_device) return;
        handler = new ZT_Error_Handler;
        factory = create();
        ZT_Smart_Pointer<ZT_Caps_Loader> loader(factory->ZD_Create_Caps_Loader(handler));
        ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps(factory->ZD_Create_Plotter_Capabilities(u"", u"", u""));
        ZT_Smart_Pointer<ZT_Plotter_Configuration> config(factory->ZD_Create_Plotter_Configuration(u"", u"", u""));
        definition = factory->ZD_Create_Plotter_Definition(handler);
        definition->set_plotter_capabilities(caps.get());
        definition->set_plotter_configuration(config.get());
        loaded = loader->Load(definition, ZT_Caps_Loader::LOAD_ALL);
    }
    LoadedEdition(const LoadedEdition&) = delete;
    LoadedEdition& operator=(const LoadedEdition&) = delete;
    ~LoadedEdition() {
        definition.reset();
        factory.reset();
        handler.reset();
        if (module) FreeLibrary(module);
    }

    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps() const { return definition->get_plotter_capabilities(); }
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config() const { return definition->get_plotter_configuration(); }

    // A custom item of the host's configuration (added when missing).
    void set_item(const WCHAR* key, long value) {
        ZT_Std_Long_Custom_Data data(value);
        ZT_Custom_Config_Item item(key);
        item.set_data(&data);
        config()->get_custom_configuration()->add_item(&item);
    }
    // Removes every custom item.
    void clear_items() {
        ZT_Custom_Configurations empty;
        config()->set_custom_configuration(&empty);
    }

    // Adds a media size (with a description of its own, `width` x `length`
    // in the media unit) and selects it.
    void select_media(const WCHAR* name, ZT_Rect_F area, BYTE units = 1, float width = 0, float length = 0) {
        ZT_Smart_Pointer<ZT_Media_Capabilities> media = caps()->get_media_capabilities();
        std::u16string description = std::u16string(name) + u"_description";
        ZT_Media_Description d(description.c_str());
        d.set_units(units);
        d.set_size(width, length);
        media->add_description(&d);
        ZT_Media_Size s(name, description.c_str());
        s.set_printable_area(area);
        media->add_size(&s);
        config()->get_media_configuration()->set_size_name(name);
        config()->get_media_configuration()->set_printable_area(area);
    }

    // Adds a resolution/colour/memory entry and selects it with its only resolution.
    void select_entry(int color_type, int color_system, float xdpi, float ydpi, long grey = 0) {
        ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> rcm = caps()->get_res_color_mem_capabilities();
        ZT_ResColorMem entry;
        entry.set_color_type(color_type);
        entry.set_color_system(color_system);
        entry.set_grey_value(grey);
        entry.add_resolution(ZT_Resolution{xdpi, ydpi});
        rcm->add_entry(&entry);
        ZT_Smart_Pointer<ZT_ResColorMem_Configuration> cfg = config()->get_res_color_mem_configuration();
        cfg->set_selected_entry(rcm->count() - 1);
        cfg->set_selected_resolution(0);
        ZT_ResColorMem_Settings s;
        s.color_count = color_type;
        s.value = grey;
        s.resolution = ZT_Resolution{xdpi, ydpi};
        cfg->set_current_setting(s);
    }

    HMODULE module = nullptr;
    ZD_Create_Plotter_Device_Function create_device = nullptr;
    ZT_Smart_Pointer<ZT_Error_Handler> handler;
    ZT_Smart_Pointer<ZT_Plotter_Class_Factory> factory;
    ZT_Smart_Pointer<ZT_Plotter_Definition> definition;
    bool loaded = false;
};

}  // namespace device_test
