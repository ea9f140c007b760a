// Fixture of the job-preparation tests: a private printer-driver directory
// holding media databases written for the test, a private temporary
// directory for the colour-table files, a job holder in the host
// definition's shoebox with a memory sink, and readers of the plug-in's
// module-wide job state.
#pragma once
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string_view>

#include "container_writer.h"
#include "device_fixture.h"
#include "mediadb_samples.h"
#include "scratch_folder.h"

namespace device_test {

namespace mdb = zr::mediadb;

// The message boxes of job preparation, with the English texts.
enum class JobBox { None, Install, PrinterError, Media, PrintMode };

inline Box expected_box(JobBox kind, const char16_t* model) {
    const std::u16string m = model;
    switch (kind) {
    case JobBox::Install:
        return {u"The Veltrana Printer Driver for " + m +
                    u" is either not installed correctly or not installed at all. Please install.",
                u"Printing failed.", MB_OK | MB_ICONERROR};
    case JobBox::PrinterError:
        return {u"A printer driver error has occurred. Perform the print job again. If the error occurs again, "
                u"uninstall the Veltrana Printer Driver for " +
                    m + u", then install the printer driver again.",
                u"Printing failed.", MB_OK | MB_ICONERROR};
    case JobBox::Media:
        return {u"Media Type is not specified. Open Custom Properties and specify the Media type.",
                u"Illegal print setting", MB_OK | MB_ICONERROR};
    case JobBox::PrintMode:
        return {u"Printing cannot be performed on the specified media size with the current selections for "
                u"resolution and the number of colors. Change the resolution or the number of colors. ",
                u"Illegal print setting", MB_OK | MB_ICONERROR};
    case JobBox::None: break;
    }
    return {};
}

// The names of every entry a job may ask of each table.
inline std::vector<std::string> entry_names_of(std::string_view table) {
    if (table == "csc1") return {"h_cad", "h_srgb_per", "h_srgb_col", "h_srgb_sat", "h_through", "h_mono", "h_black"};
    if (table == "csc2" || table == "outgamma") return {"x_cad", "x_std", "x_mono", "x_black"};
    if (table == "ingamma") return {"x_08"};
    return {"x_std"};
}

// The bytes of a tagged entry: which table, entry, media and print-mode
// resolution it is, so a ".tbl" file tells what was extracted.
inline std::string entry_tag(std::string_view table, std::string_view entry, int media, int dpi) {
    return std::string(entry) + " of " + std::string(table) + ", media " + std::to_string(media) + ", " +
           std::to_string(dpi) + " dpi";
}

// A blob source whose containers hold every entry name, each entry its tag
// (no tag starts with "csc2", so each entry comes back byte for byte).
inline std::vector<uint8_t> tagged_blob(std::string_view table, const zr::SampleTableKey& key) {
    std::vector<zr::ContainerEntry> entries;
    for (const std::string& name : entry_names_of(table)) {
        const std::string tag = entry_tag(table, name, key.media, key.dpi);
        entries.push_back({name, std::vector<uint8_t>(tag.begin(), tag.end())});
    }
    return zr::write_table_container(entries);
}

inline mdb::Record& record_of(mdb::Database& db, uint16_t id) {
    for (mdb::Record& r : db.records)
        if (r.id == id) return r;
    throw std::runtime_error("no such record");
}
// The print mode of a record's entry for a priority key, at a quality level
// (1, 2, 4) and print mode bit (1, 2, 4, 8).
inline mdb::PrintMode& mode_of(mdb::Record& r, uint32_t key, int level, int mode) {
    for (mdb::ModeEntry& e : r.entries)
        if (e.key == key) {
            const int j = level == 1 ? 0 : level == 2 ? 1 : 2;
            const int m = mode == 1 ? 0 : mode == 2 ? 1 : mode == 4 ? 2 : 3;
            return e.levels[size_t(j)].modes[size_t(m)];
        }
    throw std::runtime_error("no such entry");
}
inline mdb::ModeEntry& entry_of(mdb::Record& r, uint32_t key) {
    for (mdb::ModeEntry& e : r.entries)
        if (e.key == key) return e;
    throw std::runtime_error("no such entry");
}

inline std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void write_text(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

// The seven tables in the order a job writes them.
inline const char* const kTableNames[7] = {"csc1", "ingamma", "csc2", "outgamma", "ed", "resoparam", "index"};

// A plain media of every sample database, offering both priorities.
constexpr uint16_t kPlainPaper = 0x0101;

class JobTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        fs::create_directories(drivers());
        ZR_SetPrinterDriverDirectory(ZR_FromUtf8(drivers().string()).c_str());
        holder = new ZT_Job_Holder;
        holder->set_destination(&sink);
        edition.definition->get_shoebox()->set_job_holder(holder.get());
        // A small sheet at 600 dots per inch in 256 colours.
        edition.select_media(u"Job_sheet", ZT_Rect_F{5.0f, 5.0f, 25.0f, 35.0f});
        edition.select_entry(256, 0, 600, 600);
        library_queries = job_media_queries();
    }
    void TearDown() override {
        if (library_queries.field3_and_4) job_media_queries() = library_queries;
        device.reset();
        edition.definition->get_shoebox()->set_job_holder(nullptr);
        holder.reset();
        ZR_SetPrinterDriverDirectory(nullptr);
        ZR_ResetSystemVersion();
        DeviceTest::TearDown();
    }

    fs::path drivers() const { return scratch / "drivers"; }
    // The private directory the platform makes under TMPDIR.
    fs::path temp_dir() const { return scratch / "tmp" / ("zr-" + std::to_string(getuid())); }
    fs::path table_file(std::string_view table, std::string_view ext) const {
        return temp_dir() / (std::string(table) + "." + std::string(ext));
    }

    // A database of the sample media of a model with tagged colour tables.
    // Its blobs are stored plain: the tests that need compressed blobs run
    // on the sample databases themselves.
    static mdb::Database tagged_database(int model) {
        static std::map<int, mdb::Database> made;
        auto it = made.find(model);
        if (it == made.end()) it = made.emplace(model, plain_blobs(mdb::sample_database(model, tagged_blob))).first;
        return it->second;
    }
    static mdb::Database plain_blobs(mdb::Database db) {
        auto plain = [](mdb::Sections& s) {
            for (auto& chain : s.chains)
                for (mdb::Blob& b : chain) b.compressed = false;
        };
        plain(db.sections);
        for (mdb::SubDatabase& sub : db.subs) plain(sub.sections);
        for (mdb::Blob& b : db.ingamma) b.compressed = false;
        return db;
    }
    void install(int model, const mdb::Database& db) {
        const std::vector<uint8_t> bytes = mdb::write_database(db);
        std::ofstream out(drivers() / mdb::sample_file_name(model), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void install_tagged(int model = 1) { install(model, tagged_database(model)); }

    // The job of a device made for the current configuration.
    void start_job(const char16_t* document = u"sheet") {
        boxes.clear();
        ZT_Document_Info info;
        info.document_name = document;
        device.base()->begin_picture(info);
    }
    // Items of a job: model, media and quality choice.
    void choose(int model, uint16_t media, int priority, int level, int mode, int row) {
        edition.set_item(u"Device_ID", model);
        edition.set_item(u"VrixID", media);
        edition.set_item(u"VrixOptMode", priority);
        edition.set_item(u"VrixPrintMethod", level);
        edition.set_item(u"VrixRes", mode);
        edition.set_item(u"PrintQuality", row);
    }

    // Module-wide state of the plug-in.
    template <class T>
    T* plugin_symbol(const char* name) {
        return reinterpret_cast<T*>(GetProcAddress(edition.module, name));
    }
    const QualityTables& quality_tables() { return *plugin_symbol<QualityTables>("g_DeviceQualityTables"); }
    // The media database queries of the plug-in's jobs, which a test may
    // give stand-ins (the library's, kept in library_queries, come back
    // after every test).
    JobMediaQueries& job_media_queries() { return *plugin_symbol<JobMediaQueries>("g_JobMediaQueries"); }
    JobMediaQueries library_queries{};

    long jobs_begun() const { return device->plotter_io()->jobs_begun(); }

    // The test's own folder, with TMPDIR set to its "tmp" for the test.
    const ScratchFolder scratch{"zr-jobprep-"};
    const ScopedTmpdir tmpdir{scratch / "tmp"};
    ZR_Memory_Plotter_Sink sink;
    ZT_Smart_Pointer<ZT_Job_Holder> holder;
};

}  // namespace device_test
