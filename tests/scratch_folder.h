// Temporary folders of the tests: a fresh private folder, removed with all it
// holds when the object goes, and $TMPDIR pointed at a folder for an object's
// life.
#pragma once
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

// A folder made by mkdtemp (mode 0700, under a name nobody could foresee) in
// the temporary directory, its name starting with `prefix`.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "zr-test-") {
        std::string name = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (!mkdtemp(name.data())) throw std::runtime_error(name + ": " + std::strerror(errno));
        path_ = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// $TMPDIR set to `folder` (made when missing) for the object's life; then its
// old value, or none when it had none, is back.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        std::filesystem::create_directories(folder);
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (old_) setenv("TMPDIR", old_->c_str(), 1);
        else unsetenv("TMPDIR");
    }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

private:
    std::optional<std::string> old_;
};
