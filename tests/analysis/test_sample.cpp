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
    std::vector<double> prices;
    std::vector<bool> interpolated;
    std::vector<double> returns;
};

// Prices on the price_count weekdays up to last (gaps filled on a straight line between
// the neighbouring quotes), then the lagged log returns.
Expected Independent(const std::map<int32_t, double>& quotes, Date last, int price_count, int lag) {
    Expected e;
    for (Date d = last; static_cast<int>(e.days.size()) < price_count; d = d - 1)
        if (d.Weekday() != 1 && d.Weekday() != 7) e.days.insert(e.days.begin(), d);
    for (Date d : e.days) {
        auto it = quotes.find(d.day);
        e.prices.push_back(it == quotes.end() ? -1 : it->second);
        e.interpolated.push_back(it == quotes.end());
    }
    for (int j = 0; j < price_count; ++j) {
        if (e.prices[j] != -1) continue;
        int a = j - 1, b = j + 1;
        while (e.prices[b] == -1) ++b;  // the sample has no gap at either end
        const double pa = e.prices[a], pb = e.prices[b];
        for (int k = a + 1; k < b; ++k) e.prices[k] = pa + (pb - pa) * (k - a) / (b - a);
        j = b;
    }
    for (int j = 0; j + lag < price_count; ++j) e.returns.push_back(std::log(e.prices[j + lag] / e.prices[j]));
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

    auto d = std::make_unique<Definition>(Definition::NoBind{});
    d->BindDatabase(SourceType::File, dbPath);
    PickManager(*d, "Valors Americans");
    const std::vector<std::string> names = {"AAPL", "BAC", "XOM"};
    std::vector<bool> ticked;
    for (const ListEntry& f : d->fund_list())
        ticked.push_back(std::find(names.begin(), names.end(), f.name) != names.end());
    d->select_funds(ticked);
    ASSERT_EQ(d->selected_fund_count(), 3);
    d->parameters.last_date = Ymd(2018, 4, 11);
    d->parameters.return_count = 60;
    d->parameters.lag = 5;
    d->parameters.problem_type = kProblemMinRisk;
    d->parameters.smoothing = 0;
    d->parameters.lambda = 20;

    Analysis s;
    ASSERT_TRUE(s.PrepareAnalysis(*d)) << (s.problem.solution.error_count > 0 ? s.problem.get_error(0) : "");
    ASSERT_EQ(s.problem.fund_count, 3);

    std::vector<Expected> want;
    for (int i = 1; i <= 3; ++i) {
        const std::string& name = s.get_series(static_cast<size_t>(i - 1)).name;
        want.push_back(Independent(name == "XOM" ? xom : usd.at(name), d->parameters.last_date, 65, 5));
    }
    for (int i = 1; i <= 3; ++i) {
        const PriceSeries S = s.get_series(static_cast<size_t>(i - 1));
        SCOPED_TRACE(S.name);
        const Expected& e = want[i - 1];
        ASSERT_EQ(S.price_count, 65);
        for (int j = 0; j < 65; ++j) {
            EXPECT_EQ(S.dates[j], e.days[j]);
            EXPECT_NEAR(S.prices[j], e.prices[j], 1e-12 * e.prices[j]) << e.days[j].Iso();
            EXPECT_EQ(S.interpolated[j], e.interpolated[j]) << e.days[j].Iso();
        }
        ASSERT_EQ(S.return_count, 60);
        for (int j = 0; j < 60; ++j) EXPECT_NEAR(S.returns[j], e.returns[j], 1e-12) << j;
    }

    // A few days by hand: Good Friday 2018 is a market holiday, filled halfway;
    // the converted XOM price is the original dollar price up to the rounding
    // of the EUR file (10 digits).
    const PriceSeries aapl = s.get_series(0);
    ASSERT_EQ(aapl.name, "AAPL");
    auto at = [](const PriceSeries& S, Date day) {
        for (int j = 0; j < S.price_count; ++j)
            if (S.dates[j] == day) return j;
        return -1;
    };
    const int friday = at(aapl, Ymd(2018, 3, 30));
    ASSERT_GE(friday, 0);
    EXPECT_TRUE(aapl.interpolated[friday]);
    EXPECT_NEAR(aapl.prices[friday], (167.779999 + 166.679993) / 2, 1e-9);
    EXPECT_FALSE(aapl.interpolated[friday + 1]);
    EXPECT_DOUBLE_EQ(aapl.prices[friday + 1], 166.679993);
    const PriceSeries x = s.get_series(2);
    ASSERT_EQ(x.name, "XOM");
    EXPECT_NEAR(x.prices[at(x, Ymd(2018, 4, 10))], 77.07, 77.07 * 1e-9);

    // Expected return of XOM with exponential weights, lambda 20.
    {
        const double alpha = 2.0 / 21;
        double num = 0, den = 0;
        for (int j = 1; j <= 60; ++j) {
            const double w = alpha * std::pow(1 - alpha, 60 - j);
            num += w * want[2].returns[j - 1];
            den += w;
        }
        EXPECT_NEAR(s.problem.get_expected_return(2), num / den, 1e-15);
    }
    // Covariance of AAPL and XOM (sample covariance), through the scaled store.
    {
        double ma = 0, mx = 0;
        for (int j = 0; j < 60; ++j) {
            ma += want[0].returns[j] / 60;
            mx += want[2].returns[j] / 60;
        }
        double c = 0;
        for (int j = 0; j < 60; ++j) c += (want[0].returns[j] - ma) * (want[2].returns[j] - mx);
        c /= 59;
        EXPECT_NEAR(s.problem.get_covariance(0, 2), c, 1e-12 * std::fabs(c) + 1e-16);
        EXPECT_EQ(s.problem.get_covariance(0, 2), s.problem.get_covariance(2, 0));
        double largest = 0;
        for (size_t i = 0; i < 3; ++i) largest = std::max(largest, s.problem.cov(i, i));
        EXPECT_DOUBLE_EQ(largest, 1000);
    }
}

}  // namespace
}  // namespace merivo::test
