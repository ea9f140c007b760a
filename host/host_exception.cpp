#include "host_exception.h"

#include <zr_platform.h>

namespace {

// What went wrong, by the code the platform gives the exception.
std::string words_of_code(const ZT_Exception& e) {
    switch (e.code()) {
    case 100: return "a part of the driver could not be made";
    case 101: return "the driver could not set up the device for this configuration";
    case 102: return "the device failed";
    case 103: return "the driver's capability file could not be read";
    case 104: return "the driver could not send the job";
    case 107: return "an image-processing step failed";
    default:
        return e.severity() == 1   ? "the driver gave a warning"
               : e.severity() == 4 ? "the driver failed"
                                   : "the driver reported an error";
    }
}

// Whether an exception's text is words for the user: text in another script,
// or two words or more of which one is written in small letters ("out of
// memory", "line 3: a name was expected"). An identifier ("m_plotter_io"), a
// source file (".\raster") or a label ("DRC File") is not.
bool reads_as_words(const std::string& text) {
    bool several = false, small_word = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        else several = true;
        bool small = end > start;
        for (size_t i = start; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) return true;
            small = small && c >= 'a' && c <= 'z';
        }
        small_word = small_word || small;
        start = end + 1;
    }
    return several && small_word;
}

}  // namespace

std::string describe_exception(const ZT_Exception& e) {
    const std::string words = words_of_code(e);
    const std::string text = ZR_ToUtf8(e.message().str());
    return reads_as_words(text) ? words + ": " + text : words;
}

void WordingErrorHandler::report(const ZT_Exception& e) {
    ZT_Error_Handler::report(e);
    m_words = describe_exception(e);
}
