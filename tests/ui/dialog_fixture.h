// Fixtures of the dialog tests: the English edition's plug-in loaded as the
// host loads it, a plotter definition made through its class factory and
// filled from its capability file, the sample media databases (or databases
// of a test's making) in the printer-driver directory, and a headless user
// that plays the steps a test gives it, one modal dialog after the other.
#pragma once
#include <windows.h>
#include <zcfg10.h>
#include <zr_windows.h>
#include <zreg10.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ui_test {

namespace fs = std::filesystem;

inline fs::path binary_dir() {
    const char* env = std::getenv("ZR_BINARY_DIR");
    return fs::path(env ? env : ZR_BINARY_DIR);
}

inline std::string utf8(const std::u16string& s) { return ZR_ToUtf8(s); }

// Controls of the Custom Properties dialog (template 101) and the Media
// Detailed Settings dialog (template 152).
enum : int {
    MEDIA = 1007, SETTINGS = 1037, PRIORITY = 141, QUALITY_LABEL = 1070, QUALITY = 142, MODE_LABEL = 1068,
    MODE = 143, MATCHING_LABEL = 1058, MATCHING = 1050, BRIGHTNESS_LABEL = 1059, DARK = 146, LIGHT = 147,
    DARK_ICON = 148, LIGHT_ICON = 149, SLIDER = 145, PALE = 1005, DEFAULTS = 136, HELP = 1009,
    DRY_PAGE = 1008, DRY_SCAN = 1060, SAFTY_LEAD = 1061, CUT_SPEED = 1053, KEEP_MEDIA_SIZE = 1021,
    NO_HEAD_ADJUST = 1078, DETAIL_DEFAULTS = 1035,
};

// The open dialog as a user sees it, and what a user does to it.
class Dialog {
public:
    explicit Dialog(HWND window) : window_(window) {}
    HWND window() const { return window_; }
    WORD template_id() const { return top().template_id; }
    std::string caption() const { return utf8(top().text); }

    HWND control(int id) const { return GetDlgItem(window_, id); }
    ZR_WindowState state(int id) const {
        ZR_WindowState s;
        if (!ZR_GetWindowState(control(id), s)) ADD_FAILURE() << "no control " << id;
        return s;
    }
    std::vector<std::string> items(int id) const {
        std::vector<std::string> out;
        for (const auto& item : state(id).items) out.push_back(utf8(item));
        return out;
    }
    std::vector<long> item_data(int id) const {
        std::vector<long> out;
        for (LPARAM d : state(id).item_data) out.push_back(long(d));
        return out;
    }
    // A list's selected entry ("" when none), a label's text.
    std::string text(int id) const { return utf8(state(id).text); }
    int selection(int id) const { return state(id).selection; }
    bool enabled(int id) const { return state(id).enabled; }
    bool visible(int id) const { return state(id).visible; }
    int check(int id) const { return state(id).check; }
    int position(int id) const { return state(id).position; }
    bool focused(int id) const { return state(id).focused; }

    bool select(int id, int index) { return ZR_UserSelect(control(id), index); }
    bool select(int id, const std::string& entry) {
        std::vector<std::string> all = items(id);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == entry) return select(id, int(i));
        ADD_FAILURE() << "list " << id << " has no entry \"" << entry << "\"";
        return false;
    }
    bool click(int id) { return ZR_UserClick(control(id)); }
    bool slide(int id, int position) { return ZR_UserSlide(control(id), position); }
    bool key(UINT virtual_key) { return ZR_UserKey(window_, virtual_key); }
    bool close() { return ZR_UserClose(window_); }
    bool ok() { return click(IDOK); }
    bool cancel() { return click(IDCANCEL); }

private:
    ZR_WindowState top() const {
        ZR_WindowState s;
        ZR_GetWindowState(window_, s);
        return s;
    }
    HWND window_;
};

using Step = std::function<void(Dialog&)>;

// Plays one step per modal dialog that runs, in order.
class ScriptedUser : public ZR_HeadlessUser {
public:
    void add(Step step) { steps_.push_back(std::move(step)); }
    void run(HWND window) override {
        ++runs;
        if (steps_.empty()) return;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        Dialog dialog(window);
        step(dialog);
    }
    size_t pending() const { return steps_.size(); }
    void clear() { steps_.clear(); }
    int runs = 0;

private:
    std::deque<Step> steps_;
};

struct Box {
    std::u16string text, caption;
    UINT type;
};
struct HelpRequest {
    std::u16string file, topic;
    DWORD data;
};

// The sample databases of the build, written once by the build itself.
inline fs::path sample_driver_dir() { return binary_dir() / "drivers"; }

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZR_SetMessageSink(record_box, &boxes);
        ZR_SetHelpViewer(record_help, &helps);
        ZR_SetHeadlessUser(&user);
        ZR_SetAnsiCodePage(code_page);
        use_driver_dir(sample_driver_dir());
        module = LoadLibraryW(ZR_FromUtf8((binary_dir() / "bin" / ("tvpd" + edition + "10_10.zdi")).string()).c_str());
        ASSERT_NE(module, nullptr);
        make_definition();
    }
    void TearDown() override {
        definition.reset();
        factory.reset();
        handler.reset();
        if (module) FreeLibrary(module);
        module = nullptr;
        ZR_SetHeadlessUser(nullptr);
        ZR_SetHelpViewer(nullptr, nullptr);
        ZR_SetMessageSink(nullptr, nullptr);
        ZR_SetPrinterDriverDirectory(nullptr);
        ZR_SetAnsiCodePage(0);
        ZR_ClearObjectAllocationFailure();
        EXPECT_TRUE(ZR_TopLevelWindows().empty()) << "a window outlived its dialog";
    }

    void use_driver_dir(const fs::path& dir) { ZR_SetPrinterDriverDirectory(ZR_FromUtf8(dir.string()).c_str()); }

    // Made as the host makes it: class factory, capability loader, the
    // containers, the definition, then the capability file's defaults.
    void make_definition() {
        auto create = reinterpret_cast<ZT_Plotter_Class_Factory* (*)()>(GetProcAddress(module, "ZD_Create_Class_Factory"));
        ASSERT_NE(create, nullptr);
        factory = create();
        handler = new ZT_Error_Handler;
        ZT_Smart_Pointer<ZT_Caps_Loader> loader(factory->ZD_Create_Caps_Loader(handler));
        ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps(factory->ZD_Create_Plotter_Capabilities(u"", u"", u""));
        ZT_Smart_Pointer<ZT_Plotter_Configuration> config(factory->ZD_Create_Plotter_Configuration(u"", u"", u""));
        definition = factory->ZD_Create_Plotter_Definition(handler);
        ASSERT_TRUE(definition);
        definition->set_plotter_capabilities(caps.get());
        definition->set_plotter_configuration(config.get());
        ASSERT_TRUE(loader->Load(definition, ZT_Caps_Loader::LOAD_ALL));
        boxes.clear();
    }

    ZT_Smart_Pointer<ZT_Plotter_Configuration> config() { return definition->get_plotter_configuration(); }
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps() { return definition->get_plotter_capabilities(); }

    // The configured resolution/colour/memory entry of the capability file:
    // 0 colour (256), 1 true colour (256), 2 grey (-256), 3 monochrome (-2);
    // resolution 0 is 300 and 1 is 600 dots per inch.
    void set_entry(int entry, int resolution = 0) {
        auto rcm = config()->get_res_color_mem_configuration();
        rcm->set_selected_entry(entry);
        rcm->set_selected_resolution(resolution);
        ZT_ResColorMem_Settings current = rcm->get_current_setting();
        current.color_count = caps()->get_res_color_mem_capabilities()->entry_at(entry)->get_color_type();
        rcm->set_current_setting(current);
    }
    void set_source(const char16_t* source) { config()->get_media_configuration()->set_source_name(source); }
    void set_item(const char16_t* name, long value) {
        ZT_Std_Long_Custom_Data data(value);
        ZT_Custom_Config_Item* item = config()->get_custom_configuration()->get_item(name);
        if (item) {
            item->set_data(&data);
            return;
        }
        ZT_Smart_Pointer<ZT_Custom_Config_Item> made(new ZT_Custom_Config_Item(name));
        made->set_data(&data);
        config()->get_custom_configuration()->add_item(made.get());
    }
    void set_items(const std::map<std::u16string, long>& values) {
        for (const auto& [name, value] : values) set_item(name.c_str(), value);
    }
    // Every custom item of the configuration with its value.
    std::map<std::u16string, long> items() {
        std::map<std::u16string, long> out;
        auto custom = config()->get_custom_configuration();
        for (int i = 0; i < custom->count(); ++i) {
            const ZT_Custom_Config_Item* item = custom->item_at(i);
            if (item && item->get_data()) out[item->get_name().str()] = item->get_data()->get_long();
        }
        return out;
    }
    long item(const char16_t* name) {
        auto all = items();
        auto it = all.find(name);
        return it == all.end() ? -999999 : it->second;
    }
    // The configuration without some items, or the capabilities without some.
    void drop_items(const std::vector<std::u16string>& names) {
        ZT_Smart_Pointer<ZT_Custom_Configurations> kept(new ZT_Custom_Configurations);
        auto custom = config()->get_custom_configuration();
        for (int i = 0; i < custom->count(); ++i) {
            const ZT_Custom_Config_Item* item = custom->item_at(i);
            bool dropped = false;
            for (const auto& n : names) dropped = dropped || item->get_name().str() == n;
            if (!dropped) kept->add_item(item);
        }
        config()->set_custom_configuration(kept.get());
    }
    void drop_capabilities(const std::vector<std::u16string>& names) {
        ZT_Smart_Pointer<ZT_Custom_Capabilities> kept(new ZT_Custom_Capabilities);
        auto custom = caps()->get_custom_capabilities();
        for (int i = 0; i < custom->count(); ++i) {
            const ZT_Custom_Capability* cap = custom->capability_at(i);
            bool dropped = false;
            for (const auto& n : names) dropped = dropped || cap->get_name().str() == n;
            if (!dropped) kept->add_capability(cap);
        }
        caps()->set_custom_capabilities(kept.get());
    }

    // Runs CustomConfigure with one step per modal dialog; true after OK.
    bool configure(std::vector<Step> steps) {
        for (auto& s : steps) user.add(std::move(s));
        bool ok = definition->CustomConfigure(nullptr);
        EXPECT_EQ(user.pending(), 0u) << "steps left: a dialog did not run";
        user.clear();
        return ok;
    }
    bool configure(Step step) { return configure(std::vector<Step>{std::move(step)}); }

    static int record_box(void* context, LPCWSTR text, LPCWSTR caption, UINT type) {
        static_cast<std::vector<Box>*>(context)->push_back({text ? text : u"", caption ? caption : u"", type});
        return IDOK;
    }
    static BOOL record_help(void* context, LPCWSTR file, LPCWSTR topic, DWORD data) {
        static_cast<std::vector<HelpRequest>*>(context)->push_back({file, topic, data});
        return TRUE;
    }

    // The edition's letter and the code page it runs under.
    std::string edition = "e";
    UINT code_page = 1252;
    HMODULE module = nullptr;
    ZT_Smart_Pointer<ZT_Plotter_Class_Factory> factory;
    ZT_Smart_Pointer<ZT_Error_Handler> handler;
    ZT_Smart_Pointer<ZT_Plotter_Definition> definition;
    ScriptedUser user;
    std::vector<Box> boxes;
    std::vector<HelpRequest> helps;
};

// The install message of a model, as the dialogs show it.
inline std::u16string install_message(const char16_t* model) {
    return u"The Veltrana Printer Driver for " + std::u16string(model) +
           u" is either not installed correctly or not installed at all. Please install.";
}

}  // namespace ui_test
