// Files that zplot writes for the user (a job, a preview, a configuration).
// A file is written whole or not at all: the bytes go to a new file made in
// the target's folder, which is put in the target's place only when
// everything was written, flushed and synced. The new file has no name until
// then where the file system allows it (O_TMPFILE), so that nothing partial
// is ever seen, nor left when zplot is killed; elsewhere it is made under a
// fresh name beside the target, of a fixed length whatever the target's
// (".zplot-XXXXXXXXXXXX.part"), and renamed over it.
//
// A file that is replaced keeps its owner, group and mode, as cp or a shell's
// redirection leaves them: the new file is given them before it is put in
// place. Where it cannot be (another user's file, a group the user is not
// in), where the target has other hard links, or where the folder does not
// let the target be replaced (another user's file in a sticky folder), the
// whole new file is copied into the target in place, which keeps its links,
// owner, group and mode; only then can a zplot killed during that copy leave
// the target part-written.
//
// Links are followed as the kernel follows them for the user: the link stays
// and the file it names is written, made when it does not exist yet, as a
// shell's redirection makes it. A link that another user made in a shared
// sticky folder (such as /tmp) is refused, as the kernel refuses to follow
// it. A file the user may not write is never replaced. A character device (a
// printer port, /dev/null) is written in place, as it cannot be replaced.
// Nothing that zplot did not create is ever removed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

// A file's bytes mapped for reading, for as long as the object lives.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() { unmap(); }
    // Maps the whole of the open file `fd` (which stays the caller's); false
    // with `error` set.
    bool map(int fd, std::string& error);
    std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(m_data), m_size}; }

private:
    void unmap();
    void* m_data = nullptr;
    size_t m_size = 0;
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Starts writing `path` ("-" is standard output). False with `error` set
    // (the path in it) when the target cannot be written: a folder, a FIFO, a
    // socket, a block device, a file the user may not write, a missing or
    // read-only folder.
    bool open(const std::string& path, std::string& error);
    std::FILE* stream() const { return m_file; }
    // Writes all of `data`; false with `error` set when a byte did not go.
    bool write(const void* data, size_t length, std::string& error);
    // Flushes what was written, and syncs it unless told not to, so that a
    // full disk shows now; false with `error` set. The file stays open.
    bool flush(std::string& error, bool sync = true);
    // Flushes, syncs, closes and puts the file in place of its target; false
    // with `error` set when one of them failed: the target is as it was,
    // unless the file was being copied into it in place and the copy failed
    // part-way (in_place() then answers true: what it took stays).
    bool commit(std::string& error);
    // Closes and removes the file made for the target (the target is left
    // as it was; standard output and a device keep what they took).
    void discard();
    // After a commit that put a new file in place: that file as it was
    // written (its own inode, whatever is renamed over it since), mapped;
    // false with `error` set for standard output, a device or no commit.
    bool read_back(MappedFile& file, std::string& error) const;

    // The name for messages: the path, or "standard output".
    const std::string& name() const { return m_name; }
    // Written where it is (standard output, a device, a target that a copy
    // in place failed to fill): what it took stays.
    bool in_place() const { return m_in_place; }

private:
    std::string m_name;
    std::string m_base;       // the target's name in its folder
    std::string m_temporary;  // the new file's name in the folder while it has one
    static constexpr size_t kBuffer = size_t(1) << 20;
    std::unique_ptr<char[]> m_buffer;  // the new file's stream buffer, freed once it is closed
    std::FILE* m_file = nullptr;
    bool m_in_place = false;  // standard output or a device
    int64_t m_synced_at = -1;  // the file's length at its last sync
    int64_t m_handed_on = 0;   // the bytes given to the disk to write so far
    int m_folder = -1;         // the target's folder
    int m_new = -1;            // the new file, open past its stream: put in place, then read back
    bool m_committed = false;  // the new file is in place
    bool m_copy_in = false;    // the target is kept and the new file copied into it

    void write_behind();
    // Gives the new file the target's name, or copies it into the target
    // where the folder does not let the target be replaced; empty, or why not.
    std::string put_in_place();
    // Copies the whole new file into the target, which keeps its inode; empty,
    // or why not (in_place() is set once the target's bytes were touched).
    std::string copy_into_target();
};

// What can be known before anything is drawn: `path` can be written as
// OutputFile::open would write it (its links can be followed, its folder
// exists and is writable, it is not a folder, FIFO, socket or block device,
// nor a file the user may not write). False with `error` set.
bool check_output_path(const std::string& path, std::string& error);

// Whether two paths name the same file: the same device and inode when both
// exist, the same absolute path (links resolved, a dangling one to the file
// it would make) otherwise. "-" is standard
// output, the same as another "-" only.
bool same_file(const std::string& a, const std::string& b);

// Opens an input file for reading after checking that it is a regular file
// (a FIFO would block for ever, a device would read without end). Null with
// `error` set ("PATH: reason"); `size`, when given, takes the file's size.
std::FILE* open_input_file(const std::string& path, std::string& error, uint64_t* size = nullptr);
