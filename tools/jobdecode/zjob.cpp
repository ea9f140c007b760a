// zjob: reads a print job back. A packet file gives its attributes and its
// command stream; a bare command stream file gives the stream alone. The
// stream is read strictly: its PJL settings, embedded tables and page are
// listed, and the page can be written as a PNG image.
//
//   zjob [-o stream-file] [--png image-file] <packet-file | stream-file>
//
// Exit status 0 when the whole job reads back, 1 when it does not, 2 on a
// usage error.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "command_stream.h"
#include "job_decoder.h"
#include "page_png.h"

namespace {

int usage() {
    std::cerr << "usage: zjob [-o stream-file] [--png image-file] <packet-file | stream-file>\n";
    return 2;
}

// A packet file opens with the envelope's packet signature.
bool is_packet_file(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xCD && bytes[1] == 0xCA && bytes[2] == 0x10;
}

}  // namespace

int main(int argc, char** argv) {
    std::string streamOut, pngOut, inputPath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            streamOut = argv[++i];
        } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            pngOut = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else if (inputPath.empty()) {
            inputPath = argv[i];
        } else {
            return usage();
        }
    }
    if (inputPath.empty()) return usage();

    std::string error;
    std::vector<uint8_t> bytes;
    if (!zr::read_whole_file(inputPath, bytes, error)) {
        std::cerr << "zjob: " << error << '\n';
        return 1;
    }

    zr::DecodedJob job;
    if (is_packet_file(bytes)) {
        if (!zr::decode_job_packet_file(bytes, job, error)) {
            std::cerr << "zjob: " << inputPath << ": " << error << '\n';
            return 1;
        }
        zr::print_job_attributes(job, std::cout);
        bytes = std::move(job.commandStream);
    }
    if (!streamOut.empty()) {
        std::ofstream out(streamOut, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "zjob: cannot write " << streamOut << '\n';
            return 1;
        }
    }

    zr::DecodedCommandStream stream;
    if (!zr::decode_command_stream(std::move(bytes), stream, error)) {
        std::cerr << "zjob: " << inputPath << ": command stream " << error << '\n';
        return 1;
    }
    zr::print_command_stream(stream, std::cout);
    if (!pngOut.empty() && !zr::write_page_png(stream, pngOut, error)) {
        std::cerr << "zjob: " << pngOut << ": " << error << '\n';
        return 1;
    }
    return 0;
}
