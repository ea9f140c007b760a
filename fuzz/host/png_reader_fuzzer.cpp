// zplot render's PNG reader with the limits the command uses, then the image
// resampled and handed out as strips in every depth the device asks for.
// The input is a file or describes one (png_described.h).
#include <cstdint>
#include <vector>

#include "png_described.h"
#include "png_io.h"
#include "sheet_images.h"
#include "worker_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> made = fuzz_png::png_file_of(data, size);
    data = made.data();
    size = made.size();
    DecodedPng image;
    std::string error;
    if (!decode_png(data, size, PngLimits(), image, error)) return 0;
    if (image.width == 0 || image.height == 0 || image.pixels.size() != image.stride * image.height) __builtin_trap();
    // A small placement, shrinking or growing by the image's own shape.
    const int64_t w = 1 + (image.width * 7 + image.height) % 61, h = 1 + (image.height * 5 + image.width) % 47;
    const std::unique_ptr<PngRowSource> pixels = png_rows_of(image);
    ScaledPngRows rows(*pixels, w, h);
    HostImageSource source(rows);
    uint8_t palette[256][3];
    for (int i = 0; i < 256; ++i) palette[i][0] = palette[i][1] = palette[i][2] = uint8_t(i);
    for (int depth : {32, 8, 2, 1}) {
        ZT_Image_Request q;
        q.x0 = q.x0_again = 0;
        q.x1 = q.x1_again = int(w - 1);
        q.first_row = q.first_row_again = 0;
        q.last_row = q.last_row_again = int(h - 1);
        q.depth = depth;
        q.palette = palette;
        q.transparent_key[0] = depth == 8 ? 254 : 0;
        ZT_Image_Source& s = source.source();
        ZT_Image_Strip* strip = s.request(&q, s.user, &s.context);
        if (!strip || strip->status1 || !strip->rows) __builtin_trap();
        s.release(strip, s.user, s.context);
    }
    return 0;
}
