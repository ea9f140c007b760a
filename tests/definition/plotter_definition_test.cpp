// The plotter definition inside a real plug-in: its construction with the
// meta capabilities (version and media-database line, install box, driver
// path, maker, system, locale, descriptors from the capability file), every
// failure of the construction, and the operations the host calls.
#include <zcfg10.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "definition_fixtures.h"

namespace {

using namespace definition_test;

const std::u16string kInitMetaCaps = u"ZT_RASTER_Plotter_Definition::initMetaCaps";
const std::u16string kCapsContext = u"ZT_RASTER_Plotter_Capabilities::ZT_RASTER_Plotter_Capabilities";
const std::u16string kCfgContext = u"ZT_RASTER_Plotter_Configuration::ZT_RASTER_Plotter_Configuration";
const std::u16string kInstallText =
    u"The Veltrana Printer Driver for LX2310 is either not installed correctly or not installed at all. Please install.";

class Definition : public PluginCopy {
protected:
    Outcome create() {
        return create_and_release([&] { return factory->ZD_Create_Plotter_Definition(handler); });
    }
    ZT_Smart_Pointer<ZT_Plotter_Definition> make() {
        ZT_Smart_Pointer<ZT_Plotter_Definition> d;
        try {
            d = factory->ZD_Create_Plotter_Definition(handler);
        } catch (ZT_Exception& e) {
            ADD_FAILURE() << ZR_ToUtf8(e.describe().str());
        } catch (ZT_Exception* e) {
            ADD_FAILURE() << ZR_ToUtf8(e->describe().str());
            delete e;
        }
        return d;
    }
    std::u16string version() {
        auto d = make();
        return d ? d->get_meta_capabilities()->get_version().str() : u"(none)";
    }
    int install_boxes() const {
        int n = 0;
        for (const auto& b : boxes)
            n += b.text == kInstallText && b.caption == u"Printing failed." && b.type == (MB_OK | MB_ICONERROR);
        return n;
    }
};

TEST_F(Definition, ConstructionFillsMetaCapabilitiesAndParts) {
    load();
    write_database({});
    auto d = make();
    ASSERT_TRUE(d);
    auto meta = d->get_meta_capabilities();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->get_version().str(), u"1.23 - VRIX DB Version 2.1 20260101");
    EXPECT_EQ(meta->get_number(), 0);
    EXPECT_EQ(ZR_ToUtf8(meta->get_driver_path().str()), plugin_path().string());
    EXPECT_EQ(meta->get_maker().str(), u" by Tavrin Inc.");
    auto family = meta->get_family();
    auto model = meta->get_model();
    ASSERT_TRUE(family && model);
    EXPECT_EQ(family->get_number(), 0);
    EXPECT_EQ(family->get_descriptor().str(), u"Tavrin LX Series");
    EXPECT_EQ(model->get_descriptor().str(), u"Tavrin LX2210 / LX2310 / LX2410");
    EXPECT_EQ(family->get_info().str(), u"Tavrin Inc. large-format inkjet printers");
    EXPECT_EQ(model->get_info().str(), u"Raster plot driver for 24-, 36- and 44-inch roll printers");
    EXPECT_EQ(model->get_os_version().str(), u"2,5,1");
    EXPECT_EQ(model->get_driver_locale().str(), u"4B00409");
    const long numbers[] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(model->get_number(i), numbers[i]) << i;
    for (int i = 0; i < ZT_Model::TEXTS; ++i) EXPECT_TRUE(model->get_text(i).is_empty());
    const std::vector<std::pair<long, long>> settings = {{5, 3}, {5, 4}, {5, 7}, {5, 8}};
    EXPECT_EQ(model->get_settings(), settings);

    // Parts: the driver's containers with every standard part, and a shoebox
    // holding the Dravik shoebox set to "c:\".
    auto caps = d->get_plotter_capabilities();
    auto config = d->get_plotter_configuration();
    ASSERT_TRUE(caps && config);
    EXPECT_TRUE(caps->get_media_capabilities() && caps->get_io_capabilities() && caps->get_phys_pen_capabilities() &&
                caps->get_raster_capabilities() && caps->get_linetype_capabilities() &&
                caps->get_res_color_mem_capabilities() && caps->get_init_term_capabilities() &&
                caps->get_custom_capabilities());
    EXPECT_TRUE(config->get_media_configuration() && config->get_io_configuration() &&
                config->get_res_color_mem_configuration() && config->get_init_term_configuration() &&
                config->get_phys_pen_configuration() && config->get_custom_configuration());
    ASSERT_TRUE(d->get_class_factory());
    auto shoebox = d->get_shoebox();
    ASSERT_TRUE(shoebox);
    ASSERT_EQ(shoebox->child_count(), 1);
    auto* dravik = dynamic_cast<ZT_Dravik_Shoebox*>(shoebox->child_at(0));
    ASSERT_NE(dravik, nullptr);
    EXPECT_EQ(dravik->get_path().str(), u"c:\\");
    EXPECT_EQ(install_boxes(), 0);
}

// Each creation of the construction fails in turn (the host allocator's
// failure switch skips the allocations before it): the table gives, in the
// order of construction, how many consecutive allocations end the same way
// and how. Host exceptions of the parts' setters pass through; those of the
// containers' setters carry the container's name.
TEST_F(Definition, EveryFailedCreationInOrder) {
    load();
    write_database({});
    struct Row {
        int allocations;
        Outcome::Kind kind;
        long code;
        std::u16string expression, message;
        std::vector<std::u16string> contexts;
    };
    const std::vector<Row> expected = {
        {1, Outcome::NONE, 0, u"", u"", {}},  // the definition itself
        {1, Outcome::THROWN, 100, u".\\rasterpldef", u"m_cf", {}},
        {3, Outcome::THROWN, 100, kInitMetaCaps, u"pmeta_pmodel_pfamily", {}},
        {1, Outcome::THROWN, 100, u".\\rasterpldef", u"pIter", {}},
        {1, Outcome::THROWN, 100, u"ZT_Meta_Capabilities::set_family", u"copy", {}},
        {1, Outcome::THROWN, 100, u"ZT_Meta_Capabilities::set_model", u"copy", {}},
        {1, Outcome::THROWN, 100, u".\\rasterpldef", u"plotter_caps", {}},
        {1, Outcome::THROWN, 100, kCapsContext, u"pCF", {}},
        {1, Outcome::THROWN, 100, kCapsContext, u"pMediaCaps", {}},
        {1, Outcome::THROWN, 100, kCapsContext, u"pIOCaps", {}},
        {1, Outcome::THROWN, 100, kCapsContext, u"pPhysPenCaps", {}},
        {1, Outcome::THROWN, 100, kCapsContext, u"pRasterCaps", {}},
        {1, Outcome::THROWN, 100, kCapsContext, u"pLinetypeCaps", {}},
        {1, Outcome::THROWN, 100, kCapsContext, u"pRCMCaps", {}},
        {1, Outcome::THROWN, 100, kCapsContext, u"pInitTermCaps", {}},
        {1, Outcome::THROWN, 100, kCapsContext, u"pCustomCaps", {}},
        {1, Outcome::THROWN, 100, u"set_media_capabilities", u"copy", {kCapsContext}},
        {1, Outcome::THROWN, 100, u"set_io_capabilities", u"copy", {kCapsContext}},
        {1, Outcome::THROWN, 100, u"set_phys_pen_capabilities", u"copy", {kCapsContext}},
        {1, Outcome::THROWN, 100, u"set_raster_capabilities", u"copy", {kCapsContext}},
        {1, Outcome::THROWN, 100, u"set_linetype_capabilities", u"copy", {kCapsContext}},
        {1, Outcome::THROWN, 100, u"set_res_color_mem_capabilities", u"copy", {kCapsContext}},
        {1, Outcome::THROWN, 100, u"set_init_term_capabilities", u"copy", {kCapsContext}},
        {1, Outcome::THROWN, 100, u"set_custom_capabilities", u"copy", {kCapsContext}},
        {1, Outcome::THROWN, 100, u".\\rasterpldef", u"plotter_config", {}},
        {1, Outcome::THROWN, 100, u".\\rasterplcfg", u"pCF", {}},
        {1, Outcome::THROWN, 100, kCfgContext, u"pMediaCfg", {}},
        // The host's media configuration goes on without its option object.
        {1, Outcome::MADE, 0, u"", u"", {}},
        {1, Outcome::THROWN, 100, kCfgContext, u"pIOCfg", {}},
        {1, Outcome::THROWN, 100, kCfgContext, u"pPhysPenCfg", {}},
        {1, Outcome::THROWN, 100, kCfgContext, u"pRCMCfg", {}},
        {1, Outcome::THROWN, 100, kCfgContext, u"pInitTermCfg", {}},
        {1, Outcome::THROWN, 100, kCfgContext, u"pCustomCfg", {}},
        {1, Outcome::THROWN, 100, u"set_media_configuration", u"copy", {kCfgContext}},
        {1, Outcome::THROWN, 100, u"ZT_Media_Configuration", u"copy", {kCfgContext}},  // its option's copy
        {1, Outcome::THROWN, 100, u"set_io_configuration", u"copy", {kCfgContext}},
        {1, Outcome::THROWN, 100, u"set_phys_pen_configuration", u"copy", {kCfgContext}},
        {1, Outcome::THROWN, 100, u"set_res_color_mem_configuration", u"copy", {kCfgContext}},
        {1, Outcome::THROWN, 100, u"set_init_term_configuration", u"copy", {kCfgContext}},
        {1, Outcome::THROWN, 100, u"set_custom_configuration", u"copy", {kCfgContext}},
        {1, Outcome::THROWN, 100, u".\\rasterpldef", u"shoebox", {}},  // the Dravik shoebox
        {1, Outcome::THROWN, 100, u".\\rasterpldef", u"shoebox", {}},
        {1, Outcome::THROWN, 100, u"ZT_Shoebox::add", u"copy", {}},
        {1, Outcome::THROWN, 100, u"set_shoebox", u"copy", {}},
    };
    long skip = 0;
    for (const Row& row : expected) {
        for (int i = 0; i < row.allocations; ++i, ++skip) {
            long live_before = ZR_LiveObjects();
            ZR_FailObjectAllocation(skip);
            Outcome o = create();
            ZR_ClearObjectAllocationFailure();
            SCOPED_TRACE("allocation " + std::to_string(skip) + ": " + ZR_ToUtf8(row.message));
            EXPECT_EQ(o.kind, row.kind);
            EXPECT_EQ(o.code, row.code);
            EXPECT_EQ(o.expression, row.expression);
            EXPECT_EQ(o.message, row.message);
            EXPECT_EQ(o.contexts, row.contexts);
            EXPECT_EQ(ZR_LiveObjects(), live_before) << "the parts made so far are released";
        }
    }
    ZR_FailObjectAllocation(skip);
    EXPECT_EQ(create().kind, Outcome::MADE) << "every creation is in the table";
    ZR_ClearObjectAllocationFailure();
}

// The capability file beside the plug-in: what makes its reading fail.
TEST_F(Definition, CapabilityFileFailures) {
    struct Case {
        const char* what;
        const char* drc;  // null: no file
        Outcome::Kind kind;
        std::u16string message;
    } cases[] = {
        {"missing file", nullptr, Outcome::THROWN, u"DRC File"},
        {"no directory node", "other { a = 1 }\n", Outcome::THROWN, u"node_name"},
        {"directory without nodes", "NODX_directory { x = 1 }\n", Outcome::THROWN, u"node_name"},
        {"first node of type 3", "NODX_directory { n : 3 { descriptor = \"a|b\" info = \"c|d\" } }\n",
         Outcome::THROWN, u"node_name"},
        {"descriptor without separator", "NODX_directory { n { descriptor = \"ab\" info = \"c|d\" } }\n",
         Outcome::THROWN, u"descriptor"},
        {"info without separator", "NODX_directory { n { descriptor = \"a|b\" info = \"cd\" } }\n", Outcome::THROWN,
         u"descriptor"},
        {"info missing", "NODX_directory { n { descriptor = \"a|b\" } }\n", Outcome::THROWN, u"descriptor"},
        {"empty descriptor", "NODX_directory { n { descriptor = \"\" info = \"c|d\" } }\n", Outcome::THROWN,
         u"descriptor"},
        {"second node of type 3 is not read", "NODX_directory { n { descriptor = \"a|b\" info = \"c|d\" } m : 3 { } }",
         Outcome::MADE, u""},
    };
    load_with("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.drc) write_text(capability_file(), c.drc);
        else fs::remove(capability_file());
        Outcome o = create();
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.message, c.message);
        if (c.kind == Outcome::THROWN) {
            EXPECT_EQ(o.code, 103);
            EXPECT_EQ(o.expression, kInitMetaCaps);
            EXPECT_TRUE(o.contexts.empty());
        }
    }
}

// A file the property reader cannot read is raised by the reader as a
// pointer, and passes with the meta capabilities' name added.
TEST_F(Definition, CapabilityFileSyntaxErrorCarriesContext) {
    load_with("NODX_directory {\n  n {\n    descriptor = \"a|b\n  }\n}\n");
    Outcome o = create();
    EXPECT_EQ(o.kind, Outcome::THROWN_POINTER);
    EXPECT_EQ(o.code, 103);
    EXPECT_NE(o.message.find(u"line 3"), std::u16string::npos) << ZR_ToUtf8(o.message);
    EXPECT_EQ(o.contexts, std::vector<std::u16string>{kInitMetaCaps});
}

TEST_F(Definition, DescriptorsComeFromTheFirstNode) {
    load_with(
        "# comment\nNODX_directory {\n  First : 1 { descriptor = \"Fam \\u{00e9}|Mod\" info = \"i1|i2|more\" }\n"
        "  Second { descriptor = \"x|y\" info = \"z|w\" }\n}\n");
    auto d = make();
    ASSERT_TRUE(d);
    auto meta = d->get_meta_capabilities();
    EXPECT_EQ(meta->get_family()->get_descriptor().str(), u"Fam \u00e9");
    EXPECT_EQ(meta->get_model()->get_descriptor().str(), u"Mod");
    EXPECT_EQ(meta->get_family()->get_info().str(), u"i1");
    EXPECT_EQ(meta->get_model()->get_info().str(), u"i2|more");
}

// The version text with and without the database line, and the install box.
TEST_F(Definition, VersionLineFromTheSecondModelsDatabase) {
    load();
    struct Case {
        const char* what;
        bool file;
        DatabaseHeader header;
        std::u16string version;
        int boxes;
    } cases[] = {
        {"no suffix", true, {"3.0", "2.1", "20260101", ""}, u"1.23 - VRIX DB Version 2.1 20260101", 0},
        {"with suffix", true, {"3.0", "2.3", "26.12.01", "B1"}, u"1.23 - VRIX DB Version 2.3 26.12.01 (B1)", 0},
        {"old database", true, {"3.0", "1.9", "20200101", ""}, u"1.23 - VRIX DB Version 1.9 20200101", 1},
        {"other format: not loadable", true, {"2.0", "2.1", "20260101", ""}, u"1.23", 1},
        {"missing file", false, {}, u"1.23", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        fs::remove(model_file());
        if (c.file) write_database(c.header);
        EXPECT_EQ(version(), c.version);
        EXPECT_EQ(install_boxes(), c.boxes);
        // Leave the flag clear for the next case.
        write_database({});
        version();
    }
}

TEST_F(Definition, DamagedDatabaseCountsAsUnusable) {
    load();
    write_text(model_file(), "vrix");
    EXPECT_EQ(version(), u"1.23");
    EXPECT_EQ(install_boxes(), 1);
}

TEST_F(Definition, InstallBoxOnceUntilADatabaseLoads) {
    load();
    version();  // no file
    version();
    EXPECT_EQ(install_boxes(), 1) << "no second box while the flag is set";
    write_database({});
    version();
    EXPECT_EQ(install_boxes(), 1) << "a loaded database shows none and clears the flag";
    fs::remove(model_file());
    version();
    EXPECT_EQ(install_boxes(), 2) << "a new miss shows the box again";
    // An old database is reported on every definition: its load clears the flag.
    write_database({"3.0", "1.5", "20200101", ""});
    version();
    version();
    EXPECT_EQ(install_boxes(), 4);
}

TEST_F(Definition, NoPrinterDriverDirectory) {
    load();
    ZR_SetSystemVersionFails(true);  // the directory path cannot be built
    EXPECT_EQ(version(), u"1.23");
    ZR_SetSystemVersionFails(false);
    EXPECT_EQ(install_boxes(), 1);
}

// The module file name is read into a buffer that starts at 64 characters
// and doubles: paths at the edges of the first buffers come back whole.
TEST_F(Definition, DriverPathAtBufferEdges) {
    const std::string base = (dir.path() / "").string();
    const std::string file = "tvpde10_10.zdi";
    for (size_t total : {62u, 63u, 64u, 127u, 128u, 200u}) {
        SCOPED_TRACE(total);
        size_t fixed = base.size() + file.size() + 1;
        if (total <= fixed) continue;  // the temporary folder is already longer
        unload();
        plugin_subdir = std::string(total - fixed, 'p');
        load();
        write_database({});
        auto d = make();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->get_meta_capabilities()->get_driver_path().length(), int(total));
        EXPECT_EQ(ZR_ToUtf8(d->get_meta_capabilities()->get_driver_path().str()), plugin_path().string());
    }
}

// The media database is opened by its narrow path in code page 1252: a
// printer-driver directory with letters of that code page is found on disk
// under its real name, as it is on the platform.
TEST_F(Definition, DatabaseInAFolderWithLettersOfCodePage1252) {
    load();
    fs::path folder = dir.path() / fs::u8path("Treiber f\xC3\xBCr Pl\xC3\xB6tter");
    fs::create_directories(folder / "3");
    ZR_SetPrinterDriverDirectory(ZR_FromUtf8(folder.string()).c_str());
    auto bytes = minimal_database({"3.0", "2.4", "20261201", ""});
    std::ofstream(folder / "3" / "VRLX231M.ZQP", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(version(), u"1.23 - VRIX DB Version 2.4 20261201");
    EXPECT_EQ(install_boxes(), 0);
}

// A FIFO or device in place of the capability file or the media database is
// refused at once: the definition fails, or goes without its database line,
// and nothing waits for a writer.
TEST_F(Definition, FifoOrDeviceInPlaceOfItsFilesIsRefusedAtOnce) {
    load();
    auto in_time = [](auto&& run) {
        auto result = std::async(std::launch::async, run);
        bool waited = result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
        EXPECT_FALSE(waited) << "the definition waited on a FIFO";
        if (waited) std::abort();  // a thread blocked in open cannot be ended
        return result.get();
    };
    struct Case {
        const char* what;
        bool fifo;  // else a link to /dev/zero
        bool capability_file;
    } cases[] = {{"FIFO capability file", true, true},
                 {"device capability file", false, true},
                 {"FIFO database", true, false},
                 {"device database", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unload();
        load();
        write_database({});
        fs::path target = c.capability_file ? capability_file() : model_file();
        fs::remove(target);
        if (c.fifo) ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        else fs::create_symlink("/dev/zero", target);
        boxes.clear();
        if (c.capability_file) {
            Outcome o = in_time([&] { return create(); });
            EXPECT_EQ(o.kind, Outcome::THROWN);
            EXPECT_EQ(o.code, 103);
            EXPECT_EQ(o.message, u"DRC File");
            fs::remove(target);
        } else {
            EXPECT_EQ(in_time([&] { return version(); }), u"1.23");
            EXPECT_EQ(install_boxes(), 1);
            fs::remove(target);
            write_database({});
            version();  // clears the install-box flag for the next case
        }
    }
}

// The capability file's path is the driver path with its extension replaced,
// built whole: a folder part longer than the 256 characters of a split path's
// buffer leads neither to a failure nor to a file in a parent folder.
TEST_F(Definition, CapabilityFileBesideAPluginInALongFolder) {
    const std::string decoy_text =
        "NODX_directory { n { descriptor = \"Decoy|Decoy\" info = \"x|y\" } }\n";
    const std::string base = (dir.path() / "").string();
    plugin_name = "d";  // no extension: the capability file is "d.DRC"
    const size_t total = MAX_PATH - 1;  // the longest path start-up reads whole
    ASSERT_LT(base.size() + 2, total);
    plugin_subdir = std::string(total - base.size() - 2, 'q');
    ASSERT_GT(plugin_dir().string().size() + 1, size_t(_MAX_DIR));
    // Where a folder part cut to its buffer would have led.
    fs::path decoy = std::string(plugin_path().string(), 0, _MAX_DIR - 1) + "d.DRC";
    ASSERT_EQ(decoy.parent_path(), dir.path());
    write_text(decoy, decoy_text);
    load();
    write_database({});
    auto d = make();
    ASSERT_TRUE(d);
    EXPECT_EQ(ZR_ToUtf8(d->get_meta_capabilities()->get_driver_path().str()).size(), total);
    EXPECT_EQ(d->get_meta_capabilities()->get_family()->get_descriptor().str(), u"Tavrin LX Series");
    // The host's loader reads the same file.
    ZT_Smart_Pointer<ZT_Caps_Loader> loader(factory->ZD_Create_Caps_Loader(handler));
    ASSERT_TRUE(loader->Load(d, ZT_Caps_Loader::LOAD_ALL)) << ZR_ToUtf8(handler->last_report().str());
    EXPECT_EQ(d->get_plotter_capabilities()->get_custom_capabilities()->count(), 32);
}

TEST_F(Definition, HostOperations) {
    load();
    write_database({});
    auto d = make();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->Custom_Config_UI_Available());
    EXPECT_FALSE(d->CustomConfigure(nullptr)) << "the dialog was closed without OK";
    ZT_String file, topic;
    EXPECT_TRUE(d->get_driver_hints_helpfile(file, topic));
    EXPECT_EQ(file.str(), u"drv_tv4e.chm");
    EXPECT_EQ(topic.str(), u"SHT000100");
}

// True device colours: the colour type of the selected entry decides.
TEST_F(Definition, TrueDeviceColors) {
    load();
    write_database({});
    auto d = make();
    ASSERT_TRUE(d);
    ZT_ResColorMem_Capabilities rcm;
    for (int type : {2, 4, 256, -2}) {
        ZT_ResColorMem e;
        e.set_color_type(type);
        rcm.add_entry(&e);
    }
    d->get_plotter_capabilities()->set_res_color_mem_capabilities(&rcm);
    struct Case {
        int selected;
        bool result;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        ZT_ResColorMem_Configuration cfg;
        cfg.set_selected_entry(c.selected);
        d->get_plotter_configuration()->set_res_color_mem_configuration(&cfg);
        ZT_Smart_Pointer<ZT_Palette> palette(new ZT_Palette);
        palette->set_entry(0, 0x12345678u);
        EXPECT_EQ(d->get_true_device_colors(palette), c.result);
        EXPECT_EQ(palette->get_entry(0), c.result ? 0xFF000000u : 0x12345678u);
    }
    EXPECT_FALSE(d->get_true_device_colors(ZT_Smart_Pointer<ZT_Palette>()));
    d->get_plotter_configuration()->set_res_color_mem_configuration(nullptr);
    EXPECT_FALSE(d->get_true_device_colors(ZT_Smart_Pointer<ZT_Palette>(new ZT_Palette)));
    d->get_plotter_capabilities()->set_res_color_mem_capabilities(nullptr);
    EXPECT_FALSE(d->get_true_device_colors(ZT_Smart_Pointer<ZT_Palette>(new ZT_Palette)));
}

// The host's path: the factory's loader fills the definition from the
// shipped capability file, and marks the I/O capabilities.
TEST_F(Definition, CapabilityLoaderFillsFromTheShippedFile) {
    load();
    write_database({});
    auto d = make();
    ASSERT_TRUE(d);
    ZT_Smart_Pointer<ZT_Caps_Loader> loader(factory->ZD_Create_Caps_Loader(handler));
    ASSERT_TRUE(loader);
    ASSERT_TRUE(loader->Load(d, ZT_Caps_Loader::LOAD_ALL)) << ZR_ToUtf8(handler->last_report().str());
    long a = 0, b = 0;
    EXPECT_TRUE(d->get_plotter_capabilities()->get_io_capabilities()->get_setting(a, b));
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(5L, 4L));
    auto custom = d->get_plotter_capabilities()->get_custom_capabilities();
    EXPECT_EQ(custom->count(), 32);
    auto media = d->get_plotter_configuration()->get_media_configuration();
    EXPECT_EQ(media->get_size_name().str(), u"ISO_A1_(594.00_x_841.00_MM)");

    // A damaged file: the base loader answers false, the I/O capabilities stay.
    auto fresh = make();
    write_text(capability_file(), "NODX_directory {");
    EXPECT_FALSE(loader->Load(fresh, ZT_Caps_Loader::LOAD_ALL));
    EXPECT_FALSE(fresh->get_plotter_capabilities()->get_io_capabilities()->get_setting(a, b));
    EXPECT_EQ(handler->reported_count(), 1);
}

}  // namespace
