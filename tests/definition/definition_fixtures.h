// Fixtures of the plotter definition tests: a private copy of an edition's
// plug-in (with its resource module and a capability file of the test's
// choosing) loaded through the host's module loader, a printer-driver
// directory with a media database file of the test's making, and a recording
// message sink.
#pragma once
#include <windows.h>
#include <zcfg10.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "exports.h"
#include "plugin_messages.h"
#include "scratch_folder.h"

namespace definition_test {

namespace fs = std::filesystem;

using plugin_test::bin_dir;
using plugin_test::Box;
using plugin_test::record_box;

inline void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Media database file header fields (the rest of the file is the smallest a
// loader takes: every section it keeps holds a few zero bytes).
struct DatabaseHeader {
    std::string format_version = "3.0";
    std::string database_version = "2.1";
    std::string version_label = "20260101";
    std::string version_suffix;
};

inline std::vector<uint8_t> minimal_database(const DatabaseHeader& h) {
    std::vector<uint8_t> file(32 + 224, 0);
    auto text = [&](size_t at, const std::string& s, size_t n) {
        for (size_t i = 0; i < n && i < s.size(); ++i) file[at + i] = uint8_t(s[i]);
    };
    text(0, "vrix", 4);
    text(9, h.format_version, 3);
    text(12, h.database_version, 3);
    text(15, h.version_label, 8);
    text(23, "AA", 2);
    text(25, h.version_suffix, 3);
    struct Section {
        int k;
        uint16_t count;
        uint32_t size;
    } sections[] = {{1, 0, 4}, {13, 0, 4}, {15, 1, 21}, {16, 1, 21}, {17, 1, 4}, {18, 1, 4}, {19, 20, 44}};
    uint32_t total = 0;
    for (const auto& s : sections) {
        size_t at = 32 + 8 * size_t(s.k - 1);
        file[at] = uint8_t(s.count);
        file[at + 1] = uint8_t(s.count >> 8);
        for (int i = 0; i < 4; ++i) file[at + 4 + size_t(i)] = uint8_t(s.size >> (8 * i));
        total += s.size;
    }
    file.resize(file.size() + total, 0);
    return file;
}


// A loaded private copy of the English edition's plug-in.
class PluginCopy : public ::testing::Test {
protected:
    // The shipped capability file, unless a test writes its own.
    void SetUp() override {
        ZR_SetMessageSink(record_box, &boxes);
        ZR_SetSystemVersion(VER_PLATFORM_WIN32_NT, 5, 1);
        fs::create_directories(drivers_dir());
        ZR_SetPrinterDriverDirectory(ZR_FromUtf8((dir.path() / "drivers").string()).c_str());
    }
    void TearDown() override {
        unload();
        ZR_ClearObjectAllocationFailure();
        ZR_SetMessageSink(nullptr, nullptr);
        ZR_ResetSystemVersion();
        ZR_SetPrinterDriverDirectory(nullptr);
    }

    // The folder the copy lives in (a sub-folder of the temporary folder, so
    // that a test can choose the length of the plug-in's path).
    fs::path plugin_dir() const { return dir.path() / plugin_subdir; }
    fs::path plugin_path() const { return plugin_dir() / plugin_name; }
    // Beside it, named after it: its resource module and capability file.
    fs::path beside(const std::string& suffix) const {
        return plugin_dir() / (fs::path(plugin_name).replace_extension().string() + suffix);
    }
    fs::path capability_file() const { return beside(".DRC"); }
    fs::path drivers_dir() const { return dir.path() / "drivers" / "3"; }
    fs::path model_file() const { return drivers_dir() / "VRLX231M.ZQP"; }

    void write_database(const DatabaseHeader& header) {
        auto bytes = minimal_database(header);
        std::ofstream out(model_file(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Copies and loads the plug-in with the shipped capability file.
    void load() { load_copy(true, nullptr); }
    // The same with a capability file of the given text (null: none at all).
    void load_with(const char* drc_text) { load_copy(false, drc_text); }

    void load_copy(bool shipped, const char* drc_text) {
        fs::create_directories(plugin_dir());
        fs::copy_file(bin_dir() / "tvpde10_10.zdi", plugin_path(), fs::copy_options::overwrite_existing);
        fs::copy_file(bin_dir() / "tvpde10_10Res.dll", beside("Res.dll"), fs::copy_options::overwrite_existing);
        if (shipped) fs::copy_file(bin_dir() / "tvpde10_10.DRC", capability_file(), fs::copy_options::overwrite_existing);
        else if (drc_text) write_text(capability_file(), drc_text);
        // A failure throws, so that the test stops here rather than going on
        // with no plug-in (an ASSERT would leave only this helper).
        module = LoadLibraryW(ZR_FromUtf8(plugin_path().string()).c_str());
        if (!module) throw std::runtime_error("the plug-in copy did not load: " + plugin_path().string());
        auto create = reinterpret_cast<ZD_Create_Class_Factory_Function>(
            GetProcAddress(module, ZD_CREATE_CLASS_FACTORY_NAME));
        if (!create) throw std::runtime_error("the plug-in copy has no class-factory entry");
        factory = create();
        if (!factory) throw std::runtime_error("the plug-in copy made no class factory");
        handler = new ZT_Error_Handler;
    }
    void unload() {
        factory.reset();
        handler.reset();
        if (module) FreeLibrary(module);
        module = nullptr;
    }

    ScratchFolder dir{"zr_definition_"};
    std::string plugin_subdir = "plugin";
    std::string plugin_name = "tvpde10_10.zdi";
    HMODULE module = nullptr;
    ZT_Smart_Pointer<ZT_Plotter_Class_Factory> factory;
    ZT_Smart_Pointer<ZT_Error_Handler> handler;
    std::vector<Box> boxes;
};

// What a creation ended in: an object, a null pointer, or an exception
// (caught by reference or as a pointer).
struct Outcome {
    enum Kind { MADE, NONE, THROWN, THROWN_POINTER } kind = MADE;
    long code = 0;
    std::u16string expression, message;
    std::vector<std::u16string> contexts;

    static Outcome plain(Kind kind) {
        Outcome o;
        o.kind = kind;
        return o;
    }
    static Outcome of(const ZT_Exception& e, Kind kind) {
        Outcome o;
        o.kind = kind;
        o.code = e.code();
        o.expression = e.expression().str();
        o.message = e.message().str();
        for (int i = 0; i < e.context_count(); ++i) o.contexts.push_back(e.context(i).str());
        return o;
    }
};

// Runs a creator that answers a host object; the object is released again.
template <class F>
Outcome create_and_release(F&& creator) {
    try {
        ZT_Object* made = creator();
        if (!made) return Outcome::plain(Outcome::NONE);
        ZT_Smart_Pointer<ZT_Object> hold(made);
        return Outcome::plain(Outcome::MADE);
    } catch (ZT_Exception& e) {
        return Outcome::of(e, Outcome::THROWN);
    } catch (ZT_Exception* e) {
        Outcome o = Outcome::of(*e, Outcome::THROWN_POINTER);
        delete e;
        return o;
    }
}

}  // namespace definition_test
