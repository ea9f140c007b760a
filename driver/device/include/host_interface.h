// What the plug-in gives its host beyond the platform's plug-in interface
// (the exported entries, the device's table of virtual operations, the job
// holder and the plotter I/O): a description of the configured device for
// the host's reports, and the device's own steps for a preview of a sheet
// drawn without a job. Plain C functions, exported by these names; a host
// looks them up in the loaded module (GetProcAddress) as it does the
// plug-in's other entries. `device` is always a device made by the same
// plug-in's ZD_Create_Plotter_Device; the functions answer 0, null or
// nothing for any other (or a null) device.
#pragma once
#include <stdint.h>

class ZT_Plotter_Device_Data;
namespace Kepra {
class Image;
}

// The device's configuration as established, and after begin_picture what
// the job start read.
struct zrhost_device_info {
    int32_t model;                // 0 LX2210, 1 LX2310, 2 LX2410
    int32_t resolution;           // dots per inch
    int32_t color_mode;           // 0 indexed, 1 RGB, 2 bitonal
    int32_t color_type;           // > 0 colour, 0 or below monochrome
    int32_t color_device;         // 1 for a colour printer
    int32_t raster_width;         // renderer window: the page raster is one
    int32_t raster_height;        // dot larger each way
    float printable_area[4];      // x min, x max, y min, y max in dots
    int32_t printable_width, printable_height;
    uint32_t background;          // paper colour, red in bits 0-7
    int32_t copies;
    int32_t media_source;
    int32_t media_flag;
    int32_t printable;            // after begin_picture: 1 when the job can print
    char paper_name[128];         // the printer's name of the paper, or empty
};

extern "C" {

// Fills `info`; 1, or 0 when `device` is not this plug-in's device.
int zrhost_describe_device(ZT_Plotter_Device_Data* device, zrhost_device_info* info);
typedef int (*zrhost_describe_device_function)(ZT_Plotter_Device_Data* device, zrhost_device_info* info);

// Runs the device's job queries as a job start runs them (colour type, media
// source, paper name, copies, media flag), so that a description shows what
// a job would see; 1, or 0 when `device` is not this plug-in's device.
int zrhost_read_job_queries(ZT_Plotter_Device_Data* device);
typedef int (*zrhost_read_job_queries_function)(ZT_Plotter_Device_Data* device);

// Makes the sheet's page raster as begin_picture makes it, replacing any
// earlier one: ZRHOST_PAGE_RASTER_MADE, or why none was made.
enum {
    ZRHOST_PAGE_RASTER_MADE = 0,
    ZRHOST_PAGE_RASTER_NO_LAYOUT = 116,   // the colour mode has no page raster
    ZRHOST_PAGE_RASTER_NO_IMAGE = 107,    // the image could not be made
    ZRHOST_PAGE_RASTER_INVALID = 108,
    ZRHOST_PAGE_RASTER_NO_CONTEXT = 109,
    ZRHOST_PAGE_RASTER_NO_DEVICE = -1,
};
int zrhost_make_page_raster(ZT_Plotter_Device_Data* device);
typedef int (*zrhost_make_page_raster_function)(ZT_Plotter_Device_Data* device);

// Lets the page raster go.
void zrhost_release_page_raster(ZT_Plotter_Device_Data* device);
typedef void (*zrhost_release_page_raster_function)(ZT_Plotter_Device_Data* device);

// The page raster's image (1, 8 or 32 bits a pixel), or null when there is none.
Kepra::Image* zrhost_page_image(ZT_Plotter_Device_Data* device);
typedef Kepra::Image* (*zrhost_page_image_function)(ZT_Plotter_Device_Data* device);

// `count` pixels of a 32-bit page row (4 bytes each) as they print: red,
// green, blue bytes with the page's exchange of black and white undone.
void zrhost_printed_rgb_row(const uint8_t* pixels, int64_t count, uint8_t* rgb);
typedef void (*zrhost_printed_rgb_row_function)(const uint8_t* pixels, int64_t count, uint8_t* rgb);

// How many workers convert the rows of the next jobs: 0 follows the machine
// (the processors the process may run on), 1 converts every row on the
// host's thread; a negative count counts as 0. The job is the same to the
// byte for any count.
void zrhost_set_row_workers(int32_t count);
typedef void (*zrhost_set_row_workers_function)(int32_t count);

}  // extern "C"
