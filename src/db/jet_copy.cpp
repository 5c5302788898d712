// The copy of a Jet/ACE file into an in-memory SQLite database, with the
// values the file stores; the reader program fills it, tests feed it directly.
#include <sqlite3.h>

#include <cmath>
#include <cstdio>

#include "db/engine.h"
#include "db/jet_import.h"
#include "db/sqlite_backend.h"

namespace merivo::db {
namespace {

std::string Quote(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

const char* DeclaredType(int jetType) {
    switch (jetType) {
        case kJetBool:
        case kJetByte:
        case kJetInt:
        case kJetLongInt:
        case kJetComplex: return "INTEGER";
        case kJetMoney:
        case kJetFloat:
        case kJetDouble:
        case kJetNumeric: return "REAL";
        case kJetBinary:
        case kJetOle: return "BLOB";
        default: return "TEXT";  // text, memo, replication id, date/time (ISO text, as in SQLite fund files)
    }
}

}  // namespace

std::optional<std::string> JetDateText(double serial) {
    // Years 100 to 9999, the range a Jet date can hold.
    if (!std::isfinite(serial) || serial < -657434.0 || serial >= 2958466.0) return std::nullopt;
    const double whole = std::trunc(serial);
    long long secs = std::llround(std::fabs(serial - whole) * 86400.0);
    int32_t day = static_cast<int32_t>(whole);
    if (secs >= 86400) {  // rounds up to the next midnight
        secs -= 86400;
        ++day;
    }
    const std::string iso = Date(day).Iso();
    if (secs == 0) return iso;
    const int t = static_cast<int>(secs);  // below 86400 here
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
    return iso + buf;
}

JetCopy::JetCopy() {
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(kErrInvalidArgument, "Cannot create the in-memory copy of the database: " + msg);
    }
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) Fail("BEGIN");
}

JetCopy::~JetCopy() {
    if (insert_) sqlite3_finalize(insert_);
    if (db_) sqlite3_close(db_);
}

void JetCopy::Fail(const std::string& what) {
    throw Error(kErrInvalidArgument, "Cannot copy the database (" + what + "): " + sqlite3_errmsg(db_));
}

void JetCopy::EndTable() {
    if (insert_) sqlite3_finalize(insert_);
    insert_ = nullptr;
    // Indexes after the rows: cheaper than keeping them up to date row by row.
    int n = 0;
    for (const auto& cols : indexes_) {
        std::string sql = "CREATE INDEX " + Quote("jet_" + std::to_string(tableCount_) + "_" + std::to_string(++n)) +
                          " ON " + Quote(table_) + " (";
        for (size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + Quote(cols[i]);
        sql += ")";
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("index of " + table_);
    }
    indexes_.clear();
}

void JetCopy::AddTable(const std::string& name, const std::vector<JetColumn>& columns) {
    EndTable();
    ++tableCount_;
    table_ = name;
    columns_ = columns;
    std::string create = "CREATE TABLE " + Quote(name) + " (";
    std::string insert = "INSERT INTO " + Quote(name) + " VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) {
        create += (i ? ", " : "") + Quote(columns[i].name) + " " + DeclaredType(columns[i].type);
        insert += i ? ", ?" : "?";
    }
    if (columns.empty()) return;  // a table without columns holds nothing to copy
    create += ")";
    insert += ")";
    if (sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("table " + name);
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) Fail("table " + name);
}

void JetCopy::AddRow(const std::vector<JetCell>& cells) {
    if (!insert_) return;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const int p = static_cast<int>(i) + 1;
        const JetCell& c = i < cells.size() ? cells[i] : JetCell{};
        const int type = columns_[i].type;
        int rc = SQLITE_OK;
        if (const auto* n = std::get_if<int64_t>(&c)) {
            rc = sqlite3_bind_int64(insert_, p, *n);
        } else if (const auto* d = std::get_if<double>(&c)) {
            if (type == kJetDateTime) {
                if (auto text = JetDateText(*d))
                    rc = sqlite3_bind_text(insert_, p, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
                else
                    rc = sqlite3_bind_null(insert_, p);  // no date at all: a damaged value
            } else if (std::isfinite(*d)) {
                rc = sqlite3_bind_double(insert_, p, *d);
            } else {
                rc = sqlite3_bind_null(insert_, p);
            }
        } else if (const auto* s = std::get_if<std::string>(&c)) {
            if (type == kJetBinary || type == kJetOle)
                rc = sqlite3_bind_blob(insert_, p, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_text(insert_, p, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(insert_, p);
        }
        if (rc != SQLITE_OK) Fail("row of " + table_);
    }
    if (sqlite3_step(insert_) != SQLITE_DONE) Fail("row of " + table_);
    sqlite3_reset(insert_);
    ++rows_;
}

void JetCopy::AddIndex(const std::vector<std::string>& columns) {
    if (columns.empty()) return;
    for (const auto& have : indexes_)
        if (have == columns) return;  // a key and a relationship often index the same columns
    indexes_.push_back(columns);
}

sqlite3* JetCopy::TakeHandle() {
    EndTable();
    // Without statistics the planner may walk an index by range where the
    // join gives it an equality (the price query joins rates on the date).
    if (sqlite3_exec(db_, "ANALYZE", nullptr, nullptr, nullptr) != SQLITE_OK) Fail("ANALYZE");
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) Fail("COMMIT");
    sqlite3* handle = db_;
    db_ = nullptr;
    return handle;
}

std::unique_ptr<Database> JetCopy::Finish(const std::string& connect) { return WrapSqlite(TakeHandle(), connect); }

}  // namespace merivo::db
