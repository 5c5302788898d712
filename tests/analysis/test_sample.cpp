// The whole preparation on the bundled sample database (real prices with
// market holidays), checked against figures computed here from the CSV files
// the database was built from.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "analysis_env.h"

namespace merivo::test {
namespace {

// column name -> (date -> value), from a "date,<col>,<col>..." file.
using Table = std::map<std::string, std::map<int32_t, double>>;

Table ReadCsv(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> cols;
    {
        std::stringstream h(line);
        std::string c;
        while (std::getline(h, c, ',')) cols.push_back(c);
    }
    Table t;
    while (std::getline(in, line)) {
        std::stringstream r(line);
        std::string cell;
        std::getline(r, cell, ',');
        const int32_t day = Date::ParseIso(cell)->day;
        for (size_t c = 1; c < cols.size() && std::getline(r, cell, ','); ++c)
            if (!cell.empty()) t[cols[c]][day] = std::stod(cell);
    }
    return t;
}

struct Expected {
    std::vector<Date> days;
    std::vector<double> preus;
    std::vector<bool> itpl;
    std::vector<double> ret;
};

// Prices on the np weekdays up to last (gaps filled on a straight line between
// the neighbouring quotes), then the lagged log returns.
Expected Independent(const std::map<int32_t, double>& quotes, Date last, int np, int lag) {
    Expected e;
    for (Date d = last; static_cast<int>(e.days.size()) < np; d = d - 1)
        if (d.Weekday() != 1 && d.Weekday() != 7) e.days.insert(e.days.begin(), d);
    for (Date d : e.days) {
        auto it = quotes.find(d.day);
        e.preus.push_back(it == quotes.end() ? -1 : it->second);
        e.itpl.push_back(it == quotes.end());
    }
    for (int j = 0; j < np; ++j) {
        if (e.preus[j] != -1) continue;
        int a = j - 1, b = j + 1;
        while (e.preus[b] == -1) ++b;  // the sample has no gap at either end
        const double pa = e.preus[a], pb = e.preus[b];
        for (int k = a + 1; k < b; ++k) e.preus[k] = pa + (pb - pa) * (k - a) / (b - a);
        j = b;
    }
    for (int j = 0; j + lag < np; ++j) e.ret.push_back(std::log(e.preus[j + lag] / e.preus[j]));
    return e;
}

TEST_F(AnalysisTest, PreparationOnTheSampleDatabase) {
    const std::string dbPath = std::string(MERIVO_BIN_DIR) + "/localmaster.db";
    ASSERT_TRUE(std::ifstream(dbPath).good()) << dbPath << " is missing: build the sample_db target";
    const std::string data = std::string(MERIVO_SOURCE_DIR) + "/data/";
    const Table usd = ReadCsv(data + "stock_prices.csv");
    const Table eur = ReadCsv(data + "prices_eur.csv");
    const auto rate = ReadCsv(data + "rates_EUR.csv").at("rate");

    // XOM is priced in EUR: its common-currency price is the EUR price times
    // the same day's rate (days without a rate have no price).
    std::map<int32_t, double> xom;
    for (const auto& [day, p] : eur.at("XOM")) {
        auto r = rate.find(day);
        if (r != rate.end()) xom[day] = p * r->second;
    }

    auto d = std::make_unique<classMyData1>(classMyData1::NoBind{});
    d->FillClass(SourceType::File, dbPath);
    PickManager(*d, "Valors Americans");
    const std::vector<std::string> names = {"AAPL", "BAC", "XOM"};
    std::vector<bool> ticked;
    for (const Entrada& f : d->fons_list())
        ticked.push_back(std::find(names.begin(), names.end(), f.nom) != names.end());
    d->select_fons(ticked);
    ASSERT_EQ(d->conta_fons(), 3);
    d->ldata = Ymd(2018, 4, 11);
    d->nreturns = 60;
    d->lag = 5;
    d->tproblem = kProblemMinRisk;
    d->suavitzat = 0;
    d->lambda = 20;

    classMyData2 s;
    ASSERT_TRUE(s.PrepareAnalysis(*d)) << (s.nerrors > 0 ? s.get_errors(1) : "");
    ASSERT_EQ(s.nfons, 3);

    std::vector<Expected> want;
    for (int i = 1; i <= 3; ++i) {
        const std::string& nom = s.get_series(i).nom;
        want.push_back(Independent(nom == "XOM" ? xom : usd.at(nom), d->ldata, 65, 5));
    }
    for (int i = 1; i <= 3; ++i) {
        const Serie S = s.get_series(i);
        SCOPED_TRACE(S.nom);
        const Expected& e = want[i - 1];
        ASSERT_EQ(S.np, 65);
        for (int j = 0; j < 65; ++j) {
            EXPECT_EQ(S.dates[j], e.days[j]);
            EXPECT_NEAR(S.preus[j], e.preus[j], 1e-12 * e.preus[j]) << e.days[j].Iso();
            EXPECT_EQ(S.itpl[j], e.itpl[j]) << e.days[j].Iso();
        }
        ASSERT_EQ(S.nret, 60);
        for (int j = 0; j < 60; ++j) EXPECT_NEAR(S.ret[j], e.ret[j], 1e-12) << j;
    }

    // A few days by hand: Good Friday 2018 is a market holiday, filled halfway;
    // the converted XOM price is the original dollar price up to the rounding
    // of the EUR file (10 digits).
    const Serie aapl = s.get_series(1);
    ASSERT_EQ(aapl.nom, "AAPL");
    auto at = [](const Serie& S, Date day) {
        for (int j = 0; j < S.np; ++j)
            if (S.dates[j] == day) return j;
        return -1;
    };
    const int friday = at(aapl, Ymd(2018, 3, 30));
    ASSERT_GE(friday, 0);
    EXPECT_TRUE(aapl.itpl[friday]);
    EXPECT_NEAR(aapl.preus[friday], (167.779999 + 166.679993) / 2, 1e-9);
    EXPECT_FALSE(aapl.itpl[friday + 1]);
    EXPECT_DOUBLE_EQ(aapl.preus[friday + 1], 166.679993);
    const Serie x = s.get_series(3);
    ASSERT_EQ(x.nom, "XOM");
    EXPECT_NEAR(x.preus[at(x, Ymd(2018, 4, 10))], 77.07, 77.07 * 1e-9);

    // Expected return of XOM with exponential weights, lambda 20.
    {
        const double alpha = 2.0 / 21;
        double num = 0, den = 0;
        for (int j = 1; j <= 60; ++j) {
            const double w = alpha * std::pow(1 - alpha, 60 - j);
            num += w * want[2].ret[j - 1];
            den += w;
        }
        EXPECT_NEAR(s.get_rendesp(3), num / den, 1e-15);
    }
    // Covariance of AAPL and XOM (sample covariance), through the scaled store.
    {
        double ma = 0, mx = 0;
        for (int j = 0; j < 60; ++j) {
            ma += want[0].ret[j] / 60;
            mx += want[2].ret[j] / 60;
        }
        double c = 0;
        for (int j = 0; j < 60; ++j) c += (want[0].ret[j] - ma) * (want[2].ret[j] - mx);
        c /= 59;
        EXPECT_NEAR(s.get_covar(1, 3), c, 1e-12 * std::fabs(c) + 1e-16);
        EXPECT_EQ(s.get_covar(1, 3), s.get_covar(3, 1));
        double largest = 0;
        for (int i = 1; i <= 3; ++i) largest = std::max(largest, s.cov(i, i));
        EXPECT_DOUBLE_EQ(largest, 1000);
    }
}

}  // namespace
}  // namespace merivo::test
