// Reading a file ahead of its use: the takes give the file's bytes a unit at a
// time whatever its size against the pieces, stop where a read fails, and the
// thread is gone once the reading is stopped.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "read_ahead.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Units of 16 bytes in pieces of 64: three pieces fill the ring.
constexpr size_t kUnit = 16, kUnits = 4, kPiece = kUnit * kUnits;

// A file in memory with bytes that differ from unit to unit and piece to piece.
class MemoryFile {
public:
    explicit MemoryFile(size_t size) : fd(memfd_create("read-ahead-test", MFD_CLOEXEC)) {
        for (size_t i = 0; i < size; ++i) bytes.push_back(uint8_t(i * 7 + i / kPiece));
        if (fd >= 0 && !bytes.empty()) {
            EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        }
    }
    ~MemoryFile() {
        if (fd >= 0) close(fd);
    }
    const int fd;
    Bytes bytes;
};

// Takes until a take is short, checking that the bytes of each take are
// still there after the next one, and that nothing follows a short take.
Bytes take_all(ReadAhead& reader) {
    Bytes all, before;
    const uint8_t* previous = nullptr;
    for (size_t n = kUnit; n == kUnit;) {
        const uint8_t* data = nullptr;
        n = reader.take(data);
        if (previous) {
            EXPECT_TRUE(Bytes(previous, previous + before.size()) == before) << "at " << all.size();
        }
        all.insert(all.end(), data, data + n);
        previous = data;
        before.assign(data, data + n);
    }
    const uint8_t* data = nullptr;
    EXPECT_EQ(reader.take(data), 0u);
    return all;
}

size_t threads() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(ReadAheadTest, TakesAreTheFileInUnits) {
    struct Case {
        size_t size;
        int64_t end;  // negative: to the end of the file
        size_t want;  // bytes taken
    };
    const Case cases[] = {
        {0, -1, 0},
        {1, -1, 1},
        {kPiece - 1, -1, kPiece - 1},
        {kPiece, -1, kPiece},
        {kPiece + 1, -1, kPiece + 1},
        {3 * kPiece, -1, 3 * kPiece},
        {10 * kPiece + kUnit + 5, -1, 10 * kPiece + kUnit + 5},
        // A length asked for: ending on a piece, in one, or beyond the file.
        {10 * kPiece + 5, 10 * kPiece + 5, 10 * kPiece + 5},
        {10 * kPiece + 5, 4 * kPiece, 4 * kPiece},
        {10 * kPiece + 5, 2 * kPiece + 3, 2 * kPiece + 3},
        {kPiece + 5, 3 * kPiece, kPiece + 5},
        {kPiece, 0, 0},
    };
    for (const Case& c : cases) {
        for (ReadAhead::Reading reading : {ReadAhead::Reading::Ahead, ReadAhead::Reading::OnCaller}) {
            SCOPED_TRACE("size " + std::to_string(c.size) + ", end " + std::to_string(c.end) +
                         (reading == ReadAhead::Reading::Ahead ? ", ahead" : ", on the caller"));
            MemoryFile file(c.size);
            ASSERT_GE(file.fd, 0);
            ReadAhead reader(kUnit, kUnits);
            ASSERT_TRUE(reader.ready());
            // A second reading starts again from the start.
            for (int round = 0; round < 2; ++round) {
                reader.start(file.fd, c.end, reading);
                const Bytes all = take_all(reader);
                EXPECT_TRUE(all == Bytes(file.bytes.begin(), file.bytes.begin() + long(c.want)));
                EXPECT_EQ(reader.taken(), int64_t(c.want));
                EXPECT_FALSE(reader.failed());
            }
        }
    }
}

TEST(ReadAheadTest, ReadingStopsWhereAReadFails) {
    // A folder cannot be read at all.
    const int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The system's page map answers only reads of whole eight-byte entries:
    // the third piece, of three bytes, fails after two whole ones.
    const int map = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    struct Case {
        const char* name;
        int fd;
        int64_t end;
        size_t before;  // bytes taken before the failure
    };
    const Case cases[] = {{"folder", folder, -1, 0}, {"page map", map, 2 * kPiece + 3, 2 * kPiece}};
    for (const Case& c : cases) {
        if (c.fd < 0) continue;
        for (ReadAhead::Reading reading : {ReadAhead::Reading::Ahead, ReadAhead::Reading::OnCaller}) {
            SCOPED_TRACE(c.name);
            ReadAhead reader(kUnit, kUnits);
            reader.start(c.fd, c.end, reading);
            const uint8_t* data = nullptr;
            size_t taken = 0;
            for (size_t n; (n = reader.take(data)) == kUnit;) {
                EXPECT_FALSE(reader.failed());
                taken += n;
            }
            EXPECT_EQ(taken, c.before);
            EXPECT_TRUE(reader.failed());
            EXPECT_EQ(reader.take(data), 0u);
            EXPECT_TRUE(reader.failed());
        }
    }
    close(folder);
    if (map < 0) GTEST_SKIP() << "no page map to fail a read half-way";
    close(map);
}

// Stopped half-way, with the thread waiting for a free piece, the thread is
// gone once stop returns (and when the reader goes); the file can then be
// read again from its start.
TEST(ReadAheadTest, StopEndsTheThread) {
    MemoryFile file(10 * kPiece);
    ASSERT_GE(file.fd, 0);
    const size_t alone = threads();
    {
        ReadAhead reader(kUnit, kUnits);
        reader.start(file.fd);
        const uint8_t* data = nullptr;
        ASSERT_EQ(reader.take(data), kUnit);
        EXPECT_EQ(threads(), alone + 1);
        reader.stop();
        EXPECT_EQ(threads(), alone);
        EXPECT_EQ(reader.take(data), 0u);

        reader.start(file.fd);
        EXPECT_TRUE(take_all(reader) == file.bytes);
        reader.start(file.fd);
        ASSERT_EQ(reader.take(data), kUnit);
        EXPECT_EQ(threads(), alone + 1);
    }
    EXPECT_EQ(threads(), alone);
}

}  // namespace
