// Media databases of a test's making for the dialog tests: a private
// printer-driver directory and media records shaped like the samples' (print
// priorities 2 and 4, quality levels 1, 2 and 4 with print mode 1 at 300 and
// print mode 2 at 600 dots per inch), with the parts a test changes.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "mediadb_writer.h"
#include "scratch_folder.h"

namespace ui_test {

class DriverDir {
public:
    const std::filesystem::path& path() const { return folder_.path(); }

    // The database file of a model row (0 to 2).
    void write(int model, const zr::mediadb::Database& db) const {
        static const char* const kFiles[3] = {"VRLX221M.ZQP", "VRLX231M.ZQP", "VRLX241M.ZQP"};
        std::vector<uint8_t> bytes = zr::mediadb::write_database(db);
        std::ofstream out(folder_ / kFiles[model], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

private:
    ScratchFolder folder_{"zr_ui_"};
};

// A mode entry: every quality level with print mode 1 (300 dots per inch) and
// print mode 2 (600), the default quality level first in the triple.
inline zr::mediadb::ModeEntry mode_entry(uint32_t key, uint32_t flags, uint16_t default_level = 2) {
    zr::mediadb::ModeEntry e;
    e.key = key;
    e.flags = flags;
    e.quality_mask = 1 | 2 | 4;
    e.triple = {default_level, 2, 1};
    for (auto& level : e.levels) {
        level.mode_mask = 1 | 2;
        level.modes[0].param.resolution = 1;
        level.modes[0].table.code = 1;
        level.modes[1].param.resolution = 2;
        level.modes[1].table.code = 1;
    }
    return e;
}

// A selectable media record with an English name, on the given paper sources,
// offering the given priorities (2 line drawing, 4 image) with the flag words
// of their mode entries.
inline zr::mediadb::Record media_record(uint16_t id, const std::string& name, uint16_t sources = 0x0F00,
                                        uint32_t priorities = 6, uint32_t line_flags = 0x1B,
                                        uint32_t image_flags = 0x11B) {
    zr::mediadb::Record r;
    r.id = id;
    r.source_a = r.source_b = sources;
    r.priority_mask = r.mode_mask2 = priorities;
    r.selected_mode = (priorities & 2) ? 2 : 4;
    r.names[0] = name;
    if (priorities & 2) r.entries.push_back(mode_entry(2, line_flags));
    if (priorities & 4) r.entries.push_back(mode_entry(4, image_flags));
    return r;
}

// A database holding the records, with an English language table.
inline zr::mediadb::Database database_of(std::vector<zr::mediadb::Record> records) {
    zr::mediadb::Database db = zr::mediadb::minimal_database();
    db.records = std::move(records);
    return db;
}

}  // namespace ui_test
