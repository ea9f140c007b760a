// A PNG file's bytes in the temporary folder, removed at the end.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

struct TempPng {
    explicit TempPng(const std::vector<uint8_t>& bytes, const char* name)
        : path((std::filesystem::temp_directory_path() / name).string()) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~TempPng() { std::remove(path.c_str()); }
    std::string path;
};
