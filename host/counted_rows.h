// Image rows that tell how much of themselves the device has taken, for the
// drawing's progress bar.
#pragma once
#include <functional>

#include "sheet_images.h"

class CountedRows : public ImageRows {
public:
    // `taken` is told of every piece of a row read, in rows (a piece of n
    // pixels is n / width of a row); rows shared for several threads are
    // told of when they are shared, whole, on the thread that shares them.
    CountedRows(ImageRows& rows, std::function<void(double rows)> taken) : m_rows(rows), m_taken(std::move(taken)) {}
    int64_t width() const override { return m_rows.width(); }
    int64_t height() const override { return m_rows.height(); }
    void rgba_row(int64_t y, int64_t x, int64_t n, uint8_t* out) override {
        m_rows.rgba_row(y, x, n, out);
        if (m_taken && width() > 0 && !shared(y)) m_taken(double(n) / double(width()));
    }
    bool bitonal() const override { return m_rows.bitonal(); }
    bool has_transparency() const override { return m_rows.has_transparency(); }
    const uint8_t* rgb_row(int64_t y) override {
        const uint8_t* row = m_rows.rgb_row(y);
        if (row && m_taken && !shared(y)) m_taken(1.0);
        return row;
    }
    int64_t whole_width() const override { return m_rows.whole_width(); }
    int64_t whole_height() const override { return m_rows.whole_height(); }
    int64_t left() const override { return m_rows.left(); }
    int64_t top() const override { return m_rows.top(); }
    bool share_rows(int64_t first, int64_t last, WorkerPool& pool) override {
        m_shared_first = m_shared_last = 0;
        if (!m_rows.share_rows(first, last, pool)) return false;
        m_shared_first = first;
        m_shared_last = last;
        if (m_taken && last > first) m_taken(double(last - first));
        return true;
    }

private:
    bool shared(int64_t y) const { return y >= m_shared_first && y < m_shared_last; }

    ImageRows& m_rows;
    std::function<void(double)> m_taken;
    int64_t m_shared_first = 0, m_shared_last = 0;
};
