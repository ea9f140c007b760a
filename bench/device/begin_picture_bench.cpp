// The job start of one sheet (media database load, print-mode probe, the
// seven colour-table extractions and their files, the page raster) through
// the real plug-in, beside reading the same media database file once.
//
// Run pinned, interleaved, with medians of several repetitions:
//   taskset -c 2 build-rel/bin/device_bench --benchmark_repetitions=9 \
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <windows.h>
#include <zcfg10.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "definition/exports.h"
#include "device/raster.h"

namespace {

namespace fs = std::filesystem;

fs::path program_dir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? fs::path(std::string(buf, size_t(n))).parent_path() : fs::current_path();
}

int g_boxes = 0;
int count_box(void*, LPCWSTR, LPCWSTR, UINT) {
    ++g_boxes;
    return IDOK;
}

// The English edition's plug-in with a host definition from its capability
// file, configured for a printable sheet: the shipped default sheet at 600
// dots per inch in 256 colours, "Plain Paper" of the LX2310 at the standard
// line-drawing quality.
struct Host {
    Host() {
        ZR_SetMessageSink(count_box, nullptr);
        module = LoadLibraryW(ZR_FromUtf8((program_dir() / "tvpde10_10.zdi").string()).c_str());
        if (!module) return;
        auto create = reinterpret_cast<ZD_Create_Class_Factory_Function>(
            GetProcAddress(module, ZD_CREATE_CLASS_FACTORY_NAME));
        auto create_device = reinterpret_cast<ZD_Create_Plotter_Device_Function>(
            GetProcAddress(module, ZD_CREATE_PLOTTER_DEVICE_NAME));
        if (!create || !create_device) return;
        handler = new ZT_Error_Handler;
        factory = create();
        ZT_Smart_Pointer<ZT_Caps_Loader> loader(factory->ZD_Create_Caps_Loader(handler));
        ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps(factory->ZD_Create_Plotter_Capabilities(u"", u"", u""));
        ZT_Smart_Pointer<ZT_Plotter_Configuration> config(factory->ZD_Create_Plotter_Configuration(u"", u"", u""));
        definition = factory->ZD_Create_Plotter_Definition(handler);
        definition->set_plotter_capabilities(caps.get());
        definition->set_plotter_configuration(config.get());
        if (!loader->Load(definition, ZT_Caps_Loader::LOAD_ALL)) return;
        config = definition->get_plotter_configuration();
        const std::pair<const char16_t*, long> items[] = {{u"Device_ID", 1},       {u"VrixID", 0x0101},
                                                          {u"VrixOptMode", 2},     {u"VrixPrintMethod", 2},
                                                          {u"VrixRes", 2},         {u"PrintQuality", 1}};
        for (const auto& [key, value] : items) {
            ZT_Std_Long_Custom_Data data(value);
            ZT_Custom_Config_Item item(key);
            item.set_data(&data);
            config->get_custom_configuration()->add_item(&item);
        }
        ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm = config->get_res_color_mem_configuration();
        rcm->set_selected_entry(0);
        rcm->set_selected_resolution(1);
        ZT_ResColorMem_Settings s;
        s.color_count = 256;
        s.resolution = ZT_Resolution{600, 600};
        rcm->set_current_setting(s);
        holder = new ZT_Job_Holder;
        holder->set_destination(&sink);
        definition->get_shoebox()->set_job_holder(holder.get());

        device = create_device();
        device->add_reference();
        device->set_error_handler(handler);
        device->set_plotter_definition(definition.get());
        device->establish_configuration();
        ready = true;
    }
    ~Host() {
        if (device) device->release();
        if (definition) definition->get_shoebox()->set_job_holder(nullptr);
        holder.reset();
        definition.reset();
        factory.reset();
        handler.reset();
        if (module) FreeLibrary(module);
    }
    RASTER_Driver* driver() const { return static_cast<RASTER_Driver*>(device); }

    HMODULE module = nullptr;
    ZT_Smart_Pointer<ZT_Error_Handler> handler;
    ZT_Smart_Pointer<ZT_Plotter_Class_Factory> factory;
    ZT_Smart_Pointer<ZT_Plotter_Definition> definition;
    ZT_Smart_Pointer<ZT_Job_Holder> holder;
    ZR_Memory_Plotter_Sink sink;
    ZT_Plotter_Device_Data* device = nullptr;
    bool ready = false;
};

Host& host() {
    static Host h;
    return h;
}

void BM_BeginPicture(benchmark::State& state) {
    Host& h = host();
    if (!h.ready) {
        state.SkipWithError("the plug-in or its capability file did not load");
        return;
    }
    ZT_Document_Info info;
    info.document_name = u"bench";
    for (auto _ : state) {
        g_boxes = 0;
        h.device->begin_picture(info);
        if (g_boxes || h.driver()->m_printable != 1) {
            state.SkipWithError("the job did not start printable (are the sample databases in the build?)");
            break;
        }
        // The next job start releases this job's page raster first.
    }
    state.SetBytesProcessed(state.iterations() * int64_t(fs::file_size(h.driver()->m_media_db_path)));
}
BENCHMARK(BM_BeginPicture)->Unit(benchmark::kMillisecond);

// Reference: the same media database file read whole, once.
void BM_ReadDatabaseFileOnce(benchmark::State& state) {
    const fs::path path = program_dir().parent_path() / "drivers" / "VRLX231M.ZQP";
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) {
        state.SkipWithError("no sample database in the build's printer-driver directory");
        return;
    }
    std::vector<uint8_t> buffer(size_t(size), 0);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        const size_t n = f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_ReadDatabaseFileOnce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
