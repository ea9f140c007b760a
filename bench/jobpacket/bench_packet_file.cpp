// Packet-file builder on a command stream of a few hundred megabytes, beside
// a plain copy of the same file in the same run (read and written in the
// builder's block size).
//
// ZR_BENCH_STREAM_MB sets the stream size (default 256). ZR_BENCH_QUICK=1 (the
// CI run of every benchmark once) takes 16 megabytes and a single pass in
// place of three seconds of each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "packet_file.h"
#include "qmtxlib.h"
#include "scratch_folder.h"

namespace {

constexpr size_t kBlock = 655340;

struct Files {
    std::string stream, packets, copy;
    size_t size = 0;
};
Files g_files;

int64_t fixed_clock() { return 1797183045; }

void write_stream(const std::string& path, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::vector<uint8_t> block(kBlock);
    uint32_t x = 0x12345678;
    for (size_t done = 0; done < size;) {
        for (auto& b : block) {
            x = x * 1103515245u + 12345u;
            b = uint8_t(x >> 24);
        }
        size_t n = std::min(block.size(), size - done);
        if (std::fwrite(block.data(), 1, n, f) != n) std::abort();
        done += n;
    }
    if (std::fclose(f) != 0) std::abort();
}

void BM_MakePacketFile(benchmark::State& state) {
    QMTXLib_SetClock(fixed_clock);
    for (auto _ : state) {
        QMTXLib_Attr attr;
        QMTXLib_Open(&attr);
        attr.char_set = 3;
        std::strcpy(attr.job_name, "LX2310");
        std::strcpy(attr.owner, "LX2310 owner");
        attr.job_kind = 2;
        if (MakePacketFile(&attr, g_files.stream.c_str(), g_files.packets.c_str()) != 0) {
            state.SkipWithError("MakePacketFile failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_files.size));
}

void BM_PlainFileCopy(benchmark::State& state) {
    std::vector<uint8_t> block(kBlock);
    for (auto _ : state) {
        std::FILE* in = std::fopen(g_files.stream.c_str(), "rb");
        std::FILE* out = std::fopen(g_files.copy.c_str(), "wb");
        if (!in || !out) std::abort();
        size_t n;
        while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) {
            if (std::fwrite(block.data(), 1, n, out) != n) std::abort();
        }
        std::fclose(in);
        if (std::fclose(out) != 0) std::abort();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_files.size));
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = std::getenv("ZR_BENCH_QUICK") != nullptr;
    for (benchmark::internal::Benchmark* b : {benchmark::RegisterBenchmark("BM_PlainFileCopy", BM_PlainFileCopy),
                                              benchmark::RegisterBenchmark("BM_MakePacketFile", BM_MakePacketFile)}) {
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (!quick) b->MinTime(3.0);
    }
    size_t megabytes = quick ? 16 : 256;
    if (const char* env = std::getenv("ZR_BENCH_STREAM_MB")) megabytes = std::strtoul(env, nullptr, 10);
    const ScratchFolder folder{"zr-bench-jobpacket-"};
    g_files.stream = (folder / "Zypr.dat").string();
    g_files.packets = (folder / "QMTX.dat").string();
    g_files.copy = (folder / "copy.dat").string();
    g_files.size = megabytes << 20;
    write_stream(g_files.stream, g_files.size);
    benchmark::AddCustomContext("stream_bytes", std::to_string(g_files.size));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
