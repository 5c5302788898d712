#pragma once
// What the document file's reader and writer share: the walk over the stored
// values in file order (the writer and the checksum walk the same values, so
// they cannot disagree), the ODBC test of the password rule and the file's
// messages.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/date.h"

namespace merivo {

class Definition;

namespace pim {

// Receives the stored values of a definition in file order, line by line.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void Text(const std::string& s) = 0;
    virtual void Whole(int64_t v) = 0;
    virtual void Number(double v) = 0;
    virtual void Flag(bool b) = 0;
    virtual void Day(Date d, double timeTerm) = 0;
    virtual void EndLine() = 0;
};

// What a file held that the definition does not keep: the time of day of
// last_date (the definition keeps whole days) and each restriction's stored
// coefficient count (the definition counts its coefficients). A file's
// checksum covers them as they stood.
// The values of a file just read also count as they stand, so files written
// with more digits than the writer uses now still verify; otherwise each
// number counts as the writer writes it.
struct AsStored {
    double timeTerm = 0;
    std::vector<int16_t> n;  // restriction k's at k - 1
    bool asRead = false;
};

// The item text of a number: at most 15 significant digits, and never a
// text that reads back as infinite (the largest numbers get fewer digits).
std::string NumberText(double v);
// The value that NumberText(v) reads back as.
double AsWritten(double v);

// Every stored value of d up to smoothing, connect standing for the
// connection text (the writer protects its password).
void Walk(const Definition& d, const std::string& connect, const AsStored& stored, Sink& s);
double ChecksumOf(const Definition& d, const AsStored& stored);

// A failure of the file's form or of writing it; its text is the message.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A file problem's message box: OK only, exclamation icon, application title.
void ShowFileMessage(const std::string& text);

}  // namespace pim
}  // namespace merivo
