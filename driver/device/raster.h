// The raster plotter device: the object the host creates for a plot, hands
// its error handler and plotter definition, and drives sheet by sheet. Each
// stage of a sheet's life lives in a file of its own:
//   raster.cpp          the object and its life cycle
//   configuration.cpp   definition copy, custom items, resolution, margins, palette
//   job_queries.cpp     paper source, PJL paper name, copies, media flag
//   page_raster.cpp     the page raster
//   begin_picture.cpp   job preparation
//   table_extract.cpp   colour-table extraction
//   rasterdraw.cpp      drawing actions
//   image_strips.cpp    image-source strips
//   end_picture.cpp     job output
//   row_pipeline.cpp    row extraction and colour processing, on every core
//   zyprg.cpp           the printer command writer
//   packet_file.cpp     the packet-file builder
//   status_window.cpp   the print-status window
#pragma once
#include <zcfg10.h>

#include <cstdint>
#include <cstdio>

#include "raster_buffer.h"
#include "shared_tables.h"

class RASTER_Driver : public ZT_Plotter_Device_Data {
public:
    RASTER_Driver();
    ~RASTER_Driver() override;

    // Host operations (their place in the table of virtual operations is
    // fixed: the host calls by position).
    void* get_extension() override;
    ZT_Renderer_Options& get_renderer_options() override;
    const ZT_Renderer_Options& get_renderer_options() const override;
    ZT_Option_Table* get_option_table() override;
    int establish_configuration() override;
    void begin_picture(const ZT_Document_Info& info) override;
    void end_picture() override;
    void update(const ZT_Int_Rect& rect) override;
    void host_notify() override;
    void set_plotter_definition(ZT_Plotter_Definition* definition) override;
    void set_error_handler(ZT_Smart_Pointer<ZT_Error_Handler> handler) override;
    ZT_Plotter_Definition* get_plotter_definition() override;

    // The device's own operations, continuing the table.
    virtual void spd_initialize_palette();
    virtual int is_job_cancelled();
    virtual void set_current_driver(RASTER_Driver* device);
    virtual int write_output(const void* buffer, int length);
    virtual void read_color_type();
    virtual void read_media_source();
    virtual void read_paper_name();
    virtual void read_number_of_copies();
    virtual void read_media_extent();
    virtual void read_media_flag();

    // Advances the image-request serial by one, skipping 0 (and wrapping
    // from the largest int to the smallest without overflow).
    int next_request_serial() {
        m_request_serial = m_request_serial == INT32_MAX ? INT32_MIN : m_request_serial + 1;
        if (m_request_serial == 0) m_request_serial = 1;
        return m_request_serial;
    }

    // The sheet's page raster for the colour mode (page_raster.cpp): 0, or
    // the number of the message of why none was made.
    UINT make_page_raster();

    // Job preparation.
    int probe_print_modes(const void* database);
    static int file_exists(const WCHAR* path);
    // Colour-table extraction for the print-mode key {quality level, print
    // mode, table-block code}: 1 when every table the job has was written,
    // 0 on a failure (the caller shows the printer-error box).
    int extract_colour_tables(const void* database, const int16_t key[3]);

    // The device's definition copy (owned by the device; null before the
    // first set_plotter_definition).
    ZT_Plotter_Definition* definition_copy() const { return m_plotter_definition; }
    ZT_Plotter_IO* plotter_io() const { return m_plotter_io.get(); }

    // The custom items as read (see configuration.cpp for their defaults).
    struct CustomItems {
        int Device_ID = 0, VrixID = 0;
        int PaperHeadEdge = 0, DryScan = 0, DryPage = 0, SaftyLead = 0, CutSpeed = 0;
        int VrixOptMode = 2, PrintQuality = 1, VrixPrintMethod = 2, VrixRes = 2;
        int SelectedColor = 1, SelectedMono = 1, StrongColor = 0, StrongCAD = 0;
        int ColorMatch = 1, BrightColor = 2, BrightCAD = 2, BrightMono = 2, BrightBkink = 2;
    };

    // ---------------------------------------------------------------------
    // Members (public: the device's stages and its tests read them).
    ZT_Smart_Pointer<ZT_Plotter_IO> m_plotter_io;
    ZT_Job* m_job = nullptr;
    int m_request_serial = 1;
    uint8_t m_media_in_mm = 0;
    int m_resolution = 0;
    uint32_t m_background = 0;
    int m_raster_layout[3] = {3, 3, 3};
    int m_color_mode = 0;
    ZT_Palette m_palette;
    float m_printable_area[4] = {0, 0, 0, 0};  // x min, x max, y min, y max in dots
    int m_raster_width = 0, m_raster_height = 0;
    int m_raster_offset_x = 0, m_raster_offset_y = 0;
    int m_printable_width = 0, m_printable_height = 0;
    int m_drawn_extent[4] = {0, 0, 0, 0};
    uint8_t m_write_failed = 0;
    int m_color_flag = 0;
    int m_color_type = 0;
    char m_paper_name[128] = {};
    int m_copies = 0;
    int m_media_flag = 0;
    CustomItems m_items;
    int m_media_code = 0, m_media_code2 = 0;
    char m_media_db_path[MAX_PATH] = {};
    int m_custom_paper_width = 0, m_custom_paper_length = 0;
    int m_resolution_factor_x = 1, m_resolution_factor_y = 1;
    int m_brightness = 2;
    int m_pale_color = 0;
    int m_job_state = 0;
    int m_printable = 0;
    int m_media_source = 0;
    WCHAR m_temp_dir[2048] = {};
    ZT_Document_Info m_document_info;
    Raster_Buffer m_raster;

private:
    void register_action(int number, ZT_Action_Function function);
    void read_custom_items();
};

// Module-wide state of the device (one job at a time).
extern RASTER_Driver* g_CurrentDriver;      // the device whose action runs now
extern int g_PaletteColorTable[256][3];     // red, green, blue of each palette index
extern int g_IndexedGreyFlag;               // 8-bit rows are reduced to grey
extern int g_RgbGreyFlag;                   // RGB rows are reduced to grey
extern QualityTables g_DeviceQualityTables; // the device's quality and working tables

// The media database queries of the print-mode probe (the library's in the
// device; a test gives stand-ins of its own).
struct PrintModeQueries {
    int16_t (*quality_levels)(const void* database, uint16_t id);
    int16_t (*print_mode_mask)(const void* database, uint16_t id, int16_t level);
    int16_t (*print_mode_params)(const void* database, uint16_t id, int16_t level, int16_t mode, uint16_t out[6]);
};
// Fills the quality and mode fields of both quality tables with the levels
// and print modes that the media offers at the device resolution (dots per
// inch); 1, or 0 when a parameter query fails (rows filled so far stay).
extern "C" int ProbePrintModes(const PrintModeQueries* queries, const void* database, uint16_t id, int resolution,
                               QualityTables* tables);
// The media database queries of a job whose failure the job reports, though
// a database that has answered the queries before them in the same job
// answers them too: the library's, unless a test puts stand-ins in their
// place to see the failure reported.
struct JobMediaQueries {
    PrintModeQueries probe;  // the job start's print-mode probe
    int16_t (*field3_and_4)(const void* database, uint16_t id, uint16_t out[2]);  // the job output's media codes
    int16_t (*preproc_hint)(const void* database, uint16_t id, const int16_t key[3], uint32_t* out);
};
extern JobMediaQueries g_JobMediaQueries;

// The revision line of the device's source, carried by its exceptions.
extern const WCHAR g_DeviceRevision[];
// Raises a host exception of the device with a numbered resource string as text.
[[noreturn]] void raise_device_severe(UINT string_id, const WCHAR* expression);

// The exported entry: a new device, or null when there is no memory.
extern "C" ZT_Plotter_Device_Data* ZD_Create_Plotter_Device();
typedef ZT_Plotter_Device_Data* (*ZD_Create_Plotter_Device_Function)();
#define ZD_CREATE_PLOTTER_DEVICE_NAME "ZD_Create_Plotter_Device"

// Sends the packet file to the plotter I/O object once per copy of the
// device's job, in chunks of 4096 bytes (files of at most 65536 bytes) or
// 65536 bytes, stepping the print-status bars and asking the cancel query
// after each copy. 0 when the file cannot be measured or no buffer is had.
extern "C" int send_packet_file(RASTER_Driver* device, std::FILE* packets);

// Drawing actions (registered in the host's action table).
void raster_plotter_draw_dci_dot(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                                 const uint32_t* color);
void raster_plotter_draw_over400dpi_dci_dot(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                                            const uint32_t* color);
void raster_plotter_draw_dci_polytriangle(ZT_Renderer_Data* device, const ZT_Rendition& r, int count,
                                          const ZT_DCI_Point* points);
void raster_plotter_draw_dc_image_action(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DC_Point& p,
                                         const ZT_Shared_Image& image);
void raster_plotter_draw_dci_image_action(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                                          const ZT_Shared_Image& image);
void raster_plotter_draw_dci_bitonal_image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                                           const ZT_DCI_Point& second, int stride, const uint8_t* rows,
                                           const ZT_Bitonal_Format& format);
void raster_plotter_draw_index8_image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                                      const ZT_DCI_Point& second, int stride, const uint8_t* rows);
void raster_plotter_draw_rgb32_image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                                     const ZT_DCI_Point& second, int stride, const uint8_t* rows);
void raster_plotter_clear_drawing_buffer(ZT_Renderer_Data* device);
void raster_plotter_draw_dci_ism_image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& top_left,
                                       ZT_Image_Source* source);
