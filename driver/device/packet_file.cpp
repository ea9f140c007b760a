// Packet-file builder.
#include "packet_file.h"

#include <cstdio>
#include <memory>
#include <new>

#include "file_cache.h"
#include "read_ahead.h"

namespace {

// Blocks of ten full data packets.
constexpr size_t kBlockSize = 10 * QMTXLIB_MAX_DATA_PER_PACKET;
// The stream is read ahead in pieces of eight blocks (5 MB).
constexpr size_t kBlocksPerPiece = 8;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
using Bytes = std::unique_ptr<uint8_t[]>;

Bytes allocate(size_t n) { return Bytes(new (std::nothrow) uint8_t[n ? n : 1]); }

// Everything the builder holds; released on every return.
class PacketFileBuilder {
public:
    PacketFileBuilder(const QMTXLib_Attr* attr, const char* streamPath, const char* packetPath)
        : attr_(attr), streamPath_(streamPath), packetPath_(packetPath) {}
    ~PacketFileBuilder() { QMTXLib_Close(); }

    int run();

private:
    int library_failure(const char* operation, int32_t code) {
        std::fprintf(stderr, "ERROR!: %s failed. code = %ld.\n", operation, long(code));
        return int(code);
    }
    int failure(const char* what, const char* path) {
        std::fprintf(stderr, "ERROR!: %s the file \"%s\".\n", what, path);
        return 1;
    }
    int no_memory() {
        std::fputs("ERROR!: Memory not enough.\n", stderr);
        return 1;
    }
    // A short write is a failure whatever the error indicator says.
    bool write(const uint8_t* p, size_t n) {
        if (std::fwrite(p, 1, n, out_.get()) != n) return false;
        packetCache_.written(fileno(out_.get()));
        return true;
    }
    int write_sequence(bool header);
    bool read_block(ReadAhead& stream, const uint8_t*& block, size_t& got);
    int write_data();

    const QMTXLib_Attr* attr_;
    const char* streamPath_;
    const char* packetPath_;
    File out_;
    File in_;
    // The stream is read once and the packet file sent once.
    file_cache::DropBehind streamCache_;
    file_cache::WriteBehind packetCache_;
};

// The header (before the packet file is opened, so that a record the library
// refuses leaves an earlier packet file untouched) or the trailer.
int PacketFileBuilder::write_sequence(bool header) {
    auto create = header ? QMTXLib_CreateHeader : QMTXLib_CreateTrailer;
    const char* name = header ? "QMTXLib_CreateHeader" : "QMTXLib_CreateTrailer";
    uint32_t length = 0;
    int32_t rc = create(attr_, nullptr, &length);
    if (rc != QMTXLIB_SIZE) return library_failure(name, rc);
    Bytes bytes = allocate(length);
    if (!bytes) return no_memory();
    rc = create(attr_, bytes.get(), &length);
    if (rc != QMTXLIB_OK) return library_failure(name, rc);
    if (header) {
        out_.reset(std::fopen(packetPath_, "wb+"));
        if (!out_) return failure("Can't open", packetPath_);
        // The builder writes whole blocks of packets itself: no stdio buffer
        // splits them.
        std::setvbuf(out_.get(), nullptr, _IONBF, 0);
    }
    if (!write(bytes.get(), length)) return failure("Can't write", packetPath_);
    return 0;
}

// Takes up to one block; a short block that is not the end of the file fails.
bool PacketFileBuilder::read_block(ReadAhead& stream, const uint8_t*& block, size_t& got) {
    got = stream.take(block);
    if (stream.failed()) return false;
    streamCache_.read(fileno(in_.get()), stream.taken());
    return true;
}

int PacketFileBuilder::write_data() {
    uint32_t packetSize = 0;
    int32_t rc = QMTXLib_GetData(nullptr, nullptr, nullptr, &packetSize, 0);
    if (rc != QMTXLIB_SIZE) return library_failure("QMTXLib_GetData", rc);
    // The packets of one block are built side by side and written with one
    // write: a block of ten full packets' data gives ten packets.
    const size_t capacity = 10 * size_t(packetSize);
    Bytes packets = allocate(capacity);
    // The stream is read on a thread of its own while the blocks before are
    // cut and written.
    ReadAhead stream(kBlockSize, kBlocksPerPiece);
    if (!packets || !stream.ready()) return no_memory();
    in_.reset(std::fopen(streamPath_, "rb"));
    if (!in_) return failure("Can't open", streamPath_);
    stream.start(fileno(in_.get()));
    // The next block is taken before the current one is cut, so the current
    // one is known to be the last when nothing of the file follows it.
    const uint8_t* current = nullptr;
    size_t got = 0;
    if (!read_block(stream, current, got)) return failure("Can't read", streamPath_);
    while (got > 0) {
        const uint8_t* next = nullptr;
        size_t following = 0;
        if (got == kBlockSize && !read_block(stream, next, following)) return failure("Can't read", streamPath_);
        const bool last = following == 0;
        const uint8_t* cursor = current;
        uint32_t remaining = uint32_t(got);
        size_t used = 0;
        do {
            if (capacity - used < packetSize) {
                if (!write(packets.get(), used)) return failure("Can't write", packetPath_);
                used = 0;
            }
            uint32_t length = packetSize;
            rc = QMTXLib_GetData(&cursor, &remaining, packets.get() + used, &length, last ? 1 : 0);
            if (rc != QMTXLIB_OK && rc != QMTXLIB_MORE_DATA) return library_failure("QMTXLib_GetData", rc);
            used += length;
        } while (rc == QMTXLIB_MORE_DATA);
        if (!write(packets.get(), used)) return failure("Can't write", packetPath_);
        current = next;
        got = following;
    }
    return 0;
}

int PacketFileBuilder::run() {
    if (int rc = write_sequence(true)) return rc;
    if (int rc = write_data()) return rc;
    if (int rc = write_sequence(false)) return rc;
    QMTXLib_Close();
    streamCache_.all_read(fileno(in_.get()));
    in_.reset();
    // Data still buffered reaches the file only now: a failing flush or close
    // (a full disk) fails the packet file.
    std::FILE* out = out_.release();
    bool flushed = std::fflush(out) == 0 && !std::ferror(out);
    packetCache_.written(fileno(out), true);
    bool closed = std::fclose(out) == 0;
    if (!flushed || !closed) return failure("Can't write", packetPath_);
    return 0;
}

}  // namespace

int MakePacketFile(const QMTXLib_Attr* attr, const char* streamPath, const char* packetPath) {
    PacketFileBuilder builder(attr, streamPath, packetPath);
    return builder.run();
}
