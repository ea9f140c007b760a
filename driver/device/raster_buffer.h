// The device's page image: one sheet held as an image of the host imaging
// library with its write context, in one of the layouts the device uses.
#pragma once
#include <Zimaging.h>

#include <cstdint>

class Raster_Buffer {
public:
    Raster_Buffer() = default;
    Raster_Buffer(const Raster_Buffer&) = delete;
    Raster_Buffer& operator=(const Raster_Buffer&) = delete;
    virtual ~Raster_Buffer();

    // A new image of width x height cleared to the zero pixel: bits selector
    // 0 gives 1 bit a pixel, 1 gives 8 bits, 3 gives 32 bits (the second
    // selector is not used). The previous image is released first.
    void create_model_image(int width, int height, int bits, int second, int data_type);
    // A new 8-bit image indexing 256 colours.
    void create_palette_image(int width, int height, const Kepra::RgbColor* colors);
    bool is_valid() const;
    // A row provider over the whole raster from offset (x, y); the caller deletes it.
    Kepra::RowProviderInterface* get_row_provider(int x, int y);
    // The rows above row y are read no more: their memory is given back.
    void release_rows_above(int y);
    // Destroys the context and the image; the size stays.
    void release();

    int width() const { return m_width; }
    int height() const { return m_height; }
    Kepra::Image* image() const { return m_image; }
    Kepra::ImageContext* context() const { return m_context; }

private:
    void create_image(int width, int height);

    int m_width = 0, m_height = 0;
    Kepra::DataModel* m_data_model = nullptr;
    Kepra::Image* m_image = nullptr;
    Kepra::ImageContext* m_context = nullptr;
};
