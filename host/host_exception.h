// What zplot tells the user of a host exception that the plug-in or the
// platform raised: what went wrong in the user's words, by the exception's
// code, followed by the exception's own text when that reads as words (a
// sentence of the driver's, a place in a file and what is wrong there), not
// when it names what failed inside the driver (an object, a source file).
// Codes, operation names and context names stay out of it.
#pragma once
#include <zcfg10.h>

#include <string>

std::string describe_exception(const ZT_Exception& e);

// An error handler that keeps the words of the last exception reported to it
// (the capability-file loader reports its failures there).
class WordingErrorHandler : public ZT_Error_Handler {
public:
    void report(const ZT_Exception& e) override;
    // Empty until something is reported.
    const std::string& last_words() const { return m_words; }

private:
    std::string m_words;
};
