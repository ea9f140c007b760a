// Colour tables of the sample media databases. Every blob is a table
// container; the csc1 entries turn screen RGB into the printer's RGB for each
// rendering, the csc2 entries separate the printer's RGB into its inks.
#include "sample_colour_tables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "byte_writer.h"
#include "container_writer.h"
#include "csc1_writer.h"
#include "csc2_writer.h"

namespace zr {

namespace {

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double to_screen(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// How a model, media and print mode render: dot gain (the printer prints
// darker than the screen shows), how far its gamut reaches and its black.
struct MediaLook {
    double gain;     // exponent of the printer's tone response
    double gamut;    // chroma the media holds, relative to the screen
    double black;    // lightness of the darkest printable colour
    double ink_limit;
};

MediaLook look_of(const SampleTableKey& k) {
    MediaLook m;
    m.gain = 1.10 + 0.04 * k.model + (k.dpi >= 600 ? 0.05 : 0.0) - (k.glossy ? 0.06 : 0.0) + 0.01 * (k.media % 4);
    m.gamut = k.glossy ? 0.96 : 0.84 - 0.02 * (k.media % 3);
    m.black = k.glossy ? 0.025 : 0.06 + 0.005 * (k.media % 3);
    m.ink_limit = k.glossy ? 2.8 : 2.3;
    return m;
}

enum class Rendering { Perceptual, Colorimetric, Saturation, Cad, Through, Mono, Black };

// One node of a csc1 table: screen RGB (0..1) to printer RGB (0..1).
void render(Rendering r, const MediaLook& m, const double in[3], double out[3]) {
    if (r == Rendering::Through) { for (int c = 0; c < 3; ++c) out[c] = in[c]; return; }
    double lin[3];
    for (int c = 0; c < 3; ++c) lin[c] = to_linear(in[c]);
    const double Y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
    if (r == Rendering::Mono || r == Rendering::Black) {
        double L = to_screen(Y);
        if (r == Rendering::Black) L = L >= 0.995 ? 1.0 : std::pow(L, 1.35) * 0.97;
        double v = clamp01(std::pow(L, 1 / m.gain));
        out[0] = out[1] = out[2] = v;
        return;
    }
    double chroma = 1.0, lift = 0.0, tone = 1.0;
    switch (r) {
        case Rendering::Perceptual: chroma = m.gamut; lift = m.black; break;
        case Rendering::Colorimetric: chroma = 1.0; lift = 0.0; break;
        case Rendering::Saturation: chroma = 1.25 + (m.gamut - 0.84); lift = m.black * 0.5; break;
        default: chroma = 1.4; lift = 0.0; tone = 1.08; break;  // CAD: vivid lines, dark text
    }
    const bool white = in[0] >= 1.0 && in[1] >= 1.0 && in[2] >= 1.0;
    // Chroma is scaled around the grey of equal luminance, at most as far as
    // every channel stays inside 0..1, so the hue never shifts by clipping.
    double reach = chroma;
    for (int c = 0; c < 3; ++c) {
        const double d = lin[c] - Y;
        if (d > 1e-9) reach = std::min(reach, (1 - Y) / d);
        if (d < -1e-9) reach = std::min(reach, Y / -d);
    }
    chroma = std::max(std::min(chroma, 1.0), reach);
    for (int c = 0; c < 3; ++c) {
        double v = Y + (lin[c] - Y) * chroma;
        if (r == Rendering::Perceptual) v = v / (1 + 0.15 * std::max(0.0, v - 1));  // soft knee
        v = std::pow(clamp01(v), tone);
        double s = lift + (1 - lift) * to_screen(v);      // map black onto the media's black
        out[c] = clamp01(std::pow(s, 1 / m.gain));        // compensate the dot gain
    }
    if (white) out[0] = out[1] = out[2] = 1.0;
}

std::vector<uint8_t> csc1_entry(Rendering r, const MediaLook& m, int n, int storage, bool curved_axis) {
    Csc1Table t;
    t.n = n;
    t.storage = storage;
    for (auto& a : t.axes) {
        if (!curved_axis) { a = csc1_even_axis(n); continue; }
        a.resize(size_t(n));
        for (int i = 0; i < n; ++i) a[size_t(i)] = uint16_t(std::lround(65535.0 * std::pow(double(i) / (n - 1), 1.15)));
    }
    const double top = double((1u << csc1_value_bits(storage)) - 1);
    t.nodes.resize(size_t(n) * n * n * 3);
    size_t at = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                double in[3] = {t.axes[0][size_t(i)] / 65535.0, t.axes[1][size_t(j)] / 65535.0,
                                t.axes[2][size_t(k)] / 65535.0};
                double out[3];
                render(r, m, in, out);
                for (double v : out) t.nodes[at++] = uint16_t(std::lround(v * top));
            }
    return write_csc1(t);
}

enum class Separation { Standard, Cad, Mono, Black };

// Ink amounts (0..4095) of a printer RGB node: C, M, Y, K, then light cyan,
// light magenta, grey and light grey as far as the model has them.
void separate(Separation s, const MediaLook& m, int inks, double r, double g, double b, double* out) {
    for (int i = 0; i < inks; ++i) out[i] = 0;
    const double lum = (r + g + b) / 3;
    if (s == Separation::Black) { out[3] = 1 - lum; return; }
    if (s == Separation::Mono) {
        double d = 1 - lum;
        if (inks >= 8) {
            out[7] = std::min(1.0, d * 2.2) * (1 - d);  // light grey in the highlights
            out[6] = std::min(1.0, d * 1.6) * (1 - d * 0.5);
            out[3] = std::max(0.0, d - 0.45) / 0.55;
        } else {
            out[3] = d;
        }
        return;
    }
    double c = 1 - r, mg = 1 - g, y = 1 - b;
    const double k = std::min({c, mg, y});
    const double gcr = s == Separation::Cad ? 0.5 : 0.8;
    const double K = std::pow(k, 1.6) * gcr;
    c -= K; mg -= K; y -= K;
    if (inks >= 6) {
        // Light inks carry pale cyan and magenta (at 40% strength) and hand over
        // to the full inks as the colour deepens; none in the shadows.
        auto split = [k](double& full, double& light) {
            const double share = std::clamp((0.4 - full) / 0.4, 0.0, 1.0) * (1 - k);
            light = std::min(1.0, full * share / 0.4);
            full *= 1 - share;
        };
        split(c, out[4]);
        split(mg, out[5]);
    }
    out[0] = c; out[1] = mg; out[2] = y; out[3] = K;
    if (s == Separation::Cad) for (int i = 0; i < 3; ++i) out[i] = std::min(1.0, out[i] * 1.08);
    double total = 0;
    for (int i = 0; i < inks; ++i) total += out[i];
    if (total > m.ink_limit) for (int i = 0; i < inks; ++i) out[i] *= m.ink_limit / total;
}

int inks_of(int model) { return model <= 0 ? 4 : model == 1 ? 6 : 8; }

std::vector<uint8_t> csc2_entry(Separation s, const MediaLook& m, const SampleTableKey& key) {
    Csc2Table t;
    const int inks = inks_of(key.model);
    t.outputs = inks;
    t.layout = inks == 8 ? 1 : 0;  // the eight-ink printer takes eight runs in one block
    t.axis = csc2_even_axis();
    t.trailer = {0x00, uint8_t(key.dpi / 100), uint8_t(key.media), uint8_t(0x10 + key.model)};
    t.class_char = char('0' + key.model + (key.glossy ? 3 : 0));
    const size_t runs = t.layout ? 8 : size_t(inks);
    t.nodes.assign(runs * 4096, 0);
    double ink[8];
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            for (int k = 0; k < 16; ++k) {
                separate(s, m, inks, i / 15.0, j / 15.0, k / 15.0, ink);
                for (size_t c = 0; c < runs && c < size_t(inks); ++c)
                    t.nodes[c * 4096 + size_t(i * 256 + j * 16 + k)] = uint16_t(std::lround(clamp01(ink[c]) * 4095));
            }
    return write_csc2(t);
}

// Device tables the printer takes as they are: small tagged records.
std::vector<uint8_t> curve_entry(const char* tag, int channels, int points, double gamma) {
    ByteWriter w;
    w.text(tag, 4);
    w.u8(uint8_t(channels));
    w.u8(uint8_t(points > 255 ? 0 : points));
    w.be16(uint16_t(points));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < points; ++i) {
            double x = double(i) / (points - 1);
            w.be16(uint16_t(std::lround(std::pow(x, gamma * (1 + 0.02 * c)) * 65535)));
        }
    return std::move(w.bytes());
}

std::vector<uint8_t> make_blob(std::string_view table, const SampleTableKey& key) {
    const MediaLook m = look_of(key);
    std::vector<ContainerEntry> e;
    if (table == "csc1") {
        e.push_back({"h_cad", csc1_entry(Rendering::Cad, m, 17, 2, false)});
        e.push_back({"h_srgb_per", csc1_entry(Rendering::Perceptual, m, 33, 1, true)});
        e.push_back({"h_srgb_col", csc1_entry(Rendering::Colorimetric, m, 33, 7, false)});
        e.push_back({"h_srgb_sat", csc1_entry(Rendering::Saturation, m, 17, 0, false)});
        e.push_back({"h_through", csc1_entry(Rendering::Through, m, 17, 3, false)});
        e.push_back({"h_mono", csc1_entry(Rendering::Mono, m, 17, 7, false)});
        e.push_back({"h_black", csc1_entry(Rendering::Black, m, 17, 3, false)});
    } else if (table == "csc2") {
        e.push_back({"x_cad", csc2_entry(Separation::Cad, m, key)});
        e.push_back({"x_std", csc2_entry(Separation::Standard, m, key)});
        e.push_back({"x_mono", csc2_entry(Separation::Mono, m, key)});
        e.push_back({"x_black", csc2_entry(Separation::Black, m, key)});
    } else if (table == "outgamma") {
        const int inks = inks_of(key.model);
        e.push_back({"x_cad", curve_entry("ogam", inks, 64, 0.92 * m.gain)});
        e.push_back({"x_std", curve_entry("ogam", inks, 64, m.gain)});
        e.push_back({"x_mono", curve_entry("ogam", inks, 64, 1.05 * m.gain)});
        e.push_back({"x_black", curve_entry("ogam", inks, 64, 1.1 * m.gain)});
    } else if (table == "ingamma") {
        e.push_back({"x_08", curve_entry("igam", 3, 256, 1.0)});
    } else if (table == "ed") {
        ByteWriter w;
        w.text("edpm", 4);
        w.be16(uint16_t(key.dpi));
        const uint8_t weights[4] = {7, 3, 5, 1};  // error shares of the four neighbours
        w.raw(weights, 4);
        w.be16(uint16_t(key.glossy ? 96 : 128));  // threshold
        w.be16(uint16_t(inks_of(key.model)));
        e.push_back({"x_std", std::move(w.bytes())});
    } else if (table == "resoparam") {
        ByteWriter w;
        w.text("rpar", 4);
        w.be16(uint16_t(key.dpi));
        w.be16(uint16_t(key.dpi));
        w.u8(key.dpi >= 600 ? 3 : 2);  // dot sizes
        for (int s = 0; s < 3; ++s) w.be16(uint16_t((s + 1) * (key.glossy ? 3 : 4) * (key.dpi >= 600 ? 1 : 2)));
        e.push_back({"x_std", std::move(w.bytes())});
    } else if (table == "index") {
        ByteWriter w;
        w.text("indx", 4);
        const int inks = inks_of(key.model);
        w.u8(uint8_t(inks));
        for (int i = 0; i < inks; ++i) w.u8(uint8_t(i));  // head row of each ink
        e.push_back({"x_std", std::move(w.bytes())});
    } else {
        return {};
    }
    return write_table_container(e);
}

}  // namespace

std::vector<uint8_t> sample_colour_blob(std::string_view table, const SampleTableKey& key) {
    // The databases ask for the same tables many times: keep each blob once.
    static std::mutex lock;
    static std::map<std::tuple<std::string, int, int, int, bool>, std::vector<uint8_t>> made;
    const auto id = std::make_tuple(std::string(table), key.model, key.media, key.dpi, key.glossy);
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = made.find(id);
        if (it != made.end()) return it->second;
    }
    std::vector<uint8_t> blob = make_blob(table, key);
    std::lock_guard<std::mutex> g(lock);
    return made.emplace(id, std::move(blob)).first->second;
}

}  // namespace zr
