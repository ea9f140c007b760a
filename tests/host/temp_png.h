// A PNG file's bytes in a folder of its own, removed at the end.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scratch_folder.h"

struct TempPng {
    explicit TempPng(const std::vector<uint8_t>& bytes, const char* name) : path((folder / name).string()) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const ScratchFolder folder{"zplot_png_"};
    const std::string path;
};
