// PNG preview of a decoded page: what the printer would print.
#pragma once
#include <cstdio>
#include <string>

#include "command_stream.h"

namespace zr {

// Writes the page as a PNG image: RGB from the three planes of a colour page,
// grey from a grey page, black ink on white from a 1-bit page (one pixel per
// bit, so 8 pixels per plane byte). White rows are white. Fails, saying why,
// for a page without any row of data (its width is unknown) or when the
// image cannot be written.
bool writePagePng(const DecodedCommandStream& stream, std::FILE* out, std::string& error);
bool writePagePng(const DecodedCommandStream& stream, const std::string& path, std::string& error);

}  // namespace zr
