// What zplot says and answers when the driver is done with a job, from what
// its destination took copy by copy: a job sent whole is plotted (exit 0)
// even when a cancel came too late to stop it, a cancel between copies says
// how many copies went, a job that is not whole leaves a file as it was, and
// the driver's failure is said in words.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "cancellable_wait.h"
#include "plot_job.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string text_of(std::FILE* f) {
    std::string out;
    std::rewind(f);
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    return out;
}

// The driver's side of a job as the plotter I/O and the job object see it:
// the destination opened, `copies` copies of the job written in chunks, the
// cancel query after each copy (a cancel that came during copy
// `cancelled_in` is seen there and ends the sending), the destination closed.
// `written` of the first copy only, when the driver stopped inside it.
struct Driven {
    int copies = 1;
    int cancelled_in = 0;  // 0: no cancel while sending
    int64_t written = -1;  // -1: whole copies
    bool opened = true;
};

const std::string kJob(150000, 'j');

bool drive(SentJob& sent, const Driven& how) {
    bool cancelled = false;
    if (!how.opened) return false;
    sent.open();
    for (int copy = 1; copy <= how.copies && !cancelled; ++copy) {
        const size_t size = how.written >= 0 ? size_t(how.written) : kJob.size();
        for (size_t at = 0; at < size; at += 65536)
            sent.write(kJob.data() + at, int(std::min<size_t>(65536, size - at)));
        cancelled = copy == how.cancelled_in;
        sent.queried();
    }
    sent.close();
    return cancelled;
}

// How the driver left a job: the copies it was to send, whether it reported
// the job aborted, whether a cancel came, and the failure it raised. (Made by
// a function, as a table of braces holding a string trips GCC's
// maybe-uninitialized warning.)
JobEnd ended(int copies, bool aborted, bool cancelled, const char* raised = "") {
    return {copies, aborted, cancelled, raised};
}

TEST(PlotJob, WhatBecameOfAJobIsSaidFromWhatWasSent) {
    const ScratchFolder folder{"zplot_job_"};
    const fs::path& dir = folder.path();
    const std::string file = (dir / "job.prn").string();
    struct Case {
        const char* name;
        std::string destination;
        Driven driven;
        JobEnd end;
        int status;
        std::string said;
        std::string file_holds;  // for the file destination
    } cases[] = {
        {"sent whole", file, {}, ended(1, false, false), 0, "a job of 150000 bytes to " + file, kJob},
        {"a cancel while the file was written, seen after the only copy", file, {1, 1}, ended(1, false, true), 1,
         "zplot: the job was cancelled\nzplot: the job was not sent whole: nothing was written to " + file +
             "; it is as it was",
         "earlier"},
        {"a cancel after the only copy went to a device", "/dev/null", {1, 1}, ended(1, false, true), 0,
         "zplot: the job was sent whole; the cancel came too late to stop it\n", ""},
        {"three copies whole", "/dev/null", {3}, ended(3, false, false), 0,
         "a job of 150000 bytes to /dev/null (3 copies)", ""},
        {"a cancel during the first of three copies", "/dev/null", {3, 1}, ended(3, false, true), 3,
         "zplot: the job was not sent whole: 1 copy of 3 (150000 bytes) went to /dev/null before the cancel", ""},
        {"a cancel during the drawing", file, {0, 0, -1, false}, ended(0, false, true), 1,
         "the job was cancelled\nzplot: the job was not sent whole: nothing was sent to " + file, "earlier"},
        {"an abort inside the copy", file, {1, 0, 70000}, ended(1, true, false), 1,
         "nothing was written to " + file + "; it is as it was", "earlier"},
        {"an abort inside a copy to a device", "/dev/null", {1, 0, 70000}, ended(1, true, false), 3,
         "zplot: the job was not sent whole: 70000 bytes of the job went to /dev/null, which may print part of it",
         ""},
        {"nothing sent and no abort", file, {1, 0, 0}, ended(1, false, false), 1,
         "the driver did not send the whole job (it said why above)\nzplot: the job was not sent whole: nothing "
         "was sent to " + file,
         "earlier"},
        {"the driver raised before sending", file, {1, 0, 0}, ended(1, true, false, "the device failed"), 1,
         "zplot: the job failed: the device failed\nzplot: the job was not sent whole: nothing was sent to " + file,
         "earlier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary) << "earlier";
        std::string error;
        auto destination = make_destination(c.destination, DestinationOptions(), error);
        ASSERT_NE(destination, nullptr) << error;
        SentJob sent(*destination, false);
        EXPECT_EQ(drive(sent, c.driven), c.driven.cancelled_in > 0);
        // A cancel the driver saw is the process's, as the host's signal
        // handler makes it, and the destination asks for it too.
        if (c.end.cancelled) cancel::request();
        std::FILE* info = std::tmpfile();
        std::FILE* errors = std::tmpfile();
        EXPECT_EQ(conclude_job(*destination, sent, c.end, [] { return 1.0; }, info, errors), c.status);
        cancel::reset();
        const std::string said = text_of(info) + text_of(errors);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        std::fclose(info);
        std::fclose(errors);
        destination.reset();
        if (c.destination == file) {
            EXPECT_EQ(read_all(file), c.file_holds);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a file left beside";
    }
}

// A file gives the job back once it is in place, so no copy is kept beside
// it: what is read back is the file as it was written, even after another
// file was put in its place, and a job that was not whole gives nothing back.
TEST(PlotJob, AFileIsReadBackInPlaceOfACopy) {
    const ScratchFolder folder{"zplot_back_"};
    const fs::path& dir = folder.path();
    const std::string file = (dir / "job.prn").string();
    std::string error;
    auto destination = make_destination(file, DestinationOptions(), error);
    ASSERT_NE(destination, nullptr) << error;
    SentJob sent(*destination, true);
    drive(sent, {});
    EXPECT_TRUE(destination->reads_back());
    EXPECT_TRUE(sent.first_copy().empty());
    std::FILE* quiet = std::tmpfile();
    ASSERT_EQ(conclude_job(*destination, sent, {1, false, false, ""}, [] { return 1.0; }, quiet, quiet), 0);
    std::fclose(quiet);
    std::ofstream(dir / "other", std::ios::binary) << "other";
    fs::rename(dir / "other", file);
    MappedFile back;
    ASSERT_TRUE(destination->read_back(back, error)) << error;
    EXPECT_EQ(std::string(back.bytes().begin(), back.bytes().end()), kJob);

    auto cut = make_destination(file, DestinationOptions(), error);
    SentJob cut_sent(*cut, true);
    drive(cut_sent, {1, 0, 70000});
    quiet = std::tmpfile();
    EXPECT_EQ(conclude_job(*cut, cut_sent, {1, true, false, ""}, [] { return 1.0; }, quiet, quiet), 1);
    std::fclose(quiet);
    EXPECT_FALSE(cut->read_back(back, error));
    EXPECT_EQ(read_all(file), "other");
}

// The job file is read back where it lies: cut short meanwhile, the read
// ends the plot with status 4 and says why, in place of dying of SIGBUS;
// read whole, the handler the process had is back afterwards.
TEST(PlotJobDeathTest, AJobFileCutShortWhileReadBackEndsThePlotWithStatus4) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScratchFolder folder{"zplot_cut_"};
    const fs::path file = folder / "job.prn";
    // Packets of no payload, over several pages, that the decoder walks
    // before it finds that they are no job header.
    std::string packets;
    for (int i = 0; i < 1000; ++i) packets += std::string("\xCD\xCA\x10\x00\x00\x07\x00\x01\x00\x00", 10) + std::string(10, '\0');
    std::ofstream(file, std::ios::binary) << packets;
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    MappedFile mapped;
    std::string error;
    ASSERT_TRUE(mapped.map(fd, error)) << error;
    ASSERT_EQ(mapped.bytes().size(), packets.size());

    struct sigaction before {}, after {};
    sigaction(SIGBUS, nullptr, &before);
    zr::DecodedJob job;
    EXPECT_FALSE(decode_read_back_job(mapped.bytes(), job, error));
    sigaction(SIGBUS, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    ASSERT_EQ(ftruncate(fd, 0), 0);
    // The death test's child runs this test again in a folder of its own,
    // so it removes that folder before it ends.
    EXPECT_EXIT(
        {
            fs::remove_all(folder.path());
            decode_read_back_job(mapped.bytes(), job, error);
        },
        testing::ExitedWithCode(4),
        "the job was sent whole, but its preview was not written: its file changed while it was read back");
    close(fd);
}

// The kept copy grows past its first mappings (32 MiB, then doubling) and
// holds every byte in order; a piece no memory could hold is refused, and
// what was kept stays.
TEST(PlotJob, AKeptCopyGrowsWithoutLosingAByte) {
    AppendedBytes kept;
    std::vector<uint8_t> expected;
    std::vector<uint8_t> piece(9973);
    uint32_t state = 1;
    while (expected.size() < (size_t(70) << 20)) {
        for (uint8_t& b : piece) b = uint8_t((state = state * 1103515245u + 12345u) >> 24);
        ASSERT_TRUE(kept.append(piece.data(), piece.size()));
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(kept.bytes().size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), kept.bytes().begin()));
    EXPECT_FALSE(kept.append(piece.data(), SIZE_MAX / 2));
    EXPECT_EQ(kept.bytes().size(), expected.size());
    EXPECT_EQ(kept.bytes().back(), expected.back());
}

// The first copy is kept for the preview, and only the first.
TEST(PlotJob, TheFirstCopyIsKeptAsItWasSent) {
    std::string error;
    auto destination = make_destination("/dev/null", DestinationOptions(), error);
    SentJob sent(*destination, true);
    drive(sent, {3});
    EXPECT_EQ(sent.copies(), 3);
    EXPECT_EQ(sent.copy_size(), 150000);
    EXPECT_EQ(std::string(sent.first_copy().begin(), sent.first_copy().end()), kJob);
}

}  // namespace
