#pragma once
// Builders for test fund databases: describe managers, funds, prices and
// rates in C++ (db::FundData) and get a real SQLite file in a temporary folder.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "db/funddb_writer.h"

namespace merivo::test {

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A fund database written from data into its own temporary folder.
class TempFundDb {
public:
    explicit TempFundDb(const db::FundData& data, const std::string& name = "fons.db");
    const std::string& path() const { return path_; }
    const std::string& folder() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string path_;
};

// Quotes from ("YYYY-MM-DD", value) pairs.
std::vector<db::Quote> Quotes(std::initializer_list<std::pair<const char*, double>> q);
// Quotes on every weekday from first to last (inclusive), value(i) for the i-th (from 0).
template <class F>
std::vector<db::Quote> WeekdayQuotes(Date first, Date last, F value) {
    std::vector<db::Quote> out;
    int i = 0;
    for (Date d = first; d <= last; d = d + 1)
        if (!d.IsWeekend()) out.push_back({d, value(i++)});
    return out;
}

// A small database: managers 1 "Alfa Gestió" (funds 10 and 11), 2 "Beta Inversions"
// (funds 11 and 12, fund 12 in EUR), 3 "Gamma Buida" (no funds). Common currency
// USD at 1 on every price date; EUR at 1.1 on 2024-01-02..05 and 2024-01-08..12.
// Prices: 2024-01-02 .. 2024-01-12 on weekdays, fund 10 = 100 + i, fund 11 =
// 50 - i, fund 12 = 20 + i / 2 (i counting price days from 0).
db::FundData SmallFundData();

// Managers with the funds named for each (fund keys 1, 2, ... in that order),
// priced in USD on `weekdays` weekdays from first by seeded random walks.
struct ManagerFunds {
    std::string manager;
    std::vector<std::string> funds;
};
db::FundData RandomWalkFundData(const std::vector<ManagerFunds>& managers, Date first, int weekdays, unsigned seed = 7);
// prefix followed by 1 ... n, zero-padded so that the names sort in that order.
std::vector<std::string> NumberedNames(const std::string& prefix, int n);

// The content of the bundled sample database, read from data/ in the source
// tree by the importer's own reader (the same thing the build writes).
db::FundData SampleFundData();

// The names in a folder, sorted (dot files included).
std::vector<std::string> FolderEntries(const std::string& folder);

// A whole file as bytes ("" when it cannot be read), and a file written whole.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Runs SQL on a test database (read-write), to damage it in ways a test needs.
void ExecSql(const std::string& path, const std::string& sql);

}  // namespace merivo::test
