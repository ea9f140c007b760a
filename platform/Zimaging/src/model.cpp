// Data models, pixels and the row provider base.
#include <Zimaging.h>

#include <new>

#include "pixels.h"

namespace Kepra {

DataModel::DataModel(int dataType, int bitsSelector, int bitsPerPixel)
    : m_dataType(dataType), m_bitsSelector(bitsSelector), m_bitsPerPixel(bitsPerPixel) {}

DataModel::~DataModel() = default;

DataModel* DataModel::clone() const { return new (std::nothrow) DataModel(*this); }

RgbPaletteModel::RgbPaletteModel(int count, const RgbColor* colours)
    : DataModel(kDataType, kBitsSelector, 8), m_count(colours ? std::clamp(count, 0, int(kMaxColours)) : 0) {
    for (int i = 0; i < m_count; ++i) m_colours[i] = colours[i];
}

const RgbColor& RgbPaletteModel::colour(int i) const {
    static const RgbColor none{};
    return i >= 0 && i < kMaxColours ? m_colours[i] : none;
}

bool RgbPaletteModel::isTransparent(int i) const { return i >= 0 && i < m_count && m_colours[i].alpha() == 0; }

DataModel* RgbPaletteModel::clone() const { return new (std::nothrow) RgbPaletteModel(*this); }

ImagePixel::ImagePixel(const DataModel& model) : m_bitsPerPixel(model.bitsPerPixel()) {}

void ImagePixel::setValue(uint32_t value) { m_value = pixels::toDepth(value, m_bitsPerPixel); }

RowProviderInterface::~RowProviderInterface() = default;

int64_t RowProviderInterface::skipRows(int64_t n) {
    int64_t done = 0;
    while (done < n && nextRowPointer()) ++done;
    return done;
}

}  // namespace Kepra
