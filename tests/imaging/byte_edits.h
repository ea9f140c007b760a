// Header checks of the imaging library's readers as a table: a well-formed
// file with one byte (or two) replaced, and whether the reader still takes it.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace imaging_test {

struct ByteEdit {
    const char* what;
    size_t at;
    uint8_t value;
    bool accepted;
    size_t also_at = SIZE_MAX;  // a second byte replaced, where given
    uint8_t also_value = 0;
};

// `accepts(bytes)` for each edit of `good`.
template <class Accepts>
void expect_byte_edits(const std::vector<uint8_t>& good, std::initializer_list<ByteEdit> edits, Accepts accepts) {
    for (const ByteEdit& e : edits) {
        std::vector<uint8_t> edited = good;
        edited[e.at] = e.value;
        if (e.also_at != SIZE_MAX) edited[e.also_at] = e.also_value;
        EXPECT_EQ(bool(accepts(edited)), e.accepted) << e.what;
    }
}

}  // namespace imaging_test
