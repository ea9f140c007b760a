// The functions the plug-in exports for its host (host_interface.h).
#include "host_interface.h"

#include <cstring>

#include "raster.h"
#include "raster_pixels.h"
#include "row_pipeline.h"

#define ZRHOST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

RASTER_Driver* raster_driver(ZT_Plotter_Device_Data* device) { return dynamic_cast<RASTER_Driver*>(device); }

}  // namespace

ZRHOST_EXPORT int zrhost_describe_device(ZT_Plotter_Device_Data* device, zrhost_device_info* info) {
    const RASTER_Driver* d = raster_driver(device);
    if (!d || !info) return 0;
    *info = zrhost_device_info{};
    info->model = d->m_items.Device_ID;
    info->resolution = d->m_resolution;
    info->color_mode = d->m_color_mode;
    info->color_type = d->m_color_type;
    info->color_device = d->m_color_flag;
    info->raster_width = d->m_raster_width;
    info->raster_height = d->m_raster_height;
    std::memcpy(info->printable_area, d->m_printable_area, sizeof info->printable_area);
    info->printable_width = d->m_printable_width;
    info->printable_height = d->m_printable_height;
    info->background = d->m_background;
    info->copies = d->m_copies;
    info->media_source = d->m_media_source;
    info->media_flag = d->m_media_flag;
    info->printable = d->m_printable;
    static_assert(sizeof info->paper_name == sizeof d->m_paper_name);
    std::memcpy(info->paper_name, d->m_paper_name, sizeof info->paper_name);
    info->paper_name[sizeof info->paper_name - 1] = 0;
    return 1;
}

ZRHOST_EXPORT int zrhost_read_job_queries(ZT_Plotter_Device_Data* device) {
    RASTER_Driver* d = raster_driver(device);
    if (!d) return 0;
    d->read_color_type();
    d->read_media_source();
    d->read_paper_name();
    d->read_number_of_copies();
    d->read_media_flag();
    return 1;
}

ZRHOST_EXPORT int zrhost_make_page_raster(ZT_Plotter_Device_Data* device) {
    RASTER_Driver* d = raster_driver(device);
    return d ? int(d->make_page_raster()) : ZRHOST_PAGE_RASTER_NO_DEVICE;
}

ZRHOST_EXPORT void zrhost_release_page_raster(ZT_Plotter_Device_Data* device) {
    if (RASTER_Driver* d = raster_driver(device)) d->m_raster.release();
}

ZRHOST_EXPORT Kepra::Image* zrhost_page_image(ZT_Plotter_Device_Data* device) {
    RASTER_Driver* d = raster_driver(device);
    return d ? d->m_raster.image() : nullptr;
}

ZRHOST_EXPORT void zrhost_printed_rgb_row(const uint8_t* pixels, int64_t count, uint8_t* rgb) {
    for (int64_t x = 0; x < count; ++x, pixels += 4, rgb += 3) {
        uint32_t v;
        std::memcpy(&v, pixels, 4);
        v = exchange_black_white(v);
        rgb[0] = uint8_t(v);
        rgb[1] = uint8_t(v >> 8);
        rgb[2] = uint8_t(v >> 16);
    }
}

ZRHOST_EXPORT void zrhost_set_row_workers(int32_t count) { set_row_worker_count(count); }
