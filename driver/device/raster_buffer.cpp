// Page raster.
#include "raster_buffer.h"

#include <new>

Raster_Buffer::~Raster_Buffer() { release(); }

void Raster_Buffer::create_image(int width, int height) {
    m_width = width;
    m_height = height;
    if (m_data_model) {
        Kepra::ImagePixel fill(*m_data_model);
        fill.setToZero();
        m_image = new (std::nothrow) Kepra::Image(Kepra::Size{width, height}, *m_data_model, fill, 5);
        if (m_image) {
            m_image->setFillValue(fill);
            m_image->clear();
        }
    }
    delete m_data_model;
    m_data_model = nullptr;
    if (m_image) m_context = m_image->createContext(1, 4);
}

void Raster_Buffer::create_model_image(int width, int height, int bits, int /*second*/, int data_type) {
    release();
    switch (bits) {
    case 0: m_data_model = new (std::nothrow) Kepra::DataModel(data_type, 0, 1); break;
    case 1: m_data_model = new (std::nothrow) Kepra::DataModel(data_type, 1, 8); break;
    case 3: m_data_model = new (std::nothrow) Kepra::DataModel(data_type, 3, 32); break;
    default: break;
    }
    create_image(width, height);
}

void Raster_Buffer::create_palette_image(int width, int height, const Kepra::RgbColor* colors) {
    release();
    m_data_model = new (std::nothrow) Kepra::RgbPaletteModel(256, colors);
    create_image(width, height);
}

bool Raster_Buffer::is_valid() const { return m_image && m_image->isValid(); }

Kepra::RowProviderInterface* Raster_Buffer::get_row_provider(int x, int y) {
    if (!m_image) return nullptr;
    return m_image->createRowProvider(Kepra::Size{m_width, m_height}, Kepra::Point{x, y}, false);
}

void Raster_Buffer::release_rows_above(int y) {
    if (m_image) m_image->releaseRowsAbove(y);
}

void Raster_Buffer::release() {
    delete m_context;
    m_context = nullptr;
    delete m_data_model;
    m_data_model = nullptr;
    delete m_image;
    m_image = nullptr;
}
