// The price stage on real SQLite fund databases, and the interpolation rules.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

#include "analysis_env.h"
#include "support/synthetic_db.h"
#include "db/engine.h"

namespace merivo::test {
namespace {

// These are the idfons keys of the funds built below. The SQL text in later tests writes them as
// plain numbers (fons = 1 is Edges, idfons 6 is Euro), so renumbering here means changing those
// strings too.
constexpr int32_t kEdges = 1, kGaps = 2, kNoAfter = 3, kZero = 4, kEmpty = 5, kEuro = 6, kWeekend = 7, kInside = 8,
                  kOutside = 9;

// Most cases below ask for the week from Monday 8 to Friday 12 January 2024. A bound may come from
// up to five calendar days on either side, so the 3rd to the 17th is the span that counts. Each
// fund places its quotes around those limits to pin one rule.
db::FundData PriceCases() {
    db::FundData d;
    d.managers = {{1, "Proves"}};
    auto fund = [&d](int32_t id, const char* name, std::vector<db::Quote> q, const char* currency = "USD") {
        d.funds.push_back({id, name, currency, {1}, std::move(q)});
    };
    // Two candidates lie on each side of the week. Before it, the 6th must win over the 4th; after
    // it, the 13th must win over the 15th. The quotes of the 2nd and the 18th fall outside the
    // window and must not be seen at all.
    fund(kEdges, "Edges",
         Quotes({{"2024-01-02", 9},
                 {"2024-01-04", 10},
                 {"2024-01-06", 11},
                 {"2024-01-08", 20},
                 {"2024-01-09", 21},
                 {"2024-01-10", 22},
                 {"2024-01-11", 23},
                 {"2024-01-12", 24},
                 {"2024-01-13", 30},
                 {"2024-01-15", 31},
                 {"2024-01-18", 40}}));
    // The 8th is missing and has only the quote of the 4th before it: halfway between 8 and 10
    // gives 9. The 10th and 11th are missing between 10 and 13, which gives 11 and 12.
    fund(kGaps, "Gaps", Quotes({{"2024-01-04", 8}, {"2024-01-09", 10}, {"2024-01-12", 13}}));
    // The 12th has no quote and nothing follows it, so there is no upper bound and the day must
    // keep -1.
    fund(kNoAfter, "NoAfter", Quotes({{"2024-01-08", 1}, {"2024-01-09", 2}, {"2024-01-10", 3}, {"2024-01-11", 4}}));
    fund(kZero, "Zero",
         Quotes({{"2024-01-08", 10}, {"2024-01-09", 12}, {"2024-01-10", 0}, {"2024-01-11", 16}, {"2024-01-12", 18}}));
    // Both quotes lie one day beyond the window, on the 2nd and the 18th, so the fund exists but
    // has nothing usable.
    fund(kEmpty, "Empty", Quotes({{"2024-01-02", 5}, {"2024-01-18", 6}}));
    // At a rate of 2 the expected prices are twice the quotes: 10 becomes 20 and 14 becomes 28.
    // The 10th, left without a rate, is filled from 22 and 26 as 24.
    fund(kEuro, "Euro",
         Quotes({{"2024-01-08", 10}, {"2024-01-09", 11}, {"2024-01-10", 12}, {"2024-01-11", 13}, {"2024-01-12", 14}}),
         "EUR");
    // The 99 on Saturday the 13th is deliberately far from its neighbours, so it would show at
    // once if a weekend quote slipped into the series.
    fund(kWeekend, "Weekend",
         Quotes({{"2024-01-09", 7},
                 {"2024-01-10", 1},
                 {"2024-01-11", 2},
                 {"2024-01-12", 3},
                 {"2024-01-13", 99},
                 {"2024-01-15", 4},
                 {"2024-01-16", 5}}));
    // For the three days from the 10th to the 12th, the 5th and the 17th are exactly five days
    // away and must still be taken as bounds.
    fund(kInside, "Inside",
         Quotes({{"2024-01-05", 2}, {"2024-01-10", 5}, {"2024-01-11", 6}, {"2024-01-12", 7}, {"2024-01-17", 9}}));
    // The same as Inside with the outer quotes moved one day further out, to the 4th and the 18th;
    // both bounds must then be absent.
    fund(kOutside, "Outside",
         Quotes({{"2024-01-04", 1}, {"2024-01-10", 5}, {"2024-01-11", 6}, {"2024-01-12", 7}, {"2024-01-18", 10}}));
    // No EUR rate on the 10th: the query drops that day and it is interpolated.
    d.currencies.push_back(
        {"EUR", Quotes({{"2024-01-08", 2}, {"2024-01-09", 2}, {"2024-01-11", 2}, {"2024-01-12", 2}})});
    // USD funds need a rate as well, since a day without one is dropped. Their expected prices
    // equal their quotes, so the rate has to be 1.
    db::AddUnitRates(d, "USD");
    return d;
}

// One fund with the parameters it is loaded with and the whole series expected back. A bound price
// of -1 means no quote was found on that side; its date then stays at the window's limit, five
// days from the first or last day. The interpolated flag also marks days that could not be filled.
struct SeriesCase {
    const char* name;
    int32_t fund;
    Date last_date;
    int16_t return_count;
    std::vector<const char*> dates;
    std::vector<double> prices;
    std::vector<bool> interpolated;
    double start_price;
    const char* start_date;
    double end_price;
    const char* end_date;
    std::vector<std::string> lines;
};

// The database is built once and shared by the tests of this suite, so a test must only read it.
// Tests that spoil data build their own TempFundDb.
class PriceTest : public AnalysisTest {
protected:
    static void SetUpTestSuite() { db_ = new TempFundDb(PriceCases()); }
    static void TearDownTestSuite() { delete db_; }
    static TempFundDb* db_;
};
TempFundDb* PriceTest::db_ = nullptr;

TEST_F(PriceTest, SeriesFromTheDatabase) {
    // Sunday the 14th is not a trading day, so the series ends on Friday the 12th. Tuesday the
    // 16th is itself the last day, and the five weekdays counted back from it skip the 13th and
    // 14th.
    const Date sunday = Ymd(2024, 1, 14), tuesday = Ymd(2024, 1, 16);
    const std::vector<const char*> week = {"2024-01-08", "2024-01-09", "2024-01-10", "2024-01-11", "2024-01-12"};
    const std::vector<const char*> wed3 = {"2024-01-10", "2024-01-11", "2024-01-12"};
    // A start or end date other than the 3rd or the 17th shows where a bound was really found.
    // With only three days wanted the window moves along: from the 10th, five days back is the
    // 5th.
    const std::vector<SeriesCase> cases = {
        {"latest quote before, earliest after, outside window ignored",
         kEdges,
         sunday,
         4,
         week,
         {20, 21, 22, 23, 24},
         {false, false, false, false, false},
         11,
         "2024-01-06",
         30,
         "2024-01-13",
         {}},
        {"edge day from pini, inner gap of two",
         kGaps,
         sunday,
         4,
         week,
         {9, 10, 11, 12, 13},
         {true, false, true, true, false},
         8,
         "2024-01-04",
         -1,
         "2024-01-17",
         {}},
        {"last day without a later quote",
         kNoAfter,
         sunday,
         4,
         week,
         {1, 2, 3, 4, -1},
         {false, false, false, false, true},
         -1,
         "2024-01-03",
         -1,
         "2024-01-17",
         {"no es pot interpolar el preu del dia 12/01/2024 del fons NoAfter"}},
        {"zero price refused and filled",
         kZero,
         sunday,
         4,
         week,
         {10, 12, 14, 16, 18},
         {false, false, true, false, false},
         -1,
         "2024-01-03",
         -1,
         "2024-01-17",
         {"Zero conté un preu negatiu -> 10/01/2024 - 0"}},
        {"no quote in the window",
         kEmpty,
         sunday,
         4,
         week,
         {-1, -1, -1, -1, -1},
         {true, true, true, true, true},
         -1,
         "2024-01-03",
         -1,
         "2024-01-17",
         {"Empty no disposa de preus en aquestes dates"}},
        {"converted at the day's rate, missing rate filled",
         kEuro,
         sunday,
         4,
         week,
         {20, 22, 24, 26, 28},
         {false, false, true, false, false},
         -1,
         "2024-01-03",
         -1,
         "2024-01-17",
         {}},
        {"grid over a weekend, Saturday quote ignored",
         kWeekend,
         tuesday,
         4,
         {"2024-01-10", "2024-01-11", "2024-01-12", "2024-01-15", "2024-01-16"},
         {1, 2, 3, 4, 5},
         {false, false, false, false, false},
         7,
         "2024-01-09",
         -1,
         "2024-01-21",
         {}},
        {"Sunday, three days: window edges included",
         kInside,
         sunday,
         2,
         wed3,
         {5, 6, 7},
         {false, false, false},
         2,
         "2024-01-05",
         9,
         "2024-01-17",
         {}},
        {"Sunday, three days: beyond the window excluded",
         kOutside,
         sunday,
         2,
         wed3,
         {5, 6, 7},
         {false, false, false},
         -1,
         "2024-01-05",
         -1,
         "2024-01-17",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto def = BoundDefinition(db_->path(), 1, {c.fund});
        def->parameters.last_date = c.last_date;
        // A series has one price more than its returns: 4 returns need 5 days, 2 returns need 3.
        def->parameters.return_count = c.return_count;
        Analysis s;
        s.LoadProblem(*def);
        // Loading the problem must leave no lines, so that those compared at the end come from the
        // price stage alone.
        ASSERT_EQ(s.problem.solution.error_count, 0);
        s.LoadPrices(*def);
        ASSERT_EQ(s.problem.fund_count, 1);
        const PriceSeries S = s.get_series(0);
        // This has to be an ASSERT: the loop below indexes the series by the expected length and
        // would read past the end of a shorter one.
        ASSERT_EQ(S.price_count, static_cast<int16_t>(c.dates.size()));
        for (size_t j = 0; j < c.dates.size(); ++j) {
            EXPECT_EQ(S.dates[j], Iso(c.dates[j])) << "day " << j + 1;
            // Filled prices come out of arithmetic, so a few units in the last place are allowed.
            // The bounds further down are compared exactly.
            EXPECT_DOUBLE_EQ(S.prices[j], c.prices[j]) << "day " << j + 1;
            EXPECT_EQ(S.interpolated[j], c.interpolated[j]) << "day " << j + 1;
        }
        EXPECT_EQ(S.start_price, c.start_price);
        EXPECT_EQ(S.start_date, Iso(c.start_date));
        EXPECT_EQ(S.end_price, c.end_price);
        EXPECT_EQ(S.end_date, Iso(c.end_date));
        EXPECT_EQ(Errors(s), c.lines);
    }
}

TEST_F(PriceTest, StatusTextAndEventsOncePerFund) {
    auto def = BoundDefinition(db_->path(), 1, {kEdges, kEuro});
    def->parameters.last_date = Ymd(2024, 1, 14);
    def->parameters.return_count = 4;
    Analysis s;
    s.LoadProblem(*def);
    // Dropping what was posted up to here leaves only the price stage's own messages, one per fund
    // in the order of the list.
    host_.statuses.clear();
    EXPECT_TRUE(s.LoadPrices(*def));
    EXPECT_EQ(host_.statuses, (std::vector<std::string>{"rescatant historic de Edges", "rescatant historic de Euro"}));
    EXPECT_EQ(host_.events, 2);
}

// The pauses go by the clock, not by the funds: where every step finds time
// gone (a slow machine, a long history), the window gets its pauses within
// each fund's quotes, and within the returns and the covariance that follow.
// Twenty funds, so the prices are read ahead.
TEST_F(AnalysisTest, ASlowPreparationPausesByTheClock) {
    // 600 returns take 601 prices, so 700 weekdays are enough history to fill each series without
    // a gap.
    constexpr int kFunds = 20, kWeekdays = 700;
    TempFundDb db(SyntheticFundData(kFunds, kWeekdays));
    std::set<int32_t> ids;
    for (int32_t f = 1; f <= kFunds; ++f) ids.insert(f);
    auto def = BoundDefinition(db.path(), 1, ids);
    def->parameters.last_date = SyntheticLastDay(kWeekdays);
    def->parameters.return_count = 600;
    Analysis s;
    s.LoadProblem(*def);
    ASSERT_EQ(s.problem.fund_count, kFunds);
    // The stages run in this order on the same Analysis, because the returns are computed from the
    // prices and the covariance from the returns. For the prices the floor is 3 * 20 = 60 events:
    // 20 are the ones after each fund, so at least 40 must come from within the quotes.
    struct Stage {
        const char* what;
        std::function<bool()> run;
        int atLeast;
    } stages[] = {
        // 600 quotes a fund: pauses inside each, besides the one after it.
        {"prices", [&] { return s.LoadPrices(*def); }, 3 * kFunds},
        {"returns", [&] { return s.ComputeReturns(); }, 2},
        {"covariance", [&] { return s.ComputeCovariance(); }, 2},
    };
    // Each look at the clock finds 10 ms gone.
    auto now = std::chrono::steady_clock::now();
    // Time moves only when the code asks for it, which makes the number of pauses independent of
    // the speed of the machine.
    host_.clock = [&now] { return now += std::chrono::milliseconds(10); };
    for (const auto& st : stages) {
        SCOPED_TRACE(st.what);
        // Each stage is counted from zero, so the many pauses of the prices cannot cover for a
        // later stage that has none.
        host_.events = 0;
        EXPECT_TRUE(st.run());
        EXPECT_EQ(Errors(s), std::vector<std::string>{});
        EXPECT_GE(host_.events, st.atLeast);
    }
    // The lambda holds a reference to the local variable now, so it must not stay in the host once
    // this test returns.
    host_.clock = nullptr;
}

// Runs f and gives the line an engine error is expected to produce: the prefix, the description
// and the number. Tests take the expected text from a real error this way, without copying the
// engine's wording. If nothing is thrown, "no error" comes back and the comparison fails.
std::string EngineLine(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::Error& e) {
        return "error: " + e.Description() + " " + std::to_string(e.Number());
    }
    return "no error";
}

TEST_F(PriceTest, EngineErrorsBecomeLines) {
    // A row whose date does not convert: that row's line, the other rows stored.
    {
        TempFundDb damaged(PriceCases());
        // As text, 2024-01-0x sorts between 2024-01-09 and 2024-01-10, so it falls inside the
        // window although it is no date. The USD rate gets the same spoiled text so that the quote
        // still finds a rate for its day. The row changed is that of the 2nd, which the series
        // never used.
        ExecSql(damaged.path(),
                "UPDATE historic_fons SET data = '2024-01-0x' WHERE fons = 1 AND data = '2024-01-02';"
                "INSERT INTO historic_divises (divisa, data, valor) VALUES ('USD', '2024-01-0x', 1)");
        auto def = BoundDefinition(damaged.path(), 1, {kEdges});
        def->parameters.last_date = Ymd(2024, 1, 14);
        def->parameters.return_count = 4;
        Analysis s;
        s.LoadProblem(*def);
        // One unreadable row is enough for a false answer, even though the series below is
        // complete and has its starting bound.
        EXPECT_FALSE(s.LoadPrices(*def));
        EXPECT_EQ(Errors(s),
                  std::vector<std::string>{EngineLine([] { db::AsDate(db::Value(std::string("2024-01-0x"))); })});
        const PriceSeries S = s.get_series(0);
        EXPECT_EQ(S.prices, (std::vector<double>{20, 21, 22, 23, 24}));
        EXPECT_EQ(S.start_price, 11);
    }
    // A query the engine refuses: one line per fund, each fund still visited.
    {
        TempFundDb damaged(PriceCases());
        // Without the table of rates no fund's prices can be queried, so both funds must fail,
        // each with its own line.
        ExecSql(damaged.path(), "DROP TABLE historic_divises");
        host_.events = 0;
        auto def = BoundDefinition(damaged.path(), 1, {kEdges, kGaps});
        def->parameters.last_date = Ymd(2024, 1, 14);
        def->parameters.return_count = 4;
        Analysis s;
        s.LoadProblem(*def);
        EXPECT_FALSE(s.LoadPrices(*def));
        auto lines = Errors(s);
        ASSERT_EQ(lines.size(), 2u);
        // The engine's full wording is left open. Only the prefix and the name of the missing
        // table are fixed.
        for (const auto& l : lines) {
            EXPECT_EQ(l.rfind("error: ", 0), 0u) << l;
            EXPECT_NE(l.find("historic_divises"), std::string::npos) << l;
        }
        // A fund whose query failed must still give its event, so the host is served as often as
        // on a good run.
        EXPECT_EQ(host_.events, 2);
    }
}

// The wording tells apart a value that is not a number, an infinite one and a negative one, for
// prices and for rates. SQLite reads 9e999 as infinity because it overflows a double. A zero rate
// has a line of its own, while a zero price shares the negative one, as the Zero fund shows.
TEST_F(PriceTest, RowsThatGiveNoPriceSayWhatTheyAre) {
    // Each row spoiled in its own copy of the database; the day stays without
    // a price and is interpolated.
    struct Case {
        const char* sql;
        int32_t fund;
        const char* line;
        size_t day;  // 0-based in the week of the 8th
    } cases[] = {
        {"UPDATE historic_fons SET valor = 'abc' WHERE fons = 1 AND data = '2024-01-10'", kEdges,
         "Edges conté un preu que no és un número -> 10/01/2024", 2},
        {"UPDATE historic_fons SET valor = x'00ff' WHERE fons = 1 AND data = '2024-01-10'", kEdges,
         "Edges conté un preu que no és un número -> 10/01/2024", 2},
        {"UPDATE historic_fons SET valor = 9e999 WHERE fons = 1 AND data = '2024-01-10'", kEdges,
         "Edges conté un preu infinit -> 10/01/2024", 2},
        {"UPDATE historic_fons SET valor = -9e999 WHERE fons = 1 AND data = '2024-01-10'", kEdges,
         "Edges conté un preu infinit -> 10/01/2024", 2},
        {"UPDATE historic_fons SET valor = -3 WHERE fons = 1 AND data = '2024-01-10'", kEdges,
         "Edges conté un preu negatiu -> 10/01/2024 - -3", 2},
        {"UPDATE historic_divises SET valor = 0 WHERE divisa = 'EUR' AND data = '2024-01-09'", kEuro,
         "Euro té un canvi de divisa igual a 0 -> 09/01/2024", 1},
        {"UPDATE historic_divises SET valor = 'dos' WHERE divisa = 'EUR' AND data = '2024-01-09'", kEuro,
         "Euro té un canvi de divisa que no és un número -> 09/01/2024", 1},
        {"UPDATE historic_divises SET valor = 9e999 WHERE divisa = 'EUR' AND data = '2024-01-09'", kEuro,
         "Euro té un canvi de divisa infinit -> 09/01/2024", 1},
        {"UPDATE historic_divises SET valor = -2 WHERE divisa = 'EUR' AND data = '2024-01-09'", kEuro,
         "Euro té un canvi de divisa negatiu -> 09/01/2024 - -2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        TempFundDb damaged(PriceCases());
        ExecSql(damaged.path(), c.sql);
        auto def = BoundDefinition(damaged.path(), 1, {c.fund});
        def->parameters.last_date = Ymd(2024, 1, 14);
        def->parameters.return_count = 4;
        Analysis s;
        s.LoadProblem(*def);
        // The answer is false although the day gets filled: a refused row counts as an error
        // whether or not interpolation can mend it.
        EXPECT_FALSE(s.LoadPrices(*def));
        EXPECT_EQ(Errors(s), std::vector<std::string>{c.line});
        const PriceSeries S = s.get_series(0);
        // For Edges the 10th is filled from 21 and 23. For Euro the spoiled 9th joins the 10th,
        // which has no rate anyway, so a gap of two is filled between 20 and 26. The at() calls
        // throw if the series is too short.
        EXPECT_TRUE(S.interpolated.at(c.day));
        EXPECT_GT(S.prices.at(c.day), 0);
    }
}

// A series given by hand, with -1 for a missing day and for an absent bound, and what must be left
// after interpolation. The days in failedDays count from 1.
struct GapCase {
    const char* name;
    std::vector<double> prices;
    double start_price, end_price;
    std::vector<double> filled;
    std::vector<int> failedDays;  // the day each line names, in order
    bool answer;
};

TEST_F(AnalysisTest, InterpolationFillsShortGapsOnly) {
    // Up to four missing days in a row are filled in equal steps: from 10 to 20 over four days the
    // step is 10 / 5 = 2. A gap of five is left as it was. A bound counts as the day next to the
    // series whatever its real date, so 5 before four missing days and a 10 gives steps of 1.
    // Without an earlier bound, two missing days give two lines that both name day 1; with no
    // bound at all, each missing day gives a line for the first and one for the last day.
    const std::vector<GapCase> cases = {
        {"four missing days filled",
         {5, 10, -1, -1, -1, -1, 20, 25},
         -1,
         -1,
         {5, 10, 12, 14, 16, 18, 20, 25},
         {},
         true},
        {"five missing days: a line each",
         {5, 10, -1, -1, -1, -1, -1, 22},
         -1,
         -1,
         {5, 10, -1, -1, -1, -1, -1, 22},
         {3, 4, 5, 6, 7},
         false},
        {"pini counts as one day before: four filled", {-1, -1, -1, -1, 10}, 5, -1, {6, 7, 8, 9, 10}, {}, true},
        {"pini one day too far", {-1, -1, -1, -1, -1, 11}, 5, -1, {-1, -1, -1, -1, -1, 11}, {1, 2, 3, 4, 5}, false},
        {"pfin fills the end", {10, 12, -1}, -1, 16, {10, 12, 14}, {}, true},
        {"no earlier bound: lines name the first day", {-1, -1, 10, 11}, -1, -1, {-1, -1, 10, 11}, {1, 1}, false},
        {"no bound at all: both ends per day", {-1, -1}, -1, -1, {-1, -1}, {1, 2, 1, 2}, false},
        {"complete series unchanged", {3, 4, 5}, -1, -1, {3, 4, 5}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No database is involved: the series and the fund count are set directly, which is what
        // InterpolateSeries works on here.
        Analysis s;
        PriceSeries S;
        S.name = "F";
        S.price_count = static_cast<int16_t>(c.prices.size());
        for (int j = 0; j < S.price_count; ++j) S.dates.push_back(Ymd(2024, 1, 1) + j);  // days are only named here
        S.prices = c.prices;
        for (double p : c.prices) S.interpolated.push_back(p == -1);
        S.start_price = c.start_price;
        S.end_price = c.end_price;
        s.problem.fund_count = 1;
        s.series = {S};
        EXPECT_EQ(s.InterpolateSeries(0), c.answer);
        const PriceSeries& R = s.series[0];
        std::vector<std::string> want;
        // Days are numbered from 1 in the table and dates from 0, hence the minus one. The date
        // goes through the regional format, as in the line it is compared with.
        for (int day : c.failedDays)
            want.push_back("no es pot interpolar el preu del dia " + regional().FormatDate(S.dates[day - 1]) +
                           " del fons F");
        EXPECT_EQ(Errors(s), want);
        for (size_t j = 0; j < c.prices.size(); ++j) {
            EXPECT_DOUBLE_EQ(R.prices[j], c.filled[j]) << "day " << j + 1;
            // Filled days and failed days stay flagged; quoted days do not.
            EXPECT_EQ(R.interpolated[j], c.prices[j] == -1) << "day " << j + 1;
        }
    }
}

}  // namespace
}  // namespace merivo::test

namespace merivo::test {
namespace {

// Each fund's prices come out of the stage bit for bit as the product the
// one-query-per-fund join of old gave (kept here as the reference), on the
// sample database's EUR funds (rates that are no round numbers) and USD ones.
TEST_F(PriceTest, PricesAreBitForBitTheProductsOfTheJoinedQuery) {
    const std::string path = MERIVO_BIN_DIR "/localmaster.db";
    // The join on equal dates drops a day without a rate, as the price stage does. The parameters
    // are the fund's key and the first and last day wanted.
    const char* kJoined =
        "SELECT h1.data AS data, h1.valor*h2.valor AS valor"
        " FROM historic_divises AS h2 INNER JOIN (fons AS f1 INNER JOIN historic_fons AS h1 ON f1.idfons = h1.fons)"
        " ON h2.divisa = f1.divisa WHERE f1.idfons = ? AND h1.data = h2.data AND h1.data BETWEEN ? AND ? ORDER BY 1";
    auto reference = db::OpenSqliteFile(path);
    for (const char* manager : {"Fons Europa", "Valors Americans"}) {
        SCOPED_TRACE(manager);
        auto def = std::make_unique<Definition>(Definition::NoBind{});
        def->BindDatabase(SourceType::File, path);
        PickManager(*def, manager);
        def->parameters.last_date = Ymd(2017, 12, 29);
        def->parameters.return_count = 2500;
        def->parameters.lag = 1;
        Analysis s;
        s.LoadProblem(*def);
        s.LoadPrices(*def);
        // At least five funds of up to 2501 prices each are needed for the count checked at the
        // end to be within reach.
        ASSERT_GT(s.problem.fund_count, 4);
        size_t compared = 0;
        for (size_t i = 0; i < static_cast<size_t>(s.problem.fund_count); ++i) {
            const PriceSeries S = s.get_series(i);
            // The range is widened by five days on both sides, like the window of the price stage.
            // Quotes that fall outside the series' own days are skipped below.
            auto rs = reference->OpenRecordset(
                kJoined, {db::Value(int64_t{S.id}), db::Value(S.dates.front() - 5), db::Value(S.dates.back() + 5)});
            for (const auto& row : rs->Rows()) {
                const Date day = db::AsDate(row[0]);
                const auto it = std::find(S.dates.begin(), S.dates.end(), day);
                if (it == S.dates.end()) continue;
                const size_t j = static_cast<size_t>(it - S.dates.begin());
                const double want = db::AsDouble(row[1]);
                EXPECT_FALSE(S.interpolated[j]) << S.name << " " << day.Iso();
                // Comparing the bytes allows no rounding difference at all, where EXPECT_DOUBLE_EQ
                // would let a few units in the last place pass.
                EXPECT_EQ(std::memcmp(&S.prices[j], &want, sizeof want), 0)
                    << S.name << " " << day.Iso() << ": " << S.prices[j] << " against " << want;
                ++compared;
            }
        }
        // Guards against an empty success: if the dates stopped matching, each row would be
        // skipped and nothing would have been compared.
        EXPECT_GT(compared, 10000u);
    }
}

// A document whose list holds a fund once (read from its file) while fons
// holds two rows with its key: the price stage refuses it, naming both.
TEST_F(PriceTest, AFundThatFonsHoldsTwiceIsRefused) {
    TempFundDb db(PriceCases(), "claus.db");
    // The lists are read while fons still holds one row per key, so the document knows Euro once.
    // The table must be changed after this step.
    auto d = BoundDefinition(db.path(), 1, {kEdges, kEuro});
    // Copying into a plain table without a key constraint is what lets a second row with idfons 6
    // in. It gives the same name with another currency, so the fund's rate would no longer be
    // certain.
    ExecSql(db.path(),
            "CREATE TABLE f2 (idfons INTEGER, nom TEXT, divisa TEXT); INSERT INTO f2 SELECT * FROM fons;"
            " DROP TABLE fons; ALTER TABLE f2 RENAME TO fons; INSERT INTO fons VALUES (6, 'Euro', 'USD');");
    d->LoadDatabase(SourceType::File, db.path());  // the lists stay as they were
    d->parameters.last_date = Iso("2024-01-12");
    d->parameters.return_count = 3;
    Analysis s;
    // The whole solver runs here, not just the price stage, and the refusal must be the only error
    // it reports.
    s.GlobalSolver(*d);
    ASSERT_EQ(s.problem.solution.error_count, 1) << s.problem.get_error(0);
    EXPECT_EQ(s.problem.get_error(0), "error: la taula fons té més d'una fila amb la clau idfons = 6");
}

}  // namespace
}  // namespace merivo::test
