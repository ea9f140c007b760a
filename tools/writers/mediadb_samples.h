// The sample media databases of the three printer models: the embedded
// default that the driver, the host and the tests run on.
#pragma once
#include "mediadb_writer.h"
#include "sample_colour_tables.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zr::mediadb {

// Where the colour-table blobs come from; an empty result means "no blob".
using ColourBlobSource =
    std::function<std::vector<uint8_t>(std::string_view table, const SampleTableKey& key)>;

// File names by model row (0 LX2210, 1 LX2310, 2 LX2410).
const char* sample_file_name(int model);

// The language codes of the seven editions, in the order of the language table.
extern const char* const kSampleLanguages[7];

// One sample media in the database of a model (for tests and benchmarks).
struct SampleMedia {
    uint16_t id;
    int media;        // index in the sample list (the colour-table key's media)
    bool glossy;
    bool own_subdatabase;
    bool selectable;
};
std::vector<SampleMedia> sample_media(int model);

// The database of one model, with its colour-table blobs from `blobs`
// (default: the shared sample colour tables).
Database sample_database(int model, const ColourBlobSource& blobs = sample_colour_blob);

// Writes the three files into dir; returns false and a message on failure.
bool write_sample_databases(const std::string& dir, std::string& error,
                            const ColourBlobSource& blobs = sample_colour_blob);

}  // namespace zr::mediadb
