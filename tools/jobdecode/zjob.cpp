// zjob: prints the attributes of a job packet file and can write its command
// stream (the data packets joined) to a file.
//
//   zjob [-o stream-file] <packet-file>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "job_decoder.h"

namespace {

int usage() {
    std::cerr << "usage: zjob [-o stream-file] <packet-file>\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string streamOut, packetPath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            streamOut = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else if (packetPath.empty()) {
            packetPath = argv[i];
        } else {
            return usage();
        }
    }
    if (packetPath.empty()) return usage();

    zr::DecodedJob job;
    std::string error;
    if (!zr::readJobPacketFile(packetPath, job, error)) {
        std::cerr << "zjob: " << packetPath << ": " << error << '\n';
        return 1;
    }
    zr::printJobAttributes(job, std::cout);
    if (!streamOut.empty()) {
        std::ofstream out(streamOut, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(job.commandStream.data()), std::streamsize(job.commandStream.size()));
        out.close();
        if (!out) {
            std::cerr << "zjob: cannot write " << streamOut << '\n';
            return 1;
        }
    }
    return 0;
}
