// Container reader: size query, then a fill into exactly that many bytes.
// Input: a byte choosing the entry name, then the container. A container
// part that does not begin with "KWRS" describes a container instead (its
// entries: names, plain bytes or csc2 tables of any output count, layout,
// class, axis and nodes), which the writers build, with a few bytes then
// overwritten as the input says: from an empty corpus the fuzzer so reaches
// whole csc2 tables at once, where single bytes rarely make the thousands of
// stream bits one needs.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "container_writer.h"
#include "csc2_writer.h"
#include "xvq.h"

static const char* const kNames[] = {"x_std", "x_cad", "x_mono", "x_black", "x_08", "h_cad", "h_srgb_per", "h_mono"};

namespace {

std::vector<uint8_t> described_csc2(FuzzedDataProvider& in) {
    zr::Csc2Table t;
    t.outputs = in.ConsumeIntegralInRange<int>(3, 13);
    t.layout = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint8_t>();
    t.class_char = char(in.ConsumeIntegralInRange<int>('0', '7'));
    t.axis = zr::csc2_even_axis();
    // Knot spacings moved from the even axis, now and then out of 65 to 1024.
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n)
        t.axis[in.ConsumeIntegralInRange<size_t>(1, 15)] = in.ConsumeIntegral<uint16_t>();
    for (auto& b : t.trailer) b = in.ConsumeIntegral<uint8_t>();
    const size_t runs = t.layout ? 8 : size_t(t.outputs);
    t.nodes.resize(runs * 4096);
    // Channels as ramps and steps, so every delta code occurs.
    for (size_t c = 0; c < runs; ++c) {
        const uint32_t step = in.ConsumeIntegralInRange<uint32_t>(0, 250), first = in.ConsumeIntegralInRange<uint32_t>(0, 4095);
        for (size_t i = 0; i < 4096; ++i) t.nodes[c * 4096 + i] = uint16_t(i == 0 ? first : (first + step * (i % 17) + i) & 0xFFFF);
    }
    std::vector<uint8_t> entry = zr::write_csc2(t);
    // A header byte (type, output count, grid, coding) changed, now and then.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 7) entry[8 + in.ConsumeIntegralInRange<size_t>(0, 3)] = in.ConsumeIntegral<uint8_t>();
    // A table cut short, now and then.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 7) entry.resize(in.ConsumeIntegralInRange<size_t>(0, entry.size()));
    return entry;
}

std::vector<uint8_t> described_container(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<zr::ContainerEntry> entries;
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) {
        zr::ContainerEntry e;
        e.name = kNames[in.ConsumeIntegralInRange<int>(0, 7)];
        if (in.ConsumeBool()) e.bytes = described_csc2(in);
        else e.bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
        entries.push_back(std::move(e));
    }
    std::vector<uint8_t> c = zr::write_table_container(entries, char(in.ConsumeIntegralInRange<int>('/', '{')));
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0 && !c.empty(); --n)
        c[in.ConsumeIntegralInRange<size_t>(0, c.size() - 1)] = in.ConsumeIntegral<uint8_t>();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* name = kNames[data[0] % 8];
    std::vector<uint8_t> described;
    const uint8_t* c = data + 1;
    size_t n = size - 1;
    if (n < 4 || std::memcmp(c, "KWRS", 4) != 0) {
        described = described_container(c, n);
        c = described.data();
        n = described.size();
    }
    // A private copy of exactly the container's size, so reads past it show.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(copy, c, n);
    xvq_buffer in{uint32_t(n), copy};
    xvq_buffer r{0, nullptr};
    if (xvq_extract_table(&in, &r, name) == 1) {
        uint32_t want = r.size;
        uint8_t* out = static_cast<uint8_t*>(std::malloc(want ? want : 1));
        r.data = out;
        if (xvq_extract_table(&in, &r, name) != 1 || r.size != want) std::abort();  // the query promised it
        if (want > 0) {
            // One byte fewer must be refused.
            xvq_buffer small{want - 1, out};
            if (xvq_extract_table(&in, &small, name) != 0) std::abort();
        }
        std::free(out);
    }
    std::free(copy);
    return 0;
}
