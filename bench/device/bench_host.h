// The plug-in a device benchmark runs: the English edition loaded through the
// host's module loader, a host definition from its capability file, a job
// holder sending to a sink of the benchmark's choice, and the device.
#pragma once
#include <windows.h>
#include <zcfg10.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "definition/exports.h"
#include "device/raster.h"

namespace bench_device {

namespace fs = std::filesystem;

// A configuration of the sheet: the media size (empty: the capability file's
// default), the resolution/colour entry and its resolution index.
struct SheetChoice {
    std::u16string media_size;
    int entry = 0;
    int resolution = 1;
    int color_count = 256;
};

inline fs::path program_dir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? fs::path(std::string(buf, size_t(n))).parent_path() : fs::current_path();
}

inline int g_boxes = 0;
inline int count_box(void*, LPCWSTR, LPCWSTR, UINT) {
    ++g_boxes;
    return IDOK;
}

// The English edition's plug-in with a host definition from its capability
// file, configured for a printable sheet: the shipped default sheet at 600
// dots per inch in 256 colours, "Plain Paper" of the LX2310 at the standard
// line-drawing quality.
struct Host {
    explicit Host(SheetChoice choice = {}, ZR_Plotter_Sink* destination = nullptr) {
        ZR_SetMessageSink(count_box, nullptr);
        module = LoadLibraryW(ZR_FromUtf8((program_dir() / "tvpde10_10.zdi").string()).c_str());
        if (!module) return;
        auto create = reinterpret_cast<ZD_Create_Class_Factory_Function>(
            GetProcAddress(module, ZD_CREATE_CLASS_FACTORY_NAME));
        auto create_device = reinterpret_cast<ZD_Create_Plotter_Device_Function>(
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
        if (!loader->Load(definition, ZT_Caps_Loader::LOAD_ALL)) return;
        config = definition->get_plotter_configuration();
        const std::pair<const char16_t*, long> items[] = {{u"Device_ID", 1},       {u"VrixID", 0x0101},
                                                          {u"VrixOptMode", 2},     {u"VrixPrintMethod", 2},
                                                          {u"VrixRes", 2},         {u"PrintQuality", 1}};
        for (const auto& [key, value] : items) {
            ZT_Std_Long_Custom_Data data(value);
            ZT_Custom_Config_Item item(key);
            item.set_data(&data);
            config->get_custom_configuration()->add_item(&item);
        }
        if (!choice.media_size.empty()) {
            ZT_Smart_Pointer<ZT_Media_Capabilities> media_caps = definition->get_plotter_capabilities()->get_media_capabilities();
            const ZT_Media_Size* size = media_caps->get_size(choice.media_size.c_str());
            if (!size) return;
            config->get_media_configuration()->set_size_name(choice.media_size.c_str());
            config->get_media_configuration()->set_printable_area(size->get_printable_area());
        }
        ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm = config->get_res_color_mem_configuration();
        rcm->set_selected_entry(choice.entry);
        rcm->set_selected_resolution(choice.resolution);
        ZT_ResColorMem_Settings s;
        s.color_count = choice.color_count;
        s.resolution = ZT_Resolution{600, 600};
        rcm->set_current_setting(s);
        holder = new ZT_Job_Holder;
        holder->set_destination(destination ? destination : &sink);
        definition->get_shoebox()->set_job_holder(holder.get());

        device = create_device();
        device->add_reference();
        device->set_error_handler(handler);
        device->set_plotter_definition(definition.get());
        device->establish_configuration();
        ready = true;
    }
    ~Host() {
        if (device) device->release();
        if (definition) definition->get_shoebox()->set_job_holder(nullptr);
        holder.reset();
        definition.reset();
        factory.reset();
        handler.reset();
        if (module) FreeLibrary(module);
    }
    RASTER_Driver* driver() const { return static_cast<RASTER_Driver*>(device); }

    HMODULE module = nullptr;
    ZT_Smart_Pointer<ZT_Error_Handler> handler;
    ZT_Smart_Pointer<ZT_Plotter_Class_Factory> factory;
    ZT_Smart_Pointer<ZT_Plotter_Definition> definition;
    ZT_Smart_Pointer<ZT_Job_Holder> holder;
    ZR_Memory_Plotter_Sink sink;
    ZT_Plotter_Device_Data* device = nullptr;
    bool ready = false;
};

inline Host& host() {
    static Host h;
    return h;
}


}  // namespace bench_device
