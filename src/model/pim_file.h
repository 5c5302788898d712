#pragma once
// The PIM document file: a Windows-1252 text file with CRLF line ends that
// holds a whole problem definition followed by its checksum.
//
// Texts are written as they are. The few characters the item form cannot
// carry are written so that this reader gets them back exactly and files
// without them look as they always did: inside a quoted text, "" stands for
// one double quote and "&#xH; (a quote, then &#x, hex digits and ;) for the
// character with code point H, which the writer uses for the line-break
// characters CR and LF and for characters outside Windows-1252. Old files
// never hold a quote inside a text, so neither form can occur in them.
//
// Numbers are written with at most 15 significant digits, and the checksum is
// the sum of the values as written, so a file written here always reads back
// valid; files written with more digits are read and verified as they stand.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/answer.h"
#include "core/date.h"

namespace merivo {

class Definition;

inline constexpr const char* kPimHeader = "PIM Format v.1.0.0";
// A definition with an option beyond v.1.0.0's set away from its default is
// written in the next format: the options follow smoothing, one per line
// (the estimator's id), and a v.1.0.0 reader refuses the file by its header
// instead of misreading it. At the defaults the file stays v.1.0.0, byte for
// byte.
inline constexpr const char* kPimHeaderNext = "PIM Format v.1.1.0";
struct AnalysisParameters;
bool NeedsNextPimFormat(const AnalysisParameters& p);
const char* PimHeaderFor(const AnalysisParameters& p);
// The checksum line's text that marks a file whose checksum is not verified.
inline constexpr const char* kPimUncheckedChecksum = "99999";

// One checksum term per stored value.
double ChecksumTerm(std::string_view text);  // sum of the Windows-1252 codes
double ChecksumTerm(const char* text);
double ChecksumTerm(const std::string& text);
double ChecksumTerm(bool flag);  // 2 true, 1 false
double ChecksumTerm(int32_t whole);
double ChecksumTerm(int64_t whole);
double ChecksumTerm(double number);
double ChecksumTerm(Date date);  // its day number

// The checksum of the definition as it is in memory, each number counted as
// the file writes it: the checksum a save writes for it.
double Checksum(const Definition& d);

// The general number text the checksum is compared and shown in.
std::string ChecksumText(double checksum);

// The file's bytes for the definition (password item protected).
std::string FormatPIM(const Definition& d);

// Writes the definition to path without ever losing the previous file:
// Yes written, Cancel failed (after a message with the error's description).
Answer WritePIM(const Definition& d, const std::string& path);

// A database file named by a relative path is looked for beside the document
// first, then in the application folder (and its share/merivo); the first
// that exists is answered as a full path. An absolute path, or a relative one
// found in neither place, is answered as it stands.
std::string ResolveDatabasePath(const std::string& connect, const std::string& documentPath);

// Reads a document file into d, checks it and binds d to the database it
// names: Yes read and connected, No not a PIM file or checksum mismatch,
// Cancel any other failure. Every failure shows its message; d.document_name names the file in them.
Answer ReadPIM(Definition& d, const std::string& path);

// The parsing and checksum steps of ReadPIM on the file's bytes, without the
// database: Yes, No or Cancel as ReadPIM, with the same messages.
Answer ReadPIMText(Definition& d, std::string_view bytes);

}  // namespace merivo
