// Packet-file builder.
#include "packet_file.h"

#include <cstdio>
#include <memory>
#include <new>

namespace {

// Blocks of ten full data packets.
constexpr size_t kBlockSize = 10 * QMTXLIB_MAX_DATA_PER_PACKET;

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
    int libraryFailure(const char* operation, int32_t code) {
        std::fprintf(stderr, "ERROR!: %s failed. code = %ld.\n", operation, long(code));
        return int(code);
    }
    int failure(const char* what, const char* path) {
        std::fprintf(stderr, "ERROR!: %s the file \"%s\".\n", what, path);
        return 1;
    }
    int noMemory() {
        std::fputs("ERROR!: Memory not enough.\n", stderr);
        return 1;
    }
    // A short write is a failure whatever the error indicator says.
    bool write(const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, out_.get()) == n; }
    int writeSequence(bool header);
    int writeData();

    const QMTXLib_Attr* attr_;
    const char* streamPath_;
    const char* packetPath_;
    File out_;
    File in_;
};

// The header (before the packet file is opened, so that a record the library
// refuses leaves an earlier packet file untouched) or the trailer.
int PacketFileBuilder::writeSequence(bool header) {
    auto create = header ? QMTXLib_CreateHeader : QMTXLib_CreateTrailer;
    const char* name = header ? "QMTXLib_CreateHeader" : "QMTXLib_CreateTrailer";
    uint32_t length = 0;
    int32_t rc = create(attr_, nullptr, &length);
    if (rc != QMTXLIB_SIZE) return libraryFailure(name, rc);
    Bytes bytes = allocate(length);
    if (!bytes) return noMemory();
    rc = create(attr_, bytes.get(), &length);
    if (rc != QMTXLIB_OK) return libraryFailure(name, rc);
    if (header) {
        out_.reset(std::fopen(packetPath_, "wb+"));
        if (!out_) return failure("Can't open", packetPath_);
    }
    if (!write(bytes.get(), length)) return failure("Can't write", packetPath_);
    return 0;
}

int PacketFileBuilder::writeData() {
    uint32_t packetSize = 0;
    int32_t rc = QMTXLib_GetData(nullptr, nullptr, nullptr, &packetSize, 0);
    if (rc != QMTXLIB_SIZE) return libraryFailure("QMTXLib_GetData", rc);
    Bytes packet = allocate(packetSize);
    Bytes block = allocate(kBlockSize);
    if (!packet || !block) return noMemory();
    in_.reset(std::fopen(streamPath_, "rb"));
    if (!in_) return failure("Can't open", streamPath_);
    for (;;) {
        size_t got = std::fread(block.get(), 1, kBlockSize, in_.get());
        if (std::ferror(in_.get())) return failure("Can't read", streamPath_);
        if (got == 0) break;
        // The block is the last one when nothing of the file remains after
        // it; a block that ends exactly at the end of the file is last too.
        bool last = got < kBlockSize;
        if (!last) {
            int next = std::getc(in_.get());
            if (next == EOF) {
                if (std::ferror(in_.get())) return failure("Can't read", streamPath_);
                last = true;
            } else {
                std::ungetc(next, in_.get());
            }
        }
        const uint8_t* cursor = block.get();
        uint32_t remaining = uint32_t(got);
        do {
            uint32_t length = packetSize;
            rc = QMTXLib_GetData(&cursor, &remaining, packet.get(), &length, last ? 1 : 0);
            if (rc != QMTXLIB_OK && rc != QMTXLIB_MORE_DATA) return libraryFailure("QMTXLib_GetData", rc);
            if (!write(packet.get(), length)) return failure("Can't write", packetPath_);
        } while (rc == QMTXLIB_MORE_DATA);
        if (last) break;
    }
    return 0;
}

int PacketFileBuilder::run() {
    if (int rc = writeSequence(true)) return rc;
    if (int rc = writeData()) return rc;
    if (int rc = writeSequence(false)) return rc;
    QMTXLib_Close();
    in_.reset();
    // Data still buffered reaches the file only now: a failing flush or close
    // (a full disk) fails the packet file.
    std::FILE* out = out_.release();
    bool flushed = std::fflush(out) == 0 && !std::ferror(out);
    bool closed = std::fclose(out) == 0;
    if (!flushed || !closed) return failure("Can't write", packetPath_);
    return 0;
}

}  // namespace

int MakePacketFile(const QMTXLib_Attr* attr, const char* streamPath, const char* packetPath) {
    PacketFileBuilder builder(attr, streamPath, packetPath);
    return builder.run();
}
