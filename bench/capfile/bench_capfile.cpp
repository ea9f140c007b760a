// Capability-file loading (the property-file reader, then the capability
// loader) on files of 256 KiB to 1 MiB whose entries the loader looks up by
// path among many siblings, beside reading the same text into a tree only
// (the reader alone) in the same run. Time per byte must stay flat as the
// file grows: the ratio of the two and the "per KiB" figures show it.
//
// The shape is the hard one for lookups: tens of thousands of nodes the loader
// does not read stand before the media and custom nodes it does, and the
// sizes and items share their nodes with up to 2,000 siblings.
#include <benchmark/benchmark.h>
#include <zprop10.h>
#include <zproputil10.h>

#include <cstdlib>
#include <string>

namespace {

std::string make_file(size_t bytes) {
    // Entries the loader reads: a quarter of the file, the rest other nodes.
    size_t sizes = std::min<size_t>(2000, bytes / 512), items = std::min<size_t>(500, bytes / 2048);
    std::string wanted = "media { sizes {\n";
    for (size_t i = 0; i < sizes; ++i)
        wanted += " s" + std::to_string(i) + " { name = \"S" + std::to_string(i) +
                  "\" width = 100 height = 200 printable = \"1 99 1 199\" }\n";
    wanted += "} }\ncustom {\n";
    for (size_t i = 0; i < items; ++i)
        wanted += " C" + std::to_string(i) + " { default = 0 values = \"0 1 2\" }\n";
    wanted += "}\n";
    std::string text;
    for (size_t i = 0; text.size() + wanted.size() < bytes; ++i) {
        text += 'j';
        text += std::to_string(i);
        text += " { }\n";
    }
    return text + wanted;
}

ZT_Smart_Pointer<ZT_Plotter_Definition> empty_definition() {
    ZT_Smart_Pointer<ZT_Plotter_Definition> d(new ZT_Std_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler>()));
    d->set_plotter_capabilities(ZT_Std_Plotter_Capabilities().clone());
    d->set_plotter_configuration(ZT_Std_Plotter_Configuration().clone());
    return d;
}

void report(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // Seconds per KiB of text (shown with an SI prefix: "u" for microseconds).
    state.counters["s_per_KiB"] = benchmark::Counter(double(text.size()) / 1024.0 * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reference: the reader alone builds the tree of the same text.
void BM_ReadTree(benchmark::State& state) {
    std::string text = make_file(size_t(state.range(0)) << 10);
    for (auto _ : state) {
        PM_Object pm;
        pm.loadFromMemory(text.data(), text.size(), u"\\", u"bench.DRC");
        benchmark::DoNotOptimize(&pm);
    }
    report(state, text);
}

// The whole load: tree, then the capability loader's checks and parts.
void BM_LoadCapabilities(benchmark::State& state) {
    std::string text = make_file(size_t(state.range(0)) << 10);
    for (auto _ : state) {
        PM_Object pm;
        pm.loadFromMemory(text.data(), text.size(), u"\\", u"bench.DRC");
        auto definition = empty_definition();
        PM_DRC_Caps_Loader loader;
        if (!loader.LoadFrom(pm, definition, ZT_Caps_Loader::LOAD_ALL)) {
            state.SkipWithError("the file was refused");
            break;
        }
    }
    report(state, text);
}

BENCHMARK(BM_ReadTree)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCapabilities)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
