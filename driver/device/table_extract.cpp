// Colour-table extraction: each of the seven colour tables of the chosen
// media and print mode goes from the media database to "<table>.dat" in the
// user's temporary directory, and the one entry of it that the page needs
// goes from that file to "<table>.tbl", which job output reads. A table the
// media does not have for this job leaves the files of an earlier job in
// place, and the earlier ".dat" is then used.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "raster.h"
#include "vrix3.h"
#include "xvq.h"

namespace {

using BlobReader = uint32_t (*)(const void* database, uint16_t id, const int16_t key[3], void* buffer,
                                uint32_t capacity);

enum Table { CSC1, INGAMMA, CSC2, OUTGAMMA, ED, RESOPARAM, INDEX, TABLE_COUNT };

struct TableFiles {
    const WCHAR* blob_file;   // "<table>.dat"
    const WCHAR* entry_file;  // "<table>.tbl"
    BlobReader read;
};

// In the order the job writes them.
const TableFiles kTables[TABLE_COUNT] = {
    {u"csc1.dat", u"csc1.tbl", vrix3ReadCsc1Table},
    {u"ingamma.dat", u"ingamma.tbl",
     [](const void* database, uint16_t, const int16_t*, void* buffer, uint32_t capacity) {
         return vrix3ReadInGammaTable(database, buffer, capacity);
     }},
    {u"csc2.dat", u"csc2.tbl", vrix3ReadCsc2Table},
    {u"outgamma.dat", u"outgamma.tbl", vrix3ReadOutGammaTable},
    {u"ed.dat", u"ed.tbl", vrix3ReadEdTable},
    {u"resoparam.dat", u"resoparam.tbl", vrix3ReadResoParamTable},
    {u"index.dat", u"index.tbl", vrix3ReadIndexTable},
};

// What selects the entry of a table.
struct PageKind {
    bool colour_device;  // m_color_flag 1
    bool one_bit;        // colour mode 2
    int selected_color, selected_mono, color_match;
};

// The entry the page needs; null for the csc1 table of a 1-bit page (not
// extracted) and for a colour-matching row outside its table.
const char* entry_name(Table table, const PageKind& page) {
    switch (table) {
    case CSC1:
        if (page.one_bit) return nullptr;
        if (page.colour_device) {
            if (page.selected_color) return "h_cad";
            if (page.color_match < 0 || page.color_match > 3) return nullptr;
            switch (g_ColorMatchTable[page.color_match].code) {
            case 0: return "h_through";
            case 1: return "h_srgb_per";
            case 2: return "h_srgb_sat";
            case 3: return "h_srgb_col";
            default: return nullptr;
            }
        }
        return page.selected_mono ? "h_mono" : "h_black";
    case CSC2:
        if (page.colour_device) return page.selected_color ? "x_cad" : "x_std";
        if (page.one_bit) return "x_std";
        return page.selected_mono ? "x_mono" : "x_black";
    case OUTGAMMA:
        if (page.colour_device) return page.selected_color ? "x_cad" : "x_std";
        if (page.one_bit) return "x_std";
        return page.selected_mono ? "x_std" : "x_black";
    case INGAMMA: return "x_08";
    default: return "x_std";
    }
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t, FreeDeleter>;

Bytes zeroed(size_t size) { return Bytes(static_cast<uint8_t*>(std::calloc(size ? size : 1, 1))); }

// The temporary directory followed by a file name, in a buffer of 260
// characters as the driver keeps it; false when it does not fit.
bool table_path(const WCHAR* directory, const WCHAR* name, WCHAR (&path)[MAX_PATH]) {
    const int d = lstrlenW(directory), n = lstrlenW(name);
    if (d + n >= MAX_PATH) return false;
    std::memcpy(path, directory, size_t(d) * sizeof(WCHAR));
    std::memcpy(path + d, name, size_t(n + 1) * sizeof(WCHAR));
    return true;
}

// Writes the whole file (created or truncated, never through a link).
bool write_file(const WCHAR* path, const uint8_t* data, size_t size) {
    FILE* f = ZR_OpenPrivateFileForWrite(ZR_NativePath(path).c_str(), true);
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

// Reads the whole file (never through a link); false when it cannot be
// opened or read, or does not fit a container's 32-bit size.
bool read_file(const WCHAR* path, Bytes& data, uint32_t& size) {
    FILE* f = ZR_OpenPrivateFileForRead(ZR_NativePath(path).c_str(), true);
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(f) : -1;
    ok = ok && length >= 0 && uint64_t(length) <= UINT32_MAX && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        data = zeroed(size_t(length));
        ok = data && std::fread(data.get(), 1, size_t(length), f) == size_t(length);
    }
    std::fclose(f);
    size = ok ? uint32_t(length) : 0;
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
int RASTER_Driver::extract_colour_tables(const void* database, const int16_t key[3]) {
    const PageKind page{m_color_flag == 1, m_color_mode == 2, m_items.SelectedColor, m_items.SelectedMono,
                        m_items.ColorMatch};
    const uint16_t id = uint16_t(m_items.VrixID);
    for (int t = 0; t < TABLE_COUNT; ++t) {
        const TableFiles& files = kTables[t];
        WCHAR blob_path[MAX_PATH], entry_path[MAX_PATH];
        if (!table_path(m_temp_dir, files.blob_file, blob_path) || !table_path(m_temp_dir, files.entry_file, entry_path))
            return 0;

        // The blob as the media database delivers it. A media without one
        // keeps the earlier job's file; a blob it has but that cannot be
        // read or written would leave another media's table in its place.
        const uint32_t blob_size = files.read(database, id, key, nullptr, 0);
        if (blob_size != 0) {
            Bytes blob = zeroed(blob_size);
            if (!blob || files.read(database, id, key, blob.get(), blob_size) != blob_size ||
                !write_file(blob_path, blob.get(), blob_size))
                return 0;
        }

        const char* name = entry_name(Table(t), page);
        if (!name) {
            if (t == CSC1 && page.one_bit) continue;  // a 1-bit page uses no lookup table
            return 0;
        }

        // The container back from its file. Without a blob of its own the
        // job takes an earlier one when there is one.
        Bytes container_bytes;
        uint32_t container_size = 0;
        if (!file_exists(blob_path) || !read_file(blob_path, container_bytes, container_size)) {
            if (blob_size != 0) return 0;
            continue;
        }

        // The entry: its size, then its bytes.
        const xvq_buffer container{container_size, container_bytes.get()};
        xvq_buffer entry{0, nullptr};
        if (xvq_extract_table(&container, &entry, name) != 1) return 0;
        if (entry.size > 0) {
            Bytes entry_bytes = zeroed(entry.size);
            if (!entry_bytes) return 0;
            entry.data = entry_bytes.get();
            if (xvq_extract_table(&container, &entry, name) != 1 || !write_file(entry_path, entry.data, entry.size))
                return 0;
        }
    }
    return 1;
}
