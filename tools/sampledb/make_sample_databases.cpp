// make_sample_databases <output-dir>: writes VRLX221M.ZQP, VRLX231M.ZQP and
// VRLX241M.ZQP, the media databases the driver runs on by default.
#include "mediadb_samples.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_databases <output-dir>\n");
        return 2;
    }
    std::string error;
    if (!zr::mediadb::write_sample_databases(argv[1], error)) {
        std::fprintf(stderr, "make_sample_databases: %s\n", error.c_str());
        return 1;
    }
    for (int model = 0; model < 3; ++model)
        std::printf("%s/%s\n", argv[1], zr::mediadb::sample_file_name(model));
    return 0;
}
