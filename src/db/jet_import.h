#pragma once
// The copy of a Jet/ACE file into an in-memory SQLite database, where the
// queries then run. The reader program feeds it table by table from libmdb; the values it
// takes are those the file stores (whole numbers, floating point, the date's
// day serial, text and bytes), never their printed form.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/engine.h"

struct sqlite3;
struct sqlite3_stmt;

namespace merivo::db {

// Column types as a Jet file records them.
enum JetType : int {
    kJetBool = 0x01,
    kJetByte = 0x02,
    kJetInt = 0x03,
    kJetLongInt = 0x04,
    kJetMoney = 0x05,
    kJetFloat = 0x06,
    kJetDouble = 0x07,
    kJetDateTime = 0x08,
    kJetBinary = 0x09,
    kJetText = 0x0a,
    kJetOle = 0x0b,
    kJetMemo = 0x0c,
    kJetRepId = 0x0f,
    kJetNumeric = 0x10,
    kJetComplex = 0x12,
};

struct JetColumn {
    std::string name;
    int type = kJetText;
};

// One stored value: null, a whole number (booleans 0/1), a floating-point
// number (a date/time column's day serial as stored), or text/bytes.
using JetCell = std::variant<std::monostate, int64_t, double, std::string>;

// What a date/time cell becomes in the copy: "YYYY-MM-DD", with " HH:MM:SS"
// when the time of day is not midnight (rounded to the second). The serial
// counts days from 1899-12-30 with the time as the fraction's magnitude, also
// before that day (-1.25 is 1899-12-29 06:00). nullopt for a serial that is
// no date (not finite, or outside the years 100 to 9999).
std::optional<std::string> JetDateText(double serial);

// What the reader program (merivo-jetreader) may spend on a file before the
// file counts as damaged: wall-clock time (also its CPU time, rounded up to
// whole seconds) and address space.
struct JetReaderLimits {
    std::chrono::milliseconds time;
    uint64_t memory = 0;
};
// A minute plus a second per megabyte; 256 MB plus eight times the file's size.
JetReaderLimits JetReaderLimitsFor(const std::string& path);

// OpenJetFile under other limits (libmdb can loop or allocate for ever on
// some damage; it reads in a program of its own).
std::unique_ptr<Database> OpenJetFile(const std::string& path, const JetReaderLimits& limits);
std::unique_ptr<Database> OpenJetFile(const std::string& path, std::chrono::milliseconds allowance);

// How many times this program has started the reader: one copy of a file each.
uint64_t JetFileReads();

class JetCopy {
public:
    JetCopy();
    ~JetCopy();
    JetCopy(const JetCopy&) = delete;
    JetCopy& operator=(const JetCopy&) = delete;

    // Starts a table; the rows that follow belong to it.
    void AddTable(const std::string& name, const std::vector<JetColumn>& columns);
    // One row of the current table, a cell per column.
    void AddRow(const std::vector<JetCell>& cells);
    // An index of the current table over these columns (looked up by name).
    void AddIndex(const std::vector<std::string>& columns);
    // The finished copy, answering queries read-only; connect is what
    // Connect() reports (the file path).
    std::unique_ptr<Database> Finish(const std::string& connect);
    // The finished copy as a bare handle (the caller closes it).
    sqlite3* TakeHandle();

    size_t Rows() const { return rows_; }

private:
    void EndTable();
    [[noreturn]] void Fail(const std::string& what);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::string table_;
    std::vector<JetColumn> columns_;
    std::vector<std::vector<std::string>> indexes_;  // of the current table, built at its end
    size_t rows_ = 0;
    int tableCount_ = 0;
};

}  // namespace merivo::db
