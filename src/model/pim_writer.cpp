// The document file's writer: the definition's values as Windows-1252 item
// texts, saved through the engine's file-replace routine.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/cp1252.h"
#include "core/files.h"
#include "core/host.h"
#include "db/odbc_sources.h"
#include "model/definition.h"
#include "model/pim_format.h"
#include "model/pim_file.h"
#include "model/protect.h"

namespace merivo {
namespace {

using pim::FileError;

// Builds the file's bytes in out. Each item method calls Sep() first, and EndLine() closes the
// line, so Walk needs to know nothing of commas.
class WriterSink : public pim::Sink {
public:
    std::string out;
    void Text(const std::string& v) override {
        Sep();
        out += '"';
        for (size_t pos = 0; pos < v.size();) {
            char32_t c = NextCodePoint(v, pos);
            auto code = UnicodeToCp1252(c);
            // Tested before the code page, because the quote has a code there too and would go out
            // single, which ends the text for the reader.
            if (c == U'"') {
                out += "\"\"";
            } else if (code && c != U'\r' && c != U'\n') {
                out += static_cast<char>(*code);
            } else {
                // Used for characters the code page lacks and for CR and LF, which would break the
                // line in two. A line feed becomes "&#xA; and U+03A9 becomes "&#x3A9;. The longest
                // form has 11 characters, so the buffer has room.
                char buf[24];
                std::snprintf(buf, sizeof buf, "\"&#x%X;", static_cast<unsigned>(c));
                out += buf;
            }
        }
        out += '"';
    }
    void Whole(int64_t v) override {
        Sep();
        out += std::to_string(v);
    }
    void Number(double v) override {
        Sep();
        // The reader refuses infinite values and those that are not numbers, so saving one would
        // make a file that does not open.
        if (!std::isfinite(v))
            throw FileError("Un valor no finit (" + pim::NumberText(v) + ") no es pot desar al document");
        out += pim::NumberText(v);
    }
    void Flag(bool v) override {
        Sep();
        out += v ? "#TRUE#" : "#FALSE#";
    }
    // The time term is dropped because only whole days are written. FormatPIM walks with a default
    // AsStored, whose term is 0, so the checksum agrees.
    void Day(Date v, double) override {
        Sep();
        int y, m, dd;
        v.ToYmd(y, m, dd);
        // The reader takes dates of a fixed length with four digits for the year; -1 or 10000
        // would not fit that shape.
        if (y < 0 || y > 9999)
            throw FileError("La data " + std::to_string(y) + " no es pot desar: l'any ha de tenir quatre xifres");
        char buf[32];
        std::snprintf(buf, sizeof buf, "#%04d-%02d-%02d#", y, m, dd);
        out += buf;
    }
    void EndLine() override {
        out += "\r\n";
        first_ = true;
    }

private:
    void Sep() {
        if (!first_) out += ',';
        first_ = false;
    }
    bool first_ = true;
};

}  // namespace

// Returns the whole file as bytes and throws if a value cannot be stored. The protected connection
// text goes into the file only, while the checksum is taken from the definition's own text.
std::string FormatPIM(const Definition& d) {
    std::string connect = d.connect_string;
    if (IsOdbcSource(d.source_type, connect)) {
        connect = ProtectConnectPassword(d.connect_string);
        // A text whose password item the reader would not find again (a
        // malformed connection text) must not be written: the file would not open.
        bool failed = false;
        if (UnprotectConnectPassword(connect, &failed) != db::SealConnectText(d.connect_string) || failed)
            throw FileError(
                "La contrasenya del text de connexió ODBC no es pot desar protegida: el text de connexió "
                "no té la forma esperada");
    }
    WriterSink w;
    pim::Walk(d, connect, pim::AsStored{}, w);
    // Written after the walk, so it stays out of the checksum; the reader still expects the line.
    w.Text("");  // reserved
    w.EndLine();
    w.out += pim::NumberText(Checksum(d));
    w.out += "\r\n";
    return std::move(w.out);
}

// The bytes are complete before the file is touched, so a value that cannot be stored leaves an
// existing document as it was. ReplaceFile returns 0 on success and otherwise the error number for
// the message.
Answer WritePIM(const Definition& d, const std::string& path) {
    std::string bytes;
    try {
        bytes = FormatPIM(d);
    } catch (const std::exception& ex) {
        pim::ShowFileMessage(ex.what());
        return Answer::Cancel;
    }
    if (int e = ReplaceFile(path, bytes)) {
        pim::ShowFileMessage("No s'ha pogut desar " + path + ": " + SystemErrorText(e));
        return Answer::Cancel;
    }
    return Answer::Yes;
}

}  // namespace merivo
