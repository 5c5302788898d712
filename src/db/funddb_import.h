#pragma once
// Reads the CSV price and rate files named by an import manifest into a fund
// database description, refusing bad input with the file, line and column of
// every fault found. What merivo-import and the sample database are built from.
//
// Manifest: one directive per line, words separated by blanks, a word with
// blanks between double quotes ("" for a quote inside), "#" starts a comment.
// File names are relative to the manifest's folder.
//   common CUR                      the common currency (rate 1 on every price date)
//   rates CUR FILE                  daily rates of CUR into the common currency
//   prices FILE CUR                 a price file; its funds are priced in CUR
//   manager NAME [COLUMN...]        funds of the last price file run by NAME
//                                   (no columns: every column of the file)
//   currency CUR COLUMN...          these funds of the file are priced in CUR instead
//   skip COLUMN...                  columns of the file that are not imported
// Price file: a header line (a date title, then one fund name per column),
// then one line per date: YYYY-MM-DD, then the prices; an empty cell is no
// quote. Rate file: a header line, then YYYY-MM-DD,rate lines. Lines end in
// LF, CR LF or CR; texts are UTF-8 without NUL.
#include <stdexcept>
#include <string>
#include <vector>

#include "db/funddb_writer.h"

namespace merivo::db {

struct ImportFault {
    std::string file;  // as named in the manifest (or the manifest itself)
    int line = 0;  // from 1; 0 when the fault is about the whole file
    int column = 0;  // from 1: a CSV field, or a character of a manifest line; 0 = none
    std::string message;
    // "file, line L, column C: message"
    std::string Text() const;
};

class ImportFailed : public std::runtime_error {
public:
    explicit ImportFailed(std::vector<ImportFault> faults);
    const std::vector<ImportFault>& Faults() const { return faults_; }

private:
    std::vector<ImportFault> faults_;
};

// At most this many faults are collected before reading stops.
inline constexpr size_t kMaxImportFaults = 20;

// What an import reads: the data, the warnings about input that is imported
// but can never be used (prices on days their currency has no rate: the
// price query joins each price with the rate of its day), and every file read
// (the manifest first), as the manifest names them.
struct ImportRead {
    FundData data;
    std::vector<ImportFault> warnings;
    std::vector<std::string> files;
};

// Reads the manifest and every file it names. Throws ImportFailed.
ImportRead ReadImport(const std::string& manifestPath);
FundData ReadImportManifest(const std::string& manifestPath);

}  // namespace merivo::db
