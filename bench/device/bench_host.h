// The plug-in a device benchmark runs: the English edition loaded through the
// host's module loader, a host definition from its capability file, a job
// holder sending to a sink of the benchmark's choice, and the device.
#pragma once
#include <windows.h>
#include <zcfg10.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loaded_edition.h"
#include "raster.h"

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
        edition.emplace(program_dir());
        if (!edition->loaded) return;
        ZT_Smart_Pointer<ZT_Plotter_Definition> definition = edition->definition;
        ZT_Smart_Pointer<ZT_Plotter_Configuration> config = edition->config();
        const std::pair<const char16_t*, long> items[] = {{u"Device_ID", 1},       {u"VrixID", 0x0101},
                                                          {u"VrixOptMode", 2},     {u"VrixPrintMethod", 2},
                                                          {u"VrixRes", 2},         {u"PrintQuality", 1}};
        for (const auto& [key, value] : items) edition->set_item(key, value);
        if (!choice.media_size.empty()) {
            ZT_Smart_Pointer<ZT_Media_Capabilities> media_caps = edition->caps()->get_media_capabilities();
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

        device = edition->create_device();
        device->add_reference();
        device->set_error_handler(edition->handler);
        device->set_plotter_definition(definition.get());
        device->establish_configuration();
        ready = true;
    }
    ~Host() {
        if (device) device->release();
        if (edition && edition->definition) edition->definition->get_shoebox()->set_job_holder(nullptr);
        holder.reset();
        edition.reset();
    }
    RASTER_Driver* driver() const { return static_cast<RASTER_Driver*>(device); }

    std::optional<device_test::LoadedEdition> edition;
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
