/*
 * Turns fund records into SQLite rows and, at commit, into the bytes of a new file. The
 * constructor checks the target folder, creates the tables inside one open transaction and
 * prepares the insert statements. The row methods then bind values and pass their statement to
 * Run, in whatever order the caller likes, since the schema declares no foreign keys. Commit must
 * come last. It and any SQLite error both end in Abandon, after which Ensure refuses further
 * calls. WriteFundDb drives that sequence for a whole FundData, while AddUnitRates only edits such
 * a structure beforehand.
 */
#include "db/funddb_writer.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>

#include "core/files.h"
#include "db/engine.h"

namespace merivo::db {
namespace {

// The primary keys double as duplicate checks: a second price for the same fund and date is
// refused.
constexpr const char* kSchema =
    "CREATE TABLE gestora (idgestora INTEGER PRIMARY KEY, nom TEXT NOT NULL);"
    "CREATE TABLE fons (idfons INTEGER PRIMARY KEY, nom TEXT NOT NULL, divisa TEXT NOT NULL);"
    "CREATE TABLE gestora_fons (gestora INTEGER NOT NULL, fons INTEGER NOT NULL, PRIMARY KEY (gestora, fons));"
    "CREATE TABLE divisa (iddivisa TEXT PRIMARY KEY NOT NULL);"
    "CREATE TABLE historic_fons (fons INTEGER NOT NULL, data TEXT NOT NULL, valor REAL NOT NULL,"
    " PRIMARY KEY (fons, data)) WITHOUT ROWID;"
    "CREATE TABLE historic_divises (divisa TEXT NOT NULL, data TEXT NOT NULL, valor REAL NOT NULL,"
    " PRIMARY KEY (divisa, data)) WITHOUT ROWID;";

// Built after the rows are in: cheaper than keeping it up to date row by row.
constexpr const char* kIndexes = "CREATE INDEX gestora_fons_fons ON gestora_fons (fons);";

// Indexed by the enum in the class, kManager to kRate, so both must keep the same order.
constexpr const char* kInsert[] = {
    "INSERT INTO gestora (idgestora, nom) VALUES (?, ?)",
    "INSERT INTO fons (idfons, nom, divisa) VALUES (?, ?, ?)",
    "INSERT INTO gestora_fons (gestora, fons) VALUES (?, ?)",
    "INSERT INTO divisa (iddivisa) VALUES (?)",
    "INSERT INTO historic_fons (fons, data, valor) VALUES (?, ?, ?)",
    "INSERT INTO historic_divises (divisa, data, valor) VALUES (?, ?, ?)",
};

void BindText(sqlite3_stmt* st, int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, because a temporary such as a date's text
    // can be gone before Run steps the statement.
    sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

}  // namespace

void AddUnitRates(FundData& data, const std::string& currency) {
    std::set<Date> dates;
    for (const auto& f : data.funds)
        for (const auto& q : f.prices) dates.insert(q.date);
    auto it = std::find_if(data.currencies.begin(), data.currencies.end(),
                           [&](const CurrencyRecord& c) { return c.id == currency; });
    if (it == data.currencies.end()) {
        data.currencies.push_back({currency, {}});
        // push_back may have moved the array, so the iterator is taken afresh.
        it = data.currencies.end() - 1;
    }
    // With prices on days 1, 2 and 3 and a rate of 0.5 on day 2, days 1 and 3 get 1.0 and day 2
    // keeps 0.5.
    for (const auto& q : it->rates) dates.erase(q.date);
    for (Date d : dates) it->rates.push_back({d, 1.0});
    std::sort(it->rates.begin(), it->rates.end(), [](const Quote& a, const Quote& b) { return a.date < b.date; });
}

FundDbWriter::FundDbWriter(std::string path) : path_(std::move(path)) {
    // Refused at once rather than after the whole import.
    const auto slash = path_.find_last_of('/');
    // "funds.db" gives ".", "/funds.db" gives "/" and "/data/funds.db" gives "/data".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        // Saved first, since building the message could change errno.
        int err = errno;
        throw Error(err, "Cannot create a file in '" + folder + "': " + SystemErrorText(err) + ".");
    }

    // Built in memory and written out whole by the file-replace routine, so an
    // interrupted import leaves no partial file anywhere.
    constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
    if (sqlite3_open_v2("file:funddb?vfs=memdb", &db_, kFlags, nullptr) != SQLITE_OK) Fail("open");
    // Widened before the shift, as 16 << 30 does not fit in 32 bits.
    sqlite3_int64 limit = sqlite3_int64{16} << 30;  // memory is the real limit
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit);
    // A failure throws the whole database away, so no journal is needed.
    if (sqlite3_exec(db_, "PRAGMA journal_mode = OFF; BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("create the tables of");
    // Preparing looks up the tables, so the schema has to exist by now.
    for (int i = 0; i < kCount; ++i)
        if (sqlite3_prepare_v2(db_, kInsert[i], -1, &ins_[i], nullptr) != SQLITE_OK) Fail("prepare");
}

FundDbWriter::~FundDbWriter() {
    if (!done_) Abandon();
}

// Safe to repeat: the pointers are cleared, and finalizing a null statement does nothing.
void FundDbWriter::Abandon() noexcept {
    for (auto*& st : ins_) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    done_ = true;
}

void FundDbWriter::Fail(const std::string& what) {
    // Message and code are copied before Abandon closes the handle they come from. Abandon is
    // needed here because a constructor that throws gets no destructor call.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    long code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM;
    Abandon();
    throw Error(code, "Cannot " + what + " the fund database '" + path_ + "': " + msg + ".");
}

void FundDbWriter::Ensure() const {
    if (done_) throw Error(kErrObjectClosed, "The fund database '" + path_ + "' is already closed.");
}

void FundDbWriter::Run(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    // Reset and cleared even after a failure, so the next row starts with no old values; rc keeps
    // the step's own result. A failed row closes the writer, so the caller cannot skip it and go
    // on.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) Fail("write");
}

void FundDbWriter::AddManager(int32_t id, const std::string& name) {
    Ensure();
    sqlite3_bind_int64(ins_[kManager], 1, id);
    BindText(ins_[kManager], 2, name);
    Run(ins_[kManager]);
}

void FundDbWriter::AddFund(int32_t id, const std::string& name, const std::string& currency) {
    Ensure();
    sqlite3_bind_int64(ins_[kFund], 1, id);
    BindText(ins_[kFund], 2, name);
    BindText(ins_[kFund], 3, currency);
    Run(ins_[kFund]);
}

void FundDbWriter::AddManagerFund(int32_t manager, int32_t fund) {
    Ensure();
    sqlite3_bind_int64(ins_[kManagerFund], 1, manager);
    sqlite3_bind_int64(ins_[kManagerFund], 2, fund);
    Run(ins_[kManagerFund]);
}

void FundDbWriter::AddCurrency(const std::string& currency_id) {
    Ensure();
    BindText(ins_[kCurrency], 1, currency_id);
    Run(ins_[kCurrency]);
}

void FundDbWriter::AddPrice(int32_t fund, Date date, double value) {
    Ensure();
    sqlite3_bind_int64(ins_[kPrice], 1, fund);
    BindText(ins_[kPrice], 2, date.Iso());
    // SQLite turns NaN into NULL, which the NOT NULL column refuses, so a NaN price fails the
    // write.
    sqlite3_bind_double(ins_[kPrice], 3, value);
    Run(ins_[kPrice]);
}

void FundDbWriter::AddRate(const std::string& currency, Date date, double value) {
    Ensure();
    BindText(ins_[kRate], 1, currency);
    BindText(ins_[kRate], 2, date.Iso());
    sqlite3_bind_double(ins_[kRate], 3, value);
    Run(ins_[kRate]);
}

void FundDbWriter::Commit() {
    Ensure();
    // The commit has to precede serializing, as uncommitted pages may still sit in SQLite's cache.
    if (sqlite3_exec(db_, kIndexes, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("finish");
    for (auto*& st : ins_) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    sqlite3_int64 size = 0;
    // The memory database is one block: its bytes are the file.
    unsigned char* bytes = sqlite3_serialize(db_, "main", &size, SQLITE_SERIALIZE_NOCOPY);
    // Without a copy the bytes belong to the database and must not be freed here.
    bool copied = false;
    if (!bytes) {
        bytes = sqlite3_serialize(db_, "main", &size, 0);
        copied = true;
    }
    if (!bytes) Fail("finish");
    int err = ReplaceFile(path_, std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)));
    if (copied) sqlite3_free(bytes);
    // Only after ReplaceFile, because closing the database releases the uncopied bytes. The writer
    // is closed even if the replacement failed, so Commit cannot be retried.
    Abandon();
    if (err) throw Error(err, "Cannot write the fund database '" + path_ + "': " + SystemErrorText(err) + ".");
}

void WriteFundDb(const FundData& data, const std::string& path) {
    // If an Add call throws, nothing has reached path yet.
    FundDbWriter w(path);
    for (const auto& c : data.currencies) w.AddCurrency(c.id);
    for (const auto& g : data.managers) w.AddManager(g.id, g.name);
    for (const auto& f : data.funds) {
        w.AddFund(f.id, f.name, f.currency);
        for (int32_t g : f.managers) w.AddManagerFund(g, f.id);
        for (const auto& q : f.prices) w.AddPrice(f.id, q.date, q.value);
    }
    for (const auto& c : data.currencies)
        for (const auto& q : c.rates) w.AddRate(c.id, q.date, q.value);
    w.Commit();
}

}  // namespace merivo::db
