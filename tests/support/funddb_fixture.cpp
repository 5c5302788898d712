/*
 * Makes the files and data sets that database tests start from. Data is built in memory as
 * db::FundData, by hand, by seeded random walk or from the sample manifest, and TempFundDb writes
 * it to a file in a TempDir that goes away with it. The remaining helpers look at or alter files
 * by path, and those that write or run SQL throw on failure, so that a broken setup stops the test
 * early.
 */
#include "support/funddb_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "db/engine.h"
#include "db/funddb_import.h"

namespace merivo::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/merivo-test-XXXXXX";
    // mkdtemp writes the folder's real name over the X's, so it needs a writable copy that ends in
    // a null. An empty TMPDIR counts as unset.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary folder from " + pattern);
    path_ = buf.data();
}

TempDir::~TempDir() {
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// path_ is made from dir_, which therefore has to stay declared before it in the class.
TempFundDb::TempFundDb(const db::FundData& data, const std::string& name) : path_(dir_.File(name)) {
    db::WriteFundDb(data, path_);
}

std::vector<db::Quote> Quotes(std::initializer_list<std::pair<const char*, double>> q) {
    std::vector<db::Quote> out;
    for (const auto& [iso, v] : q) {
        auto d = Date::ParseIso(iso);
        if (!d) throw std::invalid_argument(std::string("bad date in a test: ") + iso);
        out.push_back({*d, v});
    }
    return out;
}

db::FundData SmallFundData() {
    db::FundData d;
    d.managers = {{1, "Alfa Gestió"}, {2, "Beta Inversions"}, {3, "Gamma Buida"}};
    // 2 January 2024 is a Tuesday, so the range holds nine weekdays, i from 0 to 8: fund 10 ends
    // at 108, fund 11 at 42 and fund 12 at 24.
    const Date first = Date::FromYmd(2024, 1, 2), last = Date::FromYmd(2024, 1, 12);
    d.funds.push_back({10, "Alfa Renda", "USD", {1}, WeekdayQuotes(first, last, [](int i) { return 100.0 + i; })});
    d.funds.push_back({11, "Comú Mixt", "USD", {1, 2}, WeekdayQuotes(first, last, [](int i) { return 50.0 - i; })});
    d.funds.push_back(
        {12, "Beta Europa", "EUR", {2}, WeekdayQuotes(first, last, [](int i) { return 20.0 + i / 2.0; })});
    d.currencies.push_back({"EUR", WeekdayQuotes(first, last, [](int) { return 1.1; })});
    db::AddUnitRates(d, "USD");
    return d;
}

db::FundData RandomWalkFundData(const std::vector<ManagerFunds>& managers, Date first, int weekdays, unsigned seed) {
    db::FundData d;
    std::vector<Date> days;
    for (Date x = first; static_cast<int>(days.size()) < weekdays; x = x + 1)
        if (!x.IsWeekend()) days.push_back(x);
    // One generator serves all the funds in turn, so adding a fund or a day shifts the prices of
    // every fund after it, even with the same seed.
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> step(0.0003, 0.01);
    int32_t key = 0;
    for (size_t m = 0; m < managers.size(); ++m) {
        const int32_t manager = static_cast<int32_t>(m + 1);
        d.managers.push_back({manager, managers[m].manager});
        for (const std::string& name : managers[m].funds) {
            db::FundRecord f{++key, name, "USD", {manager}, {}};
            // Starts lie between 10 and 26: key 1 starts from 11, key 17 from 10. The first quote
            // is already one step away from the start.
            double p = 10 + key % 17;
            for (Date x : days) {
                // The step is a change in the logarithm, which keeps prices above zero: a step of
                // 0.01 takes 11 to about 11.11.
                p *= std::exp(step(rng));
                f.prices.push_back({x, p});
            }
            d.funds.push_back(std::move(f));
        }
    }
    db::AddUnitRates(d, "USD");
    return d;
}

std::vector<std::string> NumberedNames(const std::string& prefix, int n) {
    std::vector<std::string> out;
    // The width is that of the last number: n = 12 gives 01 to 12, n = 9 gives no padding. For n =
    // 0 the list is empty.
    const int width = static_cast<int>(std::to_string(n).size());
    for (int i = 1; i <= n; ++i) {
        std::string k = std::to_string(i);
        out.push_back(prefix + std::string(static_cast<size_t>(width) - k.size(), '0') + k);
    }
    return out;
}

db::FundData SampleFundData() { return db::ReadImportManifest(MERIVO_SOURCE_DIR "/data/sample.txt"); }

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // The directory iterator gives no fixed order, so tests can compare the list only once it is
    // sorted.
    std::sort(out.begin(), out.end());
    return out;
}

// A missing file and an empty one both give "", so a caller who must tell them apart has to check
// first.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void ExecSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // Without the create flag a wrong path is an error instead of a new empty database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it still has to be closed.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    char* err = nullptr;
    // Several statements may come in one text; the first that fails stops the run, and earlier
    // ones outside a transaction stay done.
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied before it is freed, and the throw waits until the handle is closed, so
    // a failure leaks neither.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("SQL failed on " + path + ": " + msg);
}

}  // namespace merivo::test
