// The device object: its table of virtual operations, life cycle, custom
// items, resolution and margins, palettes and actions, job queries, and the
// exceptions it raises.
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "device_fixture.h"
#include "job_queries.h"

namespace device_test {
namespace {

// ---------------------------------------------------------------------------
// The host calls the device's operations by their place in the table, so
// each must stand where the host expects it. A pointer to a virtual member
// holds its byte offset in the table plus one; the destructor takes the
// first two places, so position p (from 1 on) is place p + 1.
template <class M>
long table_position(M member) {
    static_assert(sizeof(M) == 2 * sizeof(void*));
    std::uintptr_t word;
    std::memcpy(&word, &member, sizeof word);
    EXPECT_EQ(word % sizeof(void*), 1u) << "not a virtual operation";
    return long(word / sizeof(void*)) - 1;
}

TEST(DeviceTable, OperationsStandAtTheirPositions) {
    using D = RASTER_Driver;
    ZT_Renderer_Options& (D::*options)() = &D::get_renderer_options;
    const ZT_Renderer_Options& (D::*options_const)() const = &D::get_renderer_options;
    const std::pair<long, long> positions[] = {
        {table_position(&D::get_extension), 1},
        {table_position(options), 2},
        {table_position(options_const), 3},
        {table_position(&D::optimize_current_options), 4},
        {table_position(&D::optimize_current_renderer_options), 5},
        {table_position(&D::get_option_table), 6},
        {table_position(&D::establish_configuration), 7},
        {table_position(&D::establish_all), 8},
        {table_position(&D::begin_picture), 9},
        {table_position(&D::begin_picture_all), 10},
        {table_position(&D::end_picture), 11},
        {table_position(&D::end_picture_all), 12},
        {table_position(&D::update), 13},
        {table_position(&D::update_all), 14},
        {table_position(&D::host_notify), 15},
        {table_position(&D::set_plotter_definition), 16},
        {table_position(&D::set_error_handler), 17},
        {table_position(&D::get_plotter_definition), 18},
        {table_position(&D::get_banding_requirements), 19},
        {table_position(&D::get_banding_rectangle), 20},
        {table_position(&D::is_preplot_pass), 21},
        {table_position(&D::can_alpha_blend), 22},
        {table_position(&D::truetype_text_info), 23},
        {table_position(&D::set_true_bounds), 24},
        {table_position(&D::set_current_viewport_bounds), 25},
        {table_position(&D::get_tessellate_text_to_triangles), 26},
        {table_position(&D::set_plot_transparency), 27},
        {table_position(&D::get_plot_transparency), 28},
        {table_position(&D::spd_initialize_palette), 29},
        {table_position(&D::is_job_cancelled), 30},
        {table_position(&D::set_current_driver), 31},
        {table_position(&D::write_output), 32},
        {table_position(&D::read_color_type), 33},
        {table_position(&D::read_media_source), 34},
        {table_position(&D::read_paper_name), 35},
        {table_position(&D::read_number_of_copies), 36},
        {table_position(&D::read_media_extent), 37},
        {table_position(&D::read_media_flag), 38},
    };
    for (const auto& [found, expected] : positions) EXPECT_EQ(found, expected);
}

TEST_F(DeviceTest, HostCallsReachTheDeviceThroughTheBase) {
    make_device(false);
    ZT_Plotter_Device_Data* base = device.base();
    EXPECT_EQ(base->get_extension(), nullptr);
    EXPECT_EQ(&base->get_renderer_options(), &device->get_renderer_options());
    EXPECT_EQ(base->get_renderer_options().get_buffer_depth(), 8);
    EXPECT_EQ(base->get_renderer_options().get_window_width(), 32767);
    EXPECT_EQ(base->get_renderer_options().get_window_height(), 32767);
    EXPECT_EQ(base->get_renderer_options().get_pixel_aspect(), 1.0f);
    EXPECT_EQ(base->get_renderer_options().get_window_origin_x(), 0);
    EXPECT_EQ(base->get_renderer_options().get_window_origin_y(), 0);
    ASSERT_NE(base->get_option_table(), nullptr);
    EXPECT_EQ(base->get_option_table(), device->ZT_Plotter_Device_Data::get_option_table());
    EXPECT_EQ(base->establish_configuration(), 0);
    EXPECT_GT(device->m_resolution, 0);  // the device's own operation ran
    // A new definition each time, owned by the caller; the copy stays.
    ZT_Plotter_Definition* a = base->get_plotter_definition();
    ZT_Plotter_Definition* b = base->get_plotter_definition();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a, device->definition_copy());
    // The driver's own definition (it names the driver's help file), made
    // with the device's error handler.
    ZT_String help_file, help_topic;
    EXPECT_TRUE(a->get_driver_hints_helpfile(help_file, help_topic));
    EXPECT_FALSE(help_file.is_empty());
    EXPECT_EQ(a->get_error_handler().get(), edition.handler.get());
    delete a;
    delete b;
    EXPECT_TRUE(device->definition_copy()->get_plotter_configuration());
}

// ---------------------------------------------------------------------------
// Life cycle.
TEST_F(DeviceTest, ConstructionRegistersTheFiveActionsInOrder) {
    DeviceRef d(edition.create_device());
    ASSERT_NE(d.get(), nullptr);
    for (int number : {87, 13, 89, 91, 114}) {
        const ZT_Action_Record& a = d->action(number);
        EXPECT_EQ(a.owner, d.base()) << number;
        EXPECT_NE(a.function, nullptr) << number;
        EXPECT_EQ(a.reserved, 0);
        EXPECT_EQ(a.enabled, 1);
    }
    for (int number : {97, 101, 105}) EXPECT_EQ(d->action(number).enabled, 0) << number;
    EXPECT_FALSE(d->standard_actions());
    EXPECT_EQ(d->m_request_serial, 1);
    EXPECT_EQ(d->is_job_cancelled(), 0);
    EXPECT_EQ(d->m_color_type, 0);
    EXPECT_EQ(d->m_resolution_factor_x, 1);
    EXPECT_EQ(d->m_resolution_factor_y, 1);
}

TEST_F(DeviceTest, DestroyedInEveryOrderTheHostAllows) {
    const long live = ZR_LiveObjects();
    for (int steps = 0; steps <= 3; ++steps) {
        DeviceRef d(edition.create_device());
        ASSERT_NE(d.get(), nullptr);
        if (steps >= 1) d.base()->set_error_handler(edition.handler);
        if (steps >= 2) d.base()->set_plotter_definition(edition.definition.get());
        if (steps >= 3) d.base()->establish_configuration();
        EXPECT_EQ(d->m_raster.image(), nullptr);
        d.reset();
        EXPECT_EQ(ZR_LiveObjects(), live) << "after " << steps << " steps";
    }
}

TEST_F(DeviceTest, SecondDefinitionReplacesTheCopyAndRereadsTheItems) {
    edition.set_item(u"ColorMatch", 3);
    make_device();
    ZT_Plotter_Definition* first = device->definition_copy();
    EXPECT_EQ(device->m_items.ColorMatch, 3);
    edition.set_item(u"ColorMatch", 0);
    device.base()->set_plotter_definition(edition.definition.get());
    EXPECT_NE(device->definition_copy(), first);
    EXPECT_EQ(device->m_items.ColorMatch, 0);
    EXPECT_EQ(device->plotter_io()->get_definition(), device->definition_copy());
}

// Items without a default keep the earlier definition's value when the new
// one lacks them; items with a default go back to it.
TEST_F(DeviceTest, SecondDefinitionKeepsItemsThatHaveNoDefault) {
    edition.set_item(u"Device_ID", 2);
    edition.set_item(u"VrixID", 0x0131);
    edition.set_item(u"DryPage", 3);
    edition.set_item(u"CutSpeed", 1);
    edition.set_item(u"VrixOptMode", 4);
    edition.set_item(u"BrightMono", 0);
    make_device();
    edition.clear_items();
    device.base()->set_plotter_definition(edition.definition.get());
    const RASTER_Driver::CustomItems& i = device->m_items;
    EXPECT_EQ(i.Device_ID, 2);
    EXPECT_EQ(i.VrixID, 0x0131);
    EXPECT_EQ(i.DryPage, 3);
    EXPECT_EQ(i.CutSpeed, 1);
    EXPECT_EQ(i.VrixOptMode, 2);
    EXPECT_EQ(i.BrightMono, 2);
}

TEST_F(DeviceTest, FailedCopyKeepsTheOldDefinition) {
    make_device();
    ZT_Plotter_Definition* held = device->definition_copy();
    // A host definition without meta capabilities cannot be copied.
    ZT_Std_Plotter_Definition empty(edition.handler);
    Raised r = raised_by([&] { device.base()->set_plotter_definition(&empty); });
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.code, 101);
    EXPECT_EQ(device->definition_copy(), held);
    EXPECT_EQ(device->plotter_io()->get_definition(), held);
    EXPECT_EQ(device.base()->establish_configuration(), 0);
}

TEST_F(DeviceTest, ShortWriteAbortsTheJobAndDropsTheRest) {
    make_device();
    ZR_Memory_Plotter_Sink sink;
    sink.accept_limit = 5;
    ZT_Job_Holder* holder = new ZT_Job_Holder;
    ZT_Smart_Pointer<ZT_Job_Holder> keep(holder);
    holder->set_destination(&sink);
    edition.definition->get_shoebox()->set_job_holder(holder);
    // The copy shares the host's shoebox: the holder installed now is seen.
    device->m_job = device->definition_copy()->get_shoebox()->get_job_holder()->get_job();
    ASSERT_EQ(device->m_job, holder->get_job());
    ASSERT_TRUE(device->plotter_io()->open());
    EXPECT_EQ(device->write_output("abcd", 4), 0);
    EXPECT_EQ(device->write_output("efgh", 4), 1);  // one byte taken, three lost
    EXPECT_EQ(holder->get_job()->abort_reports(), 1);
    EXPECT_EQ(device->write_output("ijkl", 4), 1);  // dropped: not written, and said so
    EXPECT_EQ(sink.data.size(), 5u);
    EXPECT_EQ(sink.writes, 2);
    EXPECT_EQ(holder->get_job()->abort_reports(), 1);
    device->plotter_io()->close();
    edition.definition->get_shoebox()->set_job_holder(nullptr);
}

TEST_F(DeviceTest, CancelQueryFollowsTheJob) {
    make_device();
    EXPECT_EQ(device->is_job_cancelled(), 0);
    ZT_Smart_Pointer<ZT_Job_Holder> holder(new ZT_Job_Holder);
    device->m_job = holder->get_job();
    EXPECT_EQ(device->is_job_cancelled(), 0);
    holder->get_job()->set_cancelled(true);
    EXPECT_EQ(device->is_job_cancelled(), 1);
    device->m_job = nullptr;
}

// ---------------------------------------------------------------------------
// Exceptions of the life cycle and the configuration, as one table.
struct ExceptionCase {
    const char* what;
    int severity;
    long code;
    const char16_t* expression;
    const char16_t* message;  // null: the resource module's text, not checked here
};

TEST_F(DeviceTest, EveryExceptionOfTheConfiguration) {
    auto fresh = [&] {
        device.assign(edition.create_device());
        ASSERT_NE(device.get(), nullptr);
    };
    struct Run {
        ExceptionCase expected;
        std::function<void()> run;
    };
    ZT_Smart_Pointer<ZT_Media_Configuration> media = edition.config()->get_media_configuration();
    const ZT_String configured_size = media->get_size_name();
    const std::vector<Run> runs = {
        {{"no class factory", 2, 100, u".\\raster", u"pCF"},
         [&] {
             fresh();
             ZR_FailObjectAllocation(0);
             device.base()->set_error_handler(edition.handler);
         }},
        {{"no plotter I/O object", 2, 100, u".\\raster", u"m_plotter_io"},
         [&] {
             fresh();
             ZR_FailObjectAllocation(1);
             device.base()->set_error_handler(edition.handler);
         }},
        {{"no new definition", 2, 101, u"RASTER_Driver::get_plotter_definition", u".\\raster"},
         [&] {
             make_device(false);
             ZR_FailObjectAllocation(0);
             device.base()->get_plotter_definition();
         }},
        {{"no definition copy", 2, 101, u"RASTER_Driver::set_plotter_definition", u".\\raster"},
         [&] {
             fresh();
             device.base()->set_error_handler(edition.handler);
             ZR_FailObjectAllocation(0);
             device.base()->set_plotter_definition(edition.definition.get());
         }},
        {{"unknown media size", 2, 101, u"RASTER_Driver::establish_configuration", u".\\raster"},
         [&] {
             make_device(false);
             device->definition_copy()->get_plotter_configuration()->get_media_configuration()->set_size_name(u"none");
             device.base()->establish_configuration();
         }},
        {{"selected entry outside the capabilities", 2, 101, u"RASTER_Driver::establish_configuration",
          u".\\raster"},
         [&] {
             make_device(false);
             device->definition_copy()->get_plotter_configuration()->get_res_color_mem_configuration()
                 ->set_selected_entry(99);
             device.base()->establish_configuration();
         }},
        {{"resolution outside the entry", 2, 101, u"RASTER_Driver::establish_configuration", u".\\raster"},
         [&] {
             make_device(false);
             device->definition_copy()->get_plotter_configuration()->get_res_color_mem_configuration()
                 ->set_selected_resolution(7);
             device.base()->establish_configuration();
         }},
        {{"no definition yet", 2, 101, u"RASTER_Driver::establish_configuration", u".\\raster"},
         [&] {
             fresh();
             device.base()->set_error_handler(edition.handler);
             device.base()->establish_configuration();
         }},
        {{"media size without its description", 2, 101, u"RASTER_Driver::establish_configuration", u".\\raster"},
         [&] {
             make_device(false);
             ZT_Plotter_Definition* copy = device->definition_copy();
             ZT_Media_Size orphan(u"Orphan", u"no such description");
             copy->get_plotter_capabilities()->get_media_capabilities()->add_size(&orphan);
             copy->get_plotter_configuration()->get_media_configuration()->set_size_name(u"Orphan");
             device.base()->establish_configuration();
         }},
        {{"no resolution/colour/memory capabilities", 2, 101, u"RASTER_Driver::establish_configuration",
          u".\\raster"},
         [&] {
             make_device(false);
             device->definition_copy()->get_plotter_capabilities()->set_res_color_mem_capabilities(nullptr);
             device.base()->establish_configuration();
         }},
        {{"no resolution/colour/memory configuration", 2, 101, u"RASTER_Driver::establish_configuration",
          u".\\raster"},
         [&] {
             make_device(false);
             device->definition_copy()->get_plotter_configuration()->set_res_color_mem_configuration(nullptr);
             device.base()->establish_configuration();
         }},
        {{"no plotter configuration", 2, 101, u"RASTER_Driver::establish_configuration", u".\\raster"},
         [&] {
             make_device(false);
             device->definition_copy()->set_plotter_configuration(nullptr);
             device.base()->establish_configuration();
         }},
        {{"unsupported colour mode", 4, 102, u"RASTER_Driver::spd_initialize_palette", nullptr},
         [&] {
             edition.select_entry(256, 3, 300, 300);
             make_device(false);
         }},
    };
    for (const Run& run : runs) {
        Raised r = raised_by(run.run);
        ZR_ClearObjectAllocationFailure();
        const ExceptionCase& e = run.expected;
        EXPECT_TRUE(r.raised) << e.what;
        EXPECT_EQ(r.severity, e.severity) << e.what;
        EXPECT_EQ(r.code, e.code) << e.what;
        EXPECT_EQ(r.expression, e.expression) << e.what;
        if (e.message) { EXPECT_EQ(r.message, e.message) << e.what; }
    }
}

// ---------------------------------------------------------------------------
// Custom items.
TEST_F(DeviceTest, ItemsTakeTheirDefaultsWhenAbsent) {
    edition.clear_items();
    make_device();
    const RASTER_Driver::CustomItems& i = device->m_items;
    EXPECT_EQ(i.VrixOptMode, 2);
    EXPECT_EQ(i.PrintQuality, 1);
    EXPECT_EQ(i.VrixPrintMethod, 2);
    EXPECT_EQ(i.VrixRes, 2);
    EXPECT_EQ(i.SelectedColor, 1);
    EXPECT_EQ(i.SelectedMono, 1);
    EXPECT_EQ(i.StrongColor, 0);
    EXPECT_EQ(i.StrongCAD, 0);
    EXPECT_EQ(i.ColorMatch, 1);
    EXPECT_EQ(i.BrightColor, 2);
    EXPECT_EQ(i.BrightCAD, 2);
    EXPECT_EQ(i.BrightMono, 2);
    EXPECT_EQ(i.BrightBkink, 2);
    EXPECT_EQ(i.Device_ID, 0);
    EXPECT_EQ(device->m_background, 0xFF000000u);
}

TEST_F(DeviceTest, ItemValuesAndTheirLimits) {
    struct Case {
        const char16_t* key;
        long value;
        int RASTER_Driver::CustomItems::*member;
        int expected;
    };
    using CI = RASTER_Driver::CustomItems;
    const Case cases[] = {
        {u"Device_ID", 2, &CI::Device_ID, 2},       {u"Device_ID", 3, &CI::Device_ID, 0},
        {u"Device_ID", -1, &CI::Device_ID, 0},      {u"PrintQuality", 2, &CI::PrintQuality, 2},
        {u"PrintQuality", 3, &CI::PrintQuality, 1}, {u"BrightColor", 4, &CI::BrightColor, 4},
        {u"BrightColor", 5, &CI::BrightColor, 2},   {u"BrightBkink", -1, &CI::BrightBkink, 2},
        {u"ColorMatch", 3, &CI::ColorMatch, 3},     {u"ColorMatch", 4, &CI::ColorMatch, 1},
        {u"DryPage", 8, &CI::DryPage, 8},           {u"DryPage", 9, &CI::DryPage, 0},
        {u"DryScan", 6, &CI::DryScan, 6},           {u"DryScan", 7, &CI::DryScan, 0},
        {u"SaftyLead", 2, &CI::SaftyLead, 2},       {u"SaftyLead", 3, &CI::SaftyLead, 0},
        {u"CutSpeed", 3, &CI::CutSpeed, 3},         {u"CutSpeed", 4, &CI::CutSpeed, 0},
        {u"PaperHeadEdge", 1, &CI::PaperHeadEdge, 1}, {u"PaperHeadEdge", 2, &CI::PaperHeadEdge, 0},
        {u"SelectedColor", 0, &CI::SelectedColor, 0}, {u"SelectedMono", 2, &CI::SelectedMono, 1},
        {u"StrongColor", 1, &CI::StrongColor, 1},   {u"StrongCAD", 0, &CI::StrongCAD, 0},
        {u"VrixID", 0x8001, &CI::VrixID, 0x8001},   {u"VrixID", -32768, &CI::VrixID, -32768},
        {u"VrixRes", 8, &CI::VrixRes, 8},           {u"VrixRes", 1L << 40, &CI::VrixRes, 2},
    };
    for (const Case& c : cases) {
        edition.clear_items();
        edition.set_item(c.key, c.value);
        make_device();
        EXPECT_EQ(device->m_items.*c.member, c.expected) << ZR_ToUtf8(c.key) << " = " << c.value;
    }
}

TEST_F(DeviceTest, BackgroundKeepsRedLowAndIsAlwaysOpaque) {
    const std::pair<long, uint32_t> cases[] = {
        {0x00FFFFFF, 0xFFFFFFFFu}, {0x000000FF, 0xFF0000FFu}, {0x7F123456, 0xFF123456u}};
    for (const auto& [item, expected] : cases) {
        edition.set_item(u"RASTER_RGB_Back_Color", item);
        make_device();
        EXPECT_EQ(device->m_background, expected);
    }
}

// ---------------------------------------------------------------------------
// Resolution, margins and raster size.
TEST_F(DeviceTest, WorkedExampleAt300Dpi) {
    edition.select_media(u"Example", ZT_Rect_F{5.0f, 3.0f, 80.0f, 60.0f});
    edition.select_entry(256, 0, 300, 300);
    make_device();
    EXPECT_EQ(device->m_resolution, 300);
    EXPECT_EQ(device->m_media_in_mm, 1);
    EXPECT_EQ(device->m_printable_width, 886);
    EXPECT_EQ(device->m_printable_height, 675);
    EXPECT_EQ(device->m_raster_width, 895);
    EXPECT_EQ(device->m_raster_height, 675);
    EXPECT_EQ(device->m_raster_offset_x, 0);
    EXPECT_EQ(device->m_raster_offset_y, 0);
    // 300 x (5 / 25.4) and so on, in single precision.
    EXPECT_FLOAT_EQ(device->m_printable_area[0], 300.0f * (5.0f / 25.4f));
    EXPECT_FLOAT_EQ(device->m_printable_area[3], 300.0f * (60.0f / 25.4f));
    const ZT_Renderer_Options& current = device->current_renderer_options();
    EXPECT_EQ(current.get_window_width(), 895);
    EXPECT_EQ(current.get_window_height(), 675);
    EXPECT_FLOAT_EQ(current.get_pattern_scale(), 150.0f);
    EXPECT_EQ(current.get_color_system(), 0);
    EXPECT_FALSE(device->plotter_options().get_fat_dots_as_squares());
}

TEST_F(DeviceTest, DotsMediaRoundsHalvesUpwardWithoutTheMillimetreStep) {
    // Not in millimetres: 100 dots per inch and the area taken as dots.
    edition.select_media(u"Dots", ZT_Rect_F{-2.5f, 0.5f, 100.5f, 50.49f}, 0);
    make_device();
    EXPECT_EQ(device->m_resolution, 100);
    // X1 = -2, X2 = 101, Y1 = 1, Y2 = 50: w = 103, h = 49 + 2.
    EXPECT_EQ(device->m_printable_width, 104);
    EXPECT_EQ(device->m_printable_height, 51);
    EXPECT_EQ(device->m_raster_width, 113);
}

// Rounding, each axis's resolution, the truncated resolution and the
// single-precision millimetre constant, each in a case that tells it from
// the near alternatives.
TEST_F(DeviceTest, GeometryOfThePrintableArea) {
    struct Case {
        const char* what;
        ZT_Rect_F area;
        BYTE units;
        float xdpi, ydpi;
        int resolution, printable_width, printable_height, raster_width;
        float first_x;  // m_printable_area[0], or NaN when not checked
    };
    const float unchecked = std::nanf("");
    const Case cases[] = {
        // Dots: X1 = floor(-2.7 + 0.5) = -3 (not -2), X2 = 101, Y1 = 1, Y2 = 50:
        // w = 104, h = 49 + 2.
        {"negative value in dots", ZT_Rect_F{-2.7f, 0.5f, 100.5f, 50.49f}, 0, 600, 600, 100, 105, 51, 114, -2.7f},
        // x at 300 dpi as in the worked example (X1 59, X2 945); y at 600 dpi:
        // Y1 = round(70.87) = 71, Y2 = round(1417.32) = 1417, h = 1345 + 2.
        {"x and y resolutions differ", ZT_Rect_F{5, 3, 80, 60}, 1, 300, 600, 300, 886, 1347, 895, unchecked},
        // 300.9 dpi is 300 dots per inch, but the area is scaled by 300.9:
        // X1 = round(59.23) = 59, X2 = round(947.72) = 948, Y1 = round(35.54) = 36,
        // Y2 = round(710.79) = 711.
        {"fractional resolution", ZT_Rect_F{5, 3, 80, 60}, 1, 300.9f, 300.9f, 300, 889, 676, 898, unchecked},
        // 300 x (0.80433327 / 25.4) in single precision is 9.5 exactly, which
        // rounds to 10 (in double precision it is 9.499999, which rounds to 9).
        {"single-precision millimetres", ZT_Rect_F{0.80433327f, 3, 80, 60}, 1, 300, 300, 300, 935, 675, 944, 9.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A size of its own for each case (a name already there keeps its description).
        edition.select_media(ZR_FromUtf8(c.what).c_str(), c.area, c.units);
        edition.select_entry(256, 0, c.xdpi, c.ydpi);
        make_device();
        EXPECT_EQ(device->m_resolution, c.resolution);
        EXPECT_EQ(device->m_printable_width, c.printable_width);
        EXPECT_EQ(device->m_printable_height, c.printable_height);
        EXPECT_EQ(device->m_raster_width, c.raster_width);
        EXPECT_EQ(device->m_raster_height, c.printable_height);
        if (!std::isnan(c.first_x)) { EXPECT_EQ(device->m_printable_area[0], c.first_x); }
        EXPECT_EQ(device->current_renderer_options().get_pattern_scale(), float(c.resolution) / 2);
    }
}

TEST_F(DeviceTest, DotActionFollowsTheResolution) {
    struct Case {
        float dpi;
        bool block;
    };
    for (const Case& c : {Case{300, false}, Case{400, false}, Case{401, true}, Case{600, true}}) {
        edition.select_entry(256, 0, c.dpi, c.dpi);
        make_device();
        // The functions live in the plug-in: name them by its symbols.
        const ZT_Action_Record& a = device->action(87);
        EXPECT_EQ(a.enabled, 1);
        Dl_info info{};
        ASSERT_TRUE(dladdr(reinterpret_cast<void*>(a.function), &info));
        ASSERT_NE(info.dli_sname, nullptr);
        const std::string name = info.dli_sname;
        EXPECT_EQ(name.find("over400dpi") != std::string::npos, c.block) << c.dpi << " " << name;
    }
}

// ---------------------------------------------------------------------------
// Colour modes and palettes.
TEST_F(DeviceTest, IndexedPaletteHasBackgroundCubeAndGreyRamp) {
    edition.set_item(u"RASTER_RGB_Back_Color", 0x000000FF);  // red paper
    edition.select_entry(256, 0, 300, 300);
    make_device();
    EXPECT_EQ(device->m_color_mode, 0);
    EXPECT_EQ(device->action(101).enabled, 1);
    const ZT_Palette& p = device->m_palette;
    EXPECT_EQ(p.get_entry(0), 0xFFFF0000u);  // red moved to bits 16-23
    // Cube entries 1-216: levels 0, 51, ..., 255, blue fastest.
    const uint32_t level[6] = {0, 51, 102, 153, 204, 255};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                ASSERT_EQ(p.get_entry(1 + r * 36 + g * 6 + b),
                          0xFF000000u | level[r] << 16 | level[g] << 8 | level[b]);
    for (int i = 0; i <= 38; ++i) {
        const uint32_t g = i <= 36 ? uint32_t(7 * i) : 255u;
        EXPECT_EQ(p.get_entry(217 + i), 0xFF000000u | g << 16 | g << 8 | g) << i;
    }
    // The module-wide colour table has the same rows, channel by channel
    // (it lives in the plug-in).
    auto* table = reinterpret_cast<const int(*)[3]>(GetProcAddress(edition.module, "g_PaletteColorTable"));
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 256; ++i) {
        const uint32_t e = p.get_entry(i);
        ASSERT_EQ(table[i][0], int(e >> 16 & 0xFF)) << i;
        ASSERT_EQ(table[i][1], int(e >> 8 & 0xFF)) << i;
        ASSERT_EQ(table[i][2], int(e & 0xFF)) << i;
    }
    EXPECT_EQ(table[0][0], 255);
    EXPECT_EQ(table[0][2], 0);
    // The renderer options carry the same palette.
    EXPECT_TRUE(device->get_renderer_options().get_palette().shares_entries_with(p));
    EXPECT_EQ(device->get_renderer_options().get_palette().get_entry(100), p.get_entry(100));
}

TEST_F(DeviceTest, RgbModeLeavesThePaletteEmpty) {
    edition.select_entry(256, 1, 300, 300);
    make_device();
    EXPECT_EQ(device->m_color_mode, 1);
    EXPECT_EQ(device->action(97).enabled, 1);
    EXPECT_EQ(device->action(101).enabled, 0);
    EXPECT_EQ(device->m_palette.get_entry(0), 0u);
    EXPECT_EQ(device->m_palette.get_entry(217), 0u);
    EXPECT_EQ(device->current_renderer_options().get_color_system(), 1);
}

TEST_F(DeviceTest, BitonalModeSetsBackgroundRampAndFormat) {
    struct Case {
        long background;
        int format;
        uint32_t entry0;
    };
    for (const Case& c : {Case{0x000000, 1, 0xFF000000u}, Case{0xFFFFFF, 3, 0xFFFFFFFFu}, Case{0x0000FF, 3, 0xFFFF0000u}}) {
        edition.set_item(u"RASTER_RGB_Back_Color", c.background);
        edition.select_entry(-2, 2, 300, 300);
        make_device();
        EXPECT_EQ(device->m_color_mode, 2);
        EXPECT_EQ(device->action(105).enabled, 1);
        EXPECT_EQ(device->m_palette.get_entry(0), c.entry0);
        EXPECT_EQ(device->m_palette.get_entry(254), 0xFFFFFFFFu);
        EXPECT_EQ(device->m_palette.get_entry(1), 0u);  // no cube
        EXPECT_EQ(device->current_renderer_options().bitonal_format().format, c.format);
        EXPECT_TRUE(device->get_renderer_options().get_palette().shares_entries_with(device->m_palette));
        EXPECT_EQ(device->get_renderer_options().get_palette().get_entry(0), c.entry0);
    }
}

// The colour system reaches the current renderer options before an
// unsupported colour mode is refused.
TEST_F(DeviceTest, UnsupportedColourModeStillSetsTheColourSystem) {
    edition.select_entry(256, 3, 300, 300);
    Raised r = raised_by([&] { make_device(false); });
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.code, 102);
    ASSERT_NE(device.get(), nullptr);
    EXPECT_EQ(device->current_renderer_options().get_color_system(), 3);
}

TEST_F(DeviceTest, ColourTypeAndFlag) {
    make_device();
    const std::pair<int, int> known[] = {{4, 1}, {256, 1}, {-4, 0}, {-256, 0}, {-2, 0}};
    ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm =
        device->definition_copy()->get_plotter_configuration()->get_res_color_mem_configuration();
    for (const auto& [count, flag] : known) {
        ZT_ResColorMem_Settings s;
        s.color_count = count;
        rcm->set_current_setting(s);
        device->read_color_type();
        EXPECT_EQ(device->m_color_type, count);
        EXPECT_EQ(device->m_color_flag, flag);
    }
    for (int unknown : {2, 16}) {
        ZT_ResColorMem_Settings s;
        s.color_count = unknown;
        rcm->set_current_setting(s);
        device->read_color_type();
        EXPECT_EQ(device->m_color_type, -2);  // the last known count stays
        EXPECT_EQ(device->m_color_flag, 0);
    }
}

// ---------------------------------------------------------------------------
// Job queries.
TEST_F(DeviceTest, PaperNamesOfTheEnglishTable) {
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"ISO_A2+_(420.00_x_610.00_MM)", "INCH_17X24"},
        {u"ISO_A2_(420.00_x_594.00_MM)", "ISO_A2"},
        {u"ISO_A3+", "ISO_A3_PLUS"},
        {u"ANSI_B_Super_(13.00_x_19.00_Inches)", "SUPER_B"},
        {u"ANSI_B_(11.00_x_17.00_Inches)", "LEDGER"},
        {u"ARCH_E2", "ARCH_E2"},
        {u"ARCH_E_(36.00_x_48.00_Inches)", "ARCH_E"},
        {u"Poster_300x900", "MM_300X900"},
        {u"Poster_30", "POSTER_30X40"},
        {u"US_Photo", "INCH_16x20"},
        {u"12''x16''", "INCH_12X16"},
        {u"User-1", "CUSTOM"},
        {u"UserDefined_Banner", "CUSTOM"},
        {u"Userdefined_Banner", ""},
        {u"ISO", ""},
        {u"", ""},
    };
    make_device();
    ZT_Smart_Pointer<ZT_Media_Configuration> media =
        device->definition_copy()->get_plotter_configuration()->get_media_configuration();
    for (const auto& [size, pjl] : cases) {
        media->set_size_name(size);
        device->read_paper_name();
        EXPECT_STREQ(device->m_paper_name, pjl) << ZR_ToUtf8(size);
    }
}

TEST(DevicePaperNames, EditionsReplaceTheirOwnRows) {
    struct Case {
        char edition;
        const char16_t* size;
        const char* pjl;
    };
    const Case cases[] = {
        {'f', u"ANSI_Lettre_(8.50_x_11.00_Inches)", "LETTER"},
        {'f', u"ANSI_Letter", ""},
        {'i', u"ANSI_Lettera", "LETTER"},
        {'i', u"Foto_US", "INCH_16x20"},
        {'s', u"ANSI_Carta", "LETTER"},
        {'s', u"ANSI_C_(17.00_x_22.00_Inches)", "ANSI_C"},
        {'s', u"P\u00f3ster_300x900", "MM_300X900"},
        {'s', u"P\u00f3ster_30", "POSTER_30X40"},
        {'k', u"\ud3ec\uc2a4\ud130_44", "INCH_44X62"},
        {'k', u"US_\ud3ec\ud1a0", "INCH_16x20"},
        {'c', u"\u6d77\u62a5_20", "POSTER_20X30"},
        {'c', u"\u7f8e\u56fd\u7167\u7247\u7eb8", "INCH_16x20"},
        {'g', u"ANSI_Letter", "LETTER"},
    };
    for (const Case& c : cases) {
        LoadedEdition edition(bin_dir(), c.edition);
        ASSERT_TRUE(edition.loaded) << c.edition;
        DeviceRef d(edition.create_device());
        d.base()->set_error_handler(edition.handler);
        d.base()->set_plotter_definition(edition.definition.get());
        d->definition_copy()->get_plotter_configuration()->get_media_configuration()->set_size_name(c.size);
        d->read_paper_name();
        EXPECT_STREQ(d->m_paper_name, c.pjl) << c.edition << " " << ZR_ToUtf8(c.size);
    }
}

// Every row of every edition's table, as the media size name alone and
// continued by its size; the first row whose name begins the configured name
// wins, so each name finds its own row.
TEST(DevicePaperNames, EveryRowOfEveryEdition) {
    using Row = PjlPaperRow;
    // Written out here on purpose, not taken from the plug-in's table: a
    // wrong PJL name in any row must fail this test.
    const std::vector<Row> english = {
        {u"ISO_A0", "ISO_A0"}, {u"ISO_A1", "ISO_A1"}, {u"ISO_A2+", "INCH_17X24"}, {u"ISO_A2", "ISO_A2"},
        {u"ISO_A3+", "ISO_A3_PLUS"}, {u"ISO_A3", "ISO_A3"}, {u"ISO_A4", "ISO_A4"}, {u"ISO_B0", "ISO_B0"},
        {u"ISO_B1", "ISO_B1"}, {u"ISO_B2", "ISO_B2"}, {u"ISO_B3", "ISO_B3"}, {u"ISO_B4", "ISO_B4"},
        {u"JIS_B0", "JIS_B0"}, {u"JIS_B1", "JIS_B1"}, {u"JIS_B2", "JIS_B2"}, {u"JIS_B3", "JIS_B3"},
        {u"JIS_B4", "JIS_B4"}, {u"ANSI_E", "ANSI_E"}, {u"ANSI_F", "ANSI_F"}, {u"ANSI_D", "ANSI_D"},
        {u"ANSI_C", "ANSI_C"}, {u"ANSI_B_Super", "SUPER_B"}, {u"ANSI_B", "LEDGER"}, {u"ANSI_Letter", "LETTER"},
        {u"ANSI_Legal", "LEGAL"}, {u"ARCH_E1", "ARCH_E1"}, {u"ARCH_E2", "ARCH_E2"}, {u"ARCH_E3", "ARCH_E3"},
        {u"ARCH_E", "ARCH_E"}, {u"ARCH_D", "ARCH_D"}, {u"ARCH_C", "ARCH_C"}, {u"ARCH_B", "ARCH_B"},
        {u"ARCH_A", "ARCH_A"}, {u"DIN_C0", "DIN_C0"}, {u"DIN_C1", "DIN_C1"}, {u"DIN_C2", "DIN_C2"},
        {u"DIN_C3", "DIN_C3"}, {u"DIN_C4", "DIN_C4"}, {u"20''x24''", "INCH_20X24"}, {u"18''x22''", "INCH_18X22"},
        {u"14''x17''", "INCH_14X17"}, {u"10''x12''", "INCH_10X12"}, {u"10''x15''", "INCH_10X15"},
        {u"8''x10''", "PHOTO_8X10"}, {u"Poster_300x900", "MM_300X900"}, {u"Poster_20", "POSTER_20X30"},
        {u"Poster_30", "POSTER_30X40"}, {u"Poster_42", "INCH_42X60"}, {u"Poster_44", "INCH_44X62"},
        {u"US_Photo", "INCH_16x20"}, {u"13''x22''", "A3_PLUSPLUS"}, {u"12''x16''", "INCH_12X16"},
    };
    struct Change {
        size_t row;
        Row now;
    };
    const std::map<char, std::vector<Change>> changes = {
        {'e', {}},
        {'g', {}},
        {'f', {{23, {u"ANSI_Lettre", "LETTER"}}}},
        {'i', {{23, {u"ANSI_Lettera", "LETTER"}}, {49, {u"Foto_US", "INCH_16x20"}}}},
        {'s',
         {{20, {u"ANSI_Carta", "LETTER"}},
          {23, {u"ANSI_C", "ANSI_C"}},
          {44, {u"P\u00f3ster_300x900", "MM_300X900"}},
          {45, {u"P\u00f3ster_20", "POSTER_20X30"}},
          {46, {u"P\u00f3ster_30", "POSTER_30X40"}},
          {47, {u"P\u00f3ster_42", "INCH_42X60"}},
          {48, {u"P\u00f3ster_44", "INCH_44X62"}},
          {49, {u"Foto_US", "INCH_16x20"}}}},
        {'k',
         {{44, {u"\ud3ec\uc2a4\ud130_300x900", "MM_300X900"}},
          {45, {u"\ud3ec\uc2a4\ud130_20", "POSTER_20X30"}},
          {46, {u"\ud3ec\uc2a4\ud130_30", "POSTER_30X40"}},
          {47, {u"\ud3ec\uc2a4\ud130_42", "INCH_42X60"}},
          {48, {u"\ud3ec\uc2a4\ud130_44", "INCH_44X62"}},
          {49, {u"US_\ud3ec\ud1a0", "INCH_16x20"}}}},
        {'c',
         {{44, {u"\u6d77\u62a5_300x900", "MM_300X900"}},
          {45, {u"\u6d77\u62a5_20", "POSTER_20X30"}},
          {46, {u"\u6d77\u62a5_30", "POSTER_30X40"}},
          {47, {u"\u6d77\u62a5_42", "INCH_42X60"}},
          {48, {u"\u6d77\u62a5_44", "INCH_44X62"}},
          {49, {u"\u7f8e\u56fd\u7167\u7247\u7eb8", "INCH_16x20"}}}},
    };
    for (const auto& [letter, edition_changes] : changes) {
        SCOPED_TRACE(letter);
        std::vector<Row> table = english;
        for (const Change& c : edition_changes) table[c.row] = c.now;
        LoadedEdition edition(bin_dir(), letter);
        ASSERT_TRUE(edition.loaded);
        DeviceRef d(edition.create_device());
        d.base()->set_error_handler(edition.handler);
        d.base()->set_plotter_definition(edition.definition.get());
        ZT_Smart_Pointer<ZT_Media_Configuration> media =
            d->definition_copy()->get_plotter_configuration()->get_media_configuration();
        for (size_t r = 0; r < table.size(); ++r)
            for (const std::u16string& name :
                 {std::u16string(table[r].media_size), table[r].media_size + std::u16string(u"_(1.00_x_2.00)")}) {
                media->set_size_name(name.c_str());
                d->read_paper_name();
                EXPECT_STREQ(d->m_paper_name, table[r].pjl_name) << "row " << r << " " << ZR_ToUtf8(name);
            }
    }
}

TEST_F(DeviceTest, SourceCopiesAndMediaFlag) {
    make_device();
    ZT_Smart_Pointer<ZT_Media_Configuration> media =
        device->definition_copy()->get_plotter_configuration()->get_media_configuration();
    const std::pair<const char16_t*, int> sources[] = {{u"P0", 0}, {u"P1", 1}, {u"P2", 2}, {u"P3", 3},
                                                         {u"p1", 0}, {u"P4", 0}, {u"", 0},
                                                         {u"P1x", 0}, {u"P", 0}};
    for (const auto& [name, expected] : sources) {
        media->set_source_name(name);
        device->m_media_source = 9;
        device->read_media_source();
        EXPECT_EQ(device->m_media_source, expected) << ZR_ToUtf8(name);
    }
    media->set_copies(3);
    device->read_number_of_copies();
    EXPECT_EQ(device->m_copies, 3);
    media->get_option()->set_value(0);
    device->read_media_flag();
    EXPECT_EQ(device->m_media_flag, 0);
    media->get_option()->set_value(7);
    device->read_media_flag();
    EXPECT_EQ(device->m_media_flag, 1);
}

}  // namespace
}  // namespace device_test
