// The solve driver: input checks, the problem load, gates, the error list,
// status texts, the unexpected-error box and solves started during a solve.
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

#include "analysis_env.h"
#include "db/engine.h"
#include "support/fund_sources.h"
#include "support/pg_server.h"

namespace merivo::test {
namespace {

// small_ is one database file for the whole suite, made before its first test and deleted after
// its last. Tests must leave it as it is: one that needs damaged or different data builds a
// TempFundDb of its own, and what a test changes on a Definition stays in that object.
class DriverTest : public AnalysisTest {
protected:
    static void SetUpTestSuite() { small_ = new TempFundDb(SmallFundData()); }
    static void TearDownTestSuite() { delete small_; }

    // Funds 10 and 11 of manager 1, six price days up to 2024-01-12: a
    // definition every check accepts.
    static std::unique_ptr<Definition> Valid() {
        auto d = BoundDefinition(small_->path(), 1, {10, 11});
        d->parameters.last_date = Ymd(2024, 1, 12);
        // At a lag of 1, five returns need 5 + 1 = 6 price days, just what the data has up to
        // last_date.
        d->parameters.return_count = 5;
        d->parameters.lag = 1;
        return d;
    }
    static TempFundDb* small_;
};
TempFundDb* DriverTest::small_ = nullptr;

// Each case takes a new Valid() definition, makes its change and compares the whole list of lines,
// so a missing line, an extra one or a different order fails. The pairs on either side of a limit
// (250 and 251 funds, 3000 and 3001 returns) fix where the limit lies.
TEST_F(DriverTest, InputChecksInOrder) {
    struct Case {
        const char* name;
        std::function<void(Definition&)> change;
        std::vector<std::string> lines;
    };
    // Compared character for character with what the checks write, so spelling and missing accents
    // must match the program's texts and not the dictionary.
    const std::string kDb = "error acces a DB", kGest = "error: no hi ha cap gestora seleccionada",
                      kNone = "error: no hi ha cap fons seleccionat", kMany = "error: mes de 250 fons seleccionats",
                      kType = "error: tipus de problema a resoldre no valid",
                      kRet = "error: numero de returns incorrecte", kSmooth = "error: tipus de suavitzat no valid",
                      kLambda = "error: lambda no valida", kRvalue = "error: rvalue no valid",
                      kPunts = "error: npunts fora de rang";
    // Fills the fund list up to total with ticked entries; keys from 1000 + i keep clear of the
    // real funds 10 and 11. It counts from the present size, so total is the final length and not
    // the number added.
    auto addFunds = [](Definition& d, int total) {
        auto& f = d.fund_list();
        for (int i = static_cast<int>(f.size()); i < total; ++i) f.push_back({1000 + i, "Extra", true});
    };
    const std::vector<Case> cases = {
        {"valid", [](Definition&) {}, {}},
        {"no manager",
         [](Definition& d) {
             for (auto& g : d.manager_list()) g.selected = false;
         },
         {kGest}},
        {"no fund",
         [](Definition& d) {
             for (auto& f : d.fund_list()) f.selected = false;
         },
         {kNone}},
        {"251 funds", [&](Definition& d) { addFunds(d, 251); }, {kMany}},
        {"250 funds", [&](Definition& d) { addFunds(d, 250); }, {}},
        {"251 listed, 250 selected",
         [&](Definition& d) {
             // The limit is on ticked funds, not listed ones: 251 listed less the one unticked are
             // 250, which pass.
             addFunds(d, 251);
             d.fund_list()[0].selected = false;
         },
         {}},
        {"problem type 6", [](Definition& d) { d.parameters.problem_type = static_cast<ProblemType>(6); }, {kType}},
        {"problem type -1", [](Definition& d) { d.parameters.problem_type = static_cast<ProblemType>(-1); }, {kType}},
        {"2 returns", [](Definition& d) { d.parameters.return_count = 2; }, {kRet}},
        {"3 returns", [](Definition& d) { d.parameters.return_count = 3; }, {}},
        {"3000 returns", [](Definition& d) { d.parameters.return_count = 3000; }, {}},
        {"3001 returns", [](Definition& d) { d.parameters.return_count = 3001; }, {kRet}},
        {"smoothing 2", [](Definition& d) { d.parameters.smoothing = 2; }, {kSmooth, kLambda}},
        {"exponential lambda 1",
         [](Definition& d) {
             // With smoothing 0 lambda must lie outside -1 ... 1: the cases 1, 0 and -1 give
             // kLambda, while 2 and -2 pass. The "smoothing 2" case above gets kLambda as a second
             // line because BoundDefinition leaves lambda at 0, a value that smoothing 1 accepts.
             d.parameters.smoothing = 0;
             d.parameters.lambda = 1;
         },
         {kLambda}},
        {"exponential lambda 0",
         [](Definition& d) {
             d.parameters.smoothing = 0;
             d.parameters.lambda = 0;
         },
         {kLambda}},
        {"exponential lambda -1",
         [](Definition& d) {
             d.parameters.smoothing = 0;
             d.parameters.lambda = -1;
         },
         {kLambda}},
        {"exponential lambda 2",
         [](Definition& d) {
             d.parameters.smoothing = 0;
             d.parameters.lambda = 2;
         },
         {}},
        {"exponential lambda -2",
         [](Definition& d) {
             d.parameters.smoothing = 0;
             d.parameters.lambda = -2;
         },
         {}},
        {"fixed risk negative",
         [](Definition& d) {
             // A fixed risk below 0 is refused and 0 itself passes. The sign is checked for this
             // problem type and not for the fixed return, where -5 passes further down.
             d.parameters.problem_type = kProblemFixedRisk;
             d.parameters.fixed_value = -0.1;
         },
         {kRvalue}},
        {"fixed risk 0",
         [](Definition& d) {
             d.parameters.problem_type = kProblemFixedRisk;
             d.parameters.fixed_value = 0;
         },
         {}},
        {"fixed return negative",
         [](Definition& d) {
             d.parameters.problem_type = kProblemFixedReturn;
             d.parameters.fixed_value = -5;
         },
         {}},
        {"frontier 3 points",
         [](Definition& d) {
             // The number of points matters to the frontier and the optimal point, where 3 is too
             // few; the minimum risk case below keeps the same 3 and passes, since its type does
             // not use the number.
             d.parameters.problem_type = kProblemFrontier;
             d.parameters.point_count = 3;
         },
         {kPunts}},
        {"optimal point 3 points",
         [](Definition& d) {
             d.parameters.problem_type = kProblemOptimalPoint;
             d.parameters.point_count = 3;
         },
         {kPunts}},
        {"minimum risk 3 points",
         [](Definition& d) {
             d.parameters.problem_type = kProblemMinRisk;
             d.parameters.point_count = 3;
         },
         {}},
        {"frontier 5",
         [](Definition& d) {
             d.parameters.problem_type = kProblemFrontier;
             d.parameters.point_count = 5;
         },
         {}},
        {"frontier 1000",
         [](Definition& d) {
             // Solved as an optimal point: the upper end, 1000, is accepted for this type, and the
             // next case refuses 1001 for the frontier.
             d.parameters.problem_type = kProblemOptimalPoint;
             d.parameters.point_count = 1000;
         },
         {}},
        {"frontier 1001",
         [](Definition& d) {
             d.parameters.problem_type = kProblemFrontier;
             d.parameters.point_count = 1001;
         },
         {kPunts}},
        {"no database",
         [](Definition& d) {
             // The manager and fund lists outlive CloseDatabase with their ticks, so the later
             // checks still pass and kDb stands alone.
             d.CloseDatabase();
             d.source_type = SourceType::None;
         },
         {kDb}},
        {"everything wrong",
         [](Definition& d) {
             // The checks do not stop at the first fault: seven lines come in check order. kMany
             // is absent because no fund is ticked, and kRvalue and kPunts because type 7 is
             // neither the fixed risk nor a type with points.
             d.CloseDatabase();
             for (auto& g : d.manager_list()) g.selected = false;
             for (auto& f : d.fund_list()) f.selected = false;
             d.parameters.problem_type = static_cast<ProblemType>(7);
             d.parameters.return_count = 1;
             d.parameters.smoothing = 3;
         },
         {kDb, kGest, kNone, kType, kRet, kSmooth, kLambda}},
        {"fixed risk and points both checked",
         [](Definition& d) {
             // The point count of 1 would be out of range for a frontier, but a fixed risk does
             // not look at it, so the risk value gives the one line.
             d.parameters.problem_type = kProblemFixedRisk;
             d.parameters.fixed_value = -1;
             d.parameters.point_count = 1;
         },
         {kRvalue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Valid();
        c.change(*d);
        Analysis s;
        // CheckInput returns true even when it has logged faults; the verdict is in the lines,
        // which is why they are compared separately.
        EXPECT_TRUE(s.CheckInput(*d));
        EXPECT_EQ(Errors(s), c.lines);
        // After CheckInput alone, -1 stands for no line logged, not 0. One or more faults make it
        // the number of lines.
        EXPECT_EQ(s.problem.solution.error_count, c.lines.empty() ? -1 : static_cast<int>(c.lines.size()));
    }
}

TEST_F(DriverTest, ADatabaseWithoutThePriceTableFailsTheFirstCheck) {
    TempFundDb damaged(SmallFundData());
    // Dropped from a copy of the data, so small_ stays whole for the other tests. The manager and
    // fund lists can still be read without this table, so binding succeeds and the fault first
    // shows in the check.
    ExecSql(damaged.path(), "DROP TABLE historic_fons");
    auto d = BoundDefinition(damaged.path(), 1, {10, 11});
    d->parameters.return_count = 5;
    Analysis s;
    s.CheckInput(*d);
    EXPECT_EQ(Errors(s), std::vector<std::string>{"error acces a DB"});
}

TEST_F(DriverTest, FailedChecksStopBeforeAnyPriceIsFetched) {
    // An unbound definition: three faults, in check order, and nothing fetched.
    Definition d(Definition::NoBind{});
    // Set to values the checks accept, so that the three lines expected below come from the
    // missing database, manager and funds and from nothing else.
    d.parameters.return_count = 60;
    d.parameters.smoothing = 1;
    d.parameters.point_count = 10;
    Analysis s;
    EXPECT_FALSE(s.GlobalSolver(d));
    EXPECT_EQ(Errors(s), (std::vector<std::string>{"error acces a DB", "error: no hi ha cap gestora seleccionada",
                                                   "error: no hi ha cap fons seleccionat"}));
    EXPECT_EQ(host_.LastStatus(), "Incorrect data. No Solved!");
    // The price load runs the window's events after each fund, so a count of 0 shows that it did
    // not begin; the search of the status texts confirms it from the other side.
    EXPECT_EQ(host_.events, 0);
    for (const auto& st : host_.statuses) EXPECT_EQ(st.find("rescatant"), std::string::npos) << st;
    EXPECT_TRUE(s.series.empty());
}

TEST_F(DriverTest, ProblemLoadFollowsTheSelectedFunds) {
    db::FundData data;
    data.managers = {{1, "G"}};
    for (int i = 1; i <= 4; ++i)
        data.funds.push_back({i, "F" + std::to_string(i), "USD", {1}, Quotes({{"2024-01-08", 1.0}})});
    db::AddUnitRates(data, "USD");
    TempFundDb fdb(data);
    // Fund 2 is left out in the middle of the list, so whatever is kept per fund has to close the
    // gap: position 1 of the problem is fund 3, with the third pair of bounds, 0.3 and 0.7.
    auto d = BoundDefinition(fdb.path(), 1, {1, 3, 4});
    d->document_name = "/tmp/prova.pim";
    d->parameters.return_count = 5;
    d->parameters.lag = 2.5;  // 7.5 price days round to 8 (half to even)
    d->fund_bounds_list() = {{0.1, 0.5}, {0.2, 0.6}, {0.3, 0.7}, {0.4, 0.8}};
    auto row = [](const char* name, double mn, double mx, std::vector<double> coef) {
        return LinearRestriction{name, mn, mx, coef};
    };
    // A row whose coefficients for the ticked funds are all 0 has the value 0. If its range
    // contains 0 it restricts nothing and is dropped, as are "zero 0..1" and "unselected only",
    // whose 5 belongs to fund 2. "zero 0.2..1" can never be met and must stay, so that the solve
    // finds the problem infeasible.
    d->restriction_list() = {TemplateRestriction(), row("zero 0..1", 0, 1, {0, 0, 0, 0}),
                             row("zero 0.2..1", 0.2, 1, {0, 0, 0, 0}), row("unselected only", -1, 1, {0, 5, 0, 0}),
                             row("real", 0, 0.5, {1, 2, 3, 4})};

    Analysis s;
    s.LoadProblem(*d);
    EXPECT_EQ(s.problem.solution.error_count, 0);
    EXPECT_EQ(s.document_name, "/tmp/prova.pim");
    EXPECT_EQ(s.manager, "G");
    ASSERT_EQ(s.problem.fund_count, 3);
    EXPECT_EQ(s.problem.min_weights, (std::vector<double>{0.1, 0.3, 0.4}));
    EXPECT_EQ(s.problem.max_weights, (std::vector<double>{0.5, 0.7, 0.8}));
    EXPECT_EQ(s.get_series(1).name, "F3");
    EXPECT_EQ(s.get_series(1).id, 3);
    // Returns plus lag: 5 + 2.5 = 7.5 price days, rounded to 8. The number of returns stays 5.
    EXPECT_EQ(s.get_series(0).price_count, 8);
    EXPECT_EQ(s.get_series(0).return_count, 5);
    EXPECT_EQ(s.get_series(3).name, "");  // out of range: an empty record

    // Two rows of the user are kept and the budget row comes after them, 2 + 1 = 3;
    // user_restriction_count leaves the budget row out.
    ASSERT_EQ(s.problem.restriction_row_count, 3);
    EXPECT_EQ(s.problem.user_restriction_count, 2);
    EXPECT_EQ(s.problem.restriction_rows[0].name, "zero 0.2..1");
    EXPECT_EQ(s.problem.restriction_rows[0].coef, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(s.problem.restriction_rows[1].name, "real");
    // {1, 2, 3, 4} without the coefficient of fund 2.
    EXPECT_EQ(s.problem.restriction_rows[1].coef, (std::vector<double>{1, 3, 4}));
    EXPECT_EQ(s.problem.restriction_rows[1].n(), 3);
    EXPECT_EQ(s.problem.restriction_rows[2].name, "suma de pessos igual a 1");
    EXPECT_EQ(s.problem.restriction_rows[2].coef, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(s.problem.restriction_rows[2].min, 1);
    EXPECT_EQ(s.problem.restriction_rows[2].max, 1);

    // The trim takes off the last row, the budget one, and shortens the vector as well as the
    // count, so the user's own rows are what remains.
    s.TrimRestrictions();
    EXPECT_EQ(s.problem.restriction_row_count, 2);
    ASSERT_EQ(s.problem.restriction_rows.size(), 2u);
    EXPECT_EQ(s.problem.restriction_rows[1].name, "real");

    // Without collective restrictions: the budget row only, nothing after the trim.
    d->restriction_list() = {TemplateRestriction(), row("zero 0..1", 0, 1, {0, 0, 0, 0})};
    Analysis t;
    t.LoadProblem(*d);
    ASSERT_EQ(t.problem.restriction_row_count, 1);
    EXPECT_EQ(t.problem.restriction_rows[0].name, "suma de pessos igual a 1");
    t.TrimRestrictions();
    EXPECT_EQ(t.problem.restriction_row_count, 0);
    EXPECT_TRUE(t.problem.restriction_rows.empty());
}

TEST_F(DriverTest, ProblemLoadFailureIsAnInitLine) {
    auto d = Valid();
    d->fund_bounds_list().resize(1);  // fewer bounds than funds: a malformed definition
    Analysis s;
    s.LoadProblem(*d);
    // The error's description and its number are joined without a space: "Subscript out of range"
    // and 9. The "Overflow6" lines below are built the same way, with 6.
    EXPECT_EQ(Errors(s), std::vector<std::string>{"init error: Subscript out of range9"});

    // Through the driver: the half-built rows are not checked, so no
    // feasibility box follows the line.
    auto e = Valid();
    // 5 returns and a lag of 40000 ask for 40005 price days. The input checks let this lag
    // through, so the overflow is first met in the problem load.
    e->parameters.lag = 40000;  // more price days than a series can count
    Analysis t;
    EXPECT_FALSE(t.GlobalSolver(*e));
    EXPECT_EQ(Errors(t), std::vector<std::string>{"init error: Overflow6"});
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(host_.LastStatus(), "Incorrect data. No Solved!");

    // As many restrictions as a document can hold leave no room for the
    // budget row in the row count: a line, not a count gone negative.
    auto f = Valid();
    f->restriction_list().resize(1);
    // The template stays at index 0 and 32767 rows follow, the largest signed 16-bit value. Each
    // has a coefficient of 1 for the first fund, so none is dropped as empty, and the budget row
    // would be number 32768.
    for (int r = 0; r < 32767; ++r) f->restriction_list().push_back(LinearRestriction{"R", 0, 1, {1, 0}});
    Analysis u;
    EXPECT_FALSE(u.GlobalSolver(*f));
    EXPECT_EQ(Errors(u), std::vector<std::string>{"init error: Overflow6"});
}

TEST_F(DriverTest, TheHundredthLineSaysTooManyErrors) {
    // 130 price days with prices on the first and the last only: 128 days that
    // cannot be interpolated.
    const Date last = Ymd(2024, 6, 28);
    // Built backwards from a Friday over weekdays, each put in front, so the grid ends up
    // ascending: grid[0] is the oldest day and grid[129] is last.
    std::vector<Date> grid;
    for (Date d = last; grid.size() < 130; d = d - 1)
        if (!d.IsWeekend()) grid.insert(grid.begin(), d);
    db::FundData data;
    data.managers = {{1, "G"}};
    data.funds.push_back({1, "F", "USD", {1}, {{grid.front(), 10}, {grid.back(), 20}}});
    db::AddUnitRates(data, "USD");
    TempFundDb fdb(data);
    auto d = BoundDefinition(fdb.path(), 1, {1});
    d->parameters.last_date = last;
    // 129 returns and the lag of 1 need 130 price days, exactly the grid, so its two priced days
    // are the ends of the series.
    d->parameters.return_count = 129;
    Analysis s;
    EXPECT_FALSE(s.GlobalSolver(*d));
    ASSERT_EQ(s.problem.solution.error_count, 100);
    EXPECT_EQ(s.problem.get_error(98),
              "no es pot interpolar el preu del dia " + regional().FormatDate(grid[99]) + " del fons F");
    EXPECT_EQ(s.problem.get_error(99), "Too many errors!");
    // An index past the last line gives an empty text instead of an error, also on an object
    // without lines, as the next test shows.
    EXPECT_EQ(s.problem.get_error(100), "");
    EXPECT_EQ(host_.LastStatus(), "Incorrect data. No Solved!");
}

TEST_F(DriverTest, AFreshObjectHasNoLines) {
    Analysis s;
    // -1 tells an object on which nothing has run from one solved without faults, where the count
    // is 0.
    EXPECT_EQ(s.problem.solution.error_count, -1);
    EXPECT_EQ(s.problem.get_error(0), "");
    EXPECT_EQ(s.document_name, "Void");
    EXPECT_EQ(s.problem.statistics.factor, 1);
    EXPECT_EQ(s.problem.statistics.observation_count, 0u);
}

// Everything a solve leaves on the object, to compare two solves.
struct State {
    // v takes the numbers and t the texts, filled by Snapshot in one fixed order, so that equal
    // vectors mean equal states.
    std::vector<double> v;
    std::vector<std::string> t;
    // Doubles are compared exactly, without a tolerance: the same input must give the same
    // figures. A NaN differs from itself, so one anywhere in v would make even two snapshots of
    // one object differ.
    bool operator==(const State&) const = default;
};
// Copies the values out, so a snapshot stays as it was while the object solves again. A result
// field added to Analysis has to be added here too, or the tests for repeated, refused and stopped
// solves will not notice a change in it.
State Snapshot(const Analysis& s) {
    State st;
    st.v = {double(s.problem.solution.error_count),
            s.problem.parameters.lag,
            s.problem.parameters.fixed_value,
            s.problem.parameters.lambda,
            double(s.problem.parameters.smoothing),
            double(s.problem.parameters.problem_type),
            double(s.problem.parameters.return_count),
            double(s.problem.parameters.last_date.day),
            double(s.problem.fund_count),
            s.problem.statistics.factor,
            s.problem.solution.annual_risk,
            s.problem.solution.annual_return,
            double(s.problem.restriction_row_count),
            double(s.problem.parameters.point_count),
            s.problem.parameters.rate,
            double(s.problem.user_restriction_count)};
    st.t = {s.problem.solution.info, s.manager, s.document_name};
    for (const auto& e : s.problem.solution.errors) st.t.push_back(e);
    for (const auto& S : s.series) {
        st.t.push_back(S.name);
        st.v.insert(st.v.end(), S.prices.begin(), S.prices.end());
        st.v.insert(st.v.end(), S.returns.begin(), S.returns.end());
        for (Date d : S.dates) st.v.push_back(d.day);
        for (bool b : S.interpolated) st.v.push_back(b);
        st.v.insert(st.v.end(), {S.start_price, S.end_price, double(S.start_date.day), double(S.end_date.day)});
    }
    for (const auto* vec : {&s.problem.statistics.expected_returns, &s.problem.statistics.covariance,
                            &s.problem.solution.weights, &s.problem.min_weights, &s.problem.max_weights})
        st.v.insert(st.v.end(), vec->begin(), vec->end());
    for (const auto& r : s.problem.restriction_rows) {
        st.t.push_back(r.name);
        st.v.insert(st.v.end(), r.coef.begin(), r.coef.end());
        st.v.insert(st.v.end(), {r.min, r.max});
    }
    for (const auto& p : s.problem.solution.frontier_points) {
        st.v.insert(st.v.end(), {p.annual_return, p.annual_risk});
        st.v.insert(st.v.end(), p.weights.begin(), p.weights.end());
    }
    return st;
}

TEST_F(DriverTest, SolvingTwiceGivesTheSameState) {
    auto d = Valid();
    d->parameters.problem_type = kProblemMinRisk;
    Analysis s;
    int shows = 0;
    s.onShow = [&shows](Analysis&) { ++shows; };
    ASSERT_TRUE(s.GlobalSolver(*d));
    EXPECT_EQ(s.problem.solution.error_count, 0);
    EXPECT_TRUE(s.problem.solution.errors.empty());
    EXPECT_EQ(host_.LastStatus(), "Solved!");
    // The statistics say how many returns of each fund they come from.
    EXPECT_EQ(s.problem.statistics.observation_count, static_cast<size_t>(d->parameters.return_count));
    EXPECT_EQ(s.problem.statistics.observation_count, s.series.front().returns.size());
    const State first = Snapshot(s);
    ASSERT_TRUE(s.GlobalSolver(*d));
    // Solved again on the same object: lists that were appended to instead of rebuilt, or a line
    // left from the first run, would show here as a difference.
    EXPECT_EQ(Snapshot(s), first);
    // One refresh for each successful solve, so two by now.
    EXPECT_EQ(shows, 2);
    // And a fresh object solving once ends in the same state.
    Analysis t;
    ASSERT_TRUE(t.GlobalSolver(*d));
    EXPECT_EQ(Snapshot(t), first);
}

TEST_F(DriverTest, ARoutineThatLoggedALineHasNotSolved) {
    // Restrictions no portfolio meets: the feasibility box, then the maximum
    // return routine logs its failed solve but answers yes.
    auto d = Valid();
    d->parameters.problem_type = kProblemMaxReturn;
    // Index 0 is the template, so the first real row is replaced. Its coefficients are 0 and its
    // minimum 0.2: no weights can reach it, yet the problem load keeps such a row, as
    // ProblemLoadFollowsTheSelectedFunds shows.
    d->restriction_list()[1] = LinearRestriction{"impossible", 0.2, 1, {0, 0}};
    Analysis s;
    EXPECT_FALSE(s.GlobalSolver(*d));
    EXPECT_GE(s.problem.solution.error_count, 1);
    EXPECT_EQ(host_.LastStatus(), "No Solved!");
    // Looks through the whole history, not just the last status, so that a success shown for a
    // moment before the failure is caught too.
    for (const auto& st : host_.statuses) EXPECT_NE(st, "Solved!");
    EXPECT_EQ(s.problem.solution.info, "");  // the outcome text agrees
    EXPECT_EQ(s.problem.restriction_row_count, 1);  // the kept collective row only, after the trim
}

// A host whose pending events run a callback (what a window would do).
class EventHost : public RecordingHost {
public:
    std::function<void()> onEvents;
    void DoEvents() override {
        // The base call keeps counting events; without it the tests that read events would see
        // none.
        RecordingHost::DoEvents();
        // Calling an empty std::function throws, so a host without a callback has to skip it.
        if (onEvents) onEvents();
    }
};

TEST_F(DriverTest, ASolveStartedDuringASolveIsRefused) {
    EventHost h;  // replaces the fixture's host while it lives
    auto d = Valid();
    Analysis s;
    int refused = 0, running = 0;
    h.onEvents = [&] {
        if (s.Solving()) ++running;
        // Taken inside the pause, when the object is half filled: the refused call must leave even
        // this state alone. It must also return before it runs any events, or this callback would
        // call itself without end.
        const State before = Snapshot(s);
        if (!s.GlobalSolver(*d)) ++refused;
        EXPECT_EQ(Snapshot(s), before);  // changes nothing
    };
    EXPECT_TRUE(s.GlobalSolver(*d));
    EXPECT_FALSE(s.Solving());
    EXPECT_EQ(running, 2);  // once per fund
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(h.LastStatus(), "Solved!");
}

TEST_F(DriverTest, ReleaseAskedDuringASolveWaitsForItsEnd) {
    EventHost h;
    auto d = Valid();
    Analysis s;
    int shows = 0, releases = 0;
    s.onShow = [&](Analysis&) { ++shows; };
    s.onRelease = [&] { ++releases; };
    // Runs at both pauses of the price load, one for each fund, so Kill is asked twice during the
    // solve.
    h.onEvents = [&] {
        s.Kill();
        EXPECT_FALSE(s.series.empty());  // the solve still has its data
    };
    s.GlobalSolver(*d);
    EXPECT_TRUE(s.series.empty());
    EXPECT_TRUE(s.problem.statistics.covariance.empty());
    // The solve runs to its end, but its data go right after, so no result list is shown; the two
    // requests together make one release.
    EXPECT_EQ(shows, 0);
    EXPECT_EQ(releases, 1);
}

// The user stops a frontier solve at a pause of the price load or of the
// frontier: the object is as the solve before left it, the status says so,
// no box, no result list refresh or release; the next solve runs whole.
TEST_F(DriverTest, AStoppedSolveKeepsTheResultsBefore) {
    struct CancelHost : RecordingHost {
        int cancelAt = 0;
        // Says yes from pause number cancelAt on, counted by events, and keeps saying it. With 0
        // the solve is not stopped.
        bool CancelRequested() override { return cancelAt > 0 && events >= cancelAt; }
    } h;
    auto d = Valid();
    d->parameters.problem_type = kProblemMinRisk;
    Analysis s;
    int shows = 0, releases = 0;
    s.onShow = [&](Analysis&) { ++shows; };
    s.onRelease = [&] { ++releases; };
    ASSERT_TRUE(s.GlobalSolver(*d));
    const State before = Snapshot(s);
    d->parameters.problem_type = kProblemFrontier;
    d->parameters.point_count = 10;
    // The two funds use up pauses 1 and 2, so the frontier points begin at 3 and pause 5 is the
    // third of them.
    for (int at : {1, 2, 5}) {  // after the first fund, after the last, at the third frontier point
        SCOPED_TRACE(at);
        h.events = 0;
        h.cancelAt = at;
        shows = 0;
        EXPECT_FALSE(s.GlobalSolver(*d));
        // The solve ends at the very pause where the stop was seen; one more pause would make this
        // at + 1.
        EXPECT_EQ(h.events, at);
        EXPECT_TRUE(s.Cancelled());
        EXPECT_FALSE(s.Solving());
        EXPECT_EQ(Snapshot(s), before);
        // The number of the minimum risk solve made before, not of the frontier in d: the
        // parameters are restored along with the results.
        EXPECT_EQ(s.problem.parameters.problem_type, 3);
        EXPECT_EQ(h.LastStatus(), "cancelled");
        EXPECT_TRUE(h.messages.empty());
        EXPECT_EQ(shows, 0);
        EXPECT_EQ(releases, 0);
    }
    h.cancelAt = 0;
    EXPECT_TRUE(s.GlobalSolver(*d));
    EXPECT_FALSE(s.Cancelled());
    // Asking for 10 points leaves 11 entries in the list.
    EXPECT_EQ(s.problem.solution.frontier_points.size(), 11u);
    EXPECT_EQ(h.LastStatus(), "Solved!");
    EXPECT_EQ(shows, 1);
}

// Another session holds the price table locked while a bound document
// solves: the solve ends at the query deadline, the deadline's own line
// after the check's, or soon after the user stops it; once the lock goes the
// same document solves.
TEST_F(DriverTest, ASolveOnALockedPriceTableEndsAtTheDeadlineOrTheStop) {
    struct CancelHost : RecordingHost {
        int cancelAt = 0;
        bool CancelRequested() override { return cancelAt > 0 && events >= cancelAt; }
    } h;
    // A server database instead of small_, because the test needs a second session that can hold a
    // table lock while this one waits.
    FundSources sources(SmallFundData(), "bloquejada");
    std::optional<std::pair<SourceType, std::string>> binding;
    ASSERT_NO_THROW(binding = sources.Binding(SourceKind::PgOdbc));
    auto d = BoundDefinition(binding->first, binding->second, 1, {10, 11});
    ASSERT_EQ(d->source_type, SourceType::Odbc);
    d->parameters.last_date = Ymd(2024, 1, 12);
    d->parameters.return_count = 5;
    // 1000 ms, which the expected line below reports as "1 seconds". The setting is global, not
    // part of the definition, so it has to be put back for the other tests.
    db::SetQueryTimeout(std::chrono::milliseconds(1000));
    // A destructor, since a failing ASSERT returns from the test at once and would skip a plain
    // call at its end.
    struct Restore {
        ~Restore() { db::SetQueryTimeout(db::kDefaultQueryTimeout); }
    } restore;
    struct Case {
        const char* name;
        int cancelAt;
        std::vector<std::string> lines;
        const char* status;
    };
    // With cancelAt 0 nobody stops the solve and the deadline ends it with two lines; with 3 it
    // ends at the third run of events, leaving no line and the status "cancelled".
    const Case cases[] = {
        {"deadline",
         0,
         {"error acces a DB",
          "error: The database did not answer within 1 seconds, the time a query may take: the query was stopped. "
          "3234"},
         "Incorrect data. No Solved!"},
        {"stop", 3, {}, "cancelled"},
    };
    {
        // Lives for this block alone: its end lets the table go before the last solve. The
        // document was bound before the lock, so what waits is the solve's own reading of prices
        // and not the binding.
        std::unique_ptr<PgServer::TableLock> lock;
        ASSERT_NO_THROW(lock = PgServer::Shared().LockTable("bloquejada", "historic_fons"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            h.events = 0;
            h.cancelAt = c.cancelAt;
            Analysis s;
            EXPECT_FALSE(s.GlobalSolver(*d));
            EXPECT_EQ(Errors(s), c.lines);
            EXPECT_EQ(h.LastStatus(), c.status);
            EXPECT_EQ(s.Cancelled(), c.cancelAt > 0);
            // The events run while the query waits are also what brings the count to cancelAt in
            // the "stop" case.
            EXPECT_GT(h.events, 0) << "window events run while the solve waits";
        }
    }
    h.cancelAt = 0;
    Analysis s;
    EXPECT_TRUE(s.GlobalSolver(*d));
    EXPECT_EQ(h.LastStatus(), "Solved!");
}

TEST_F(DriverTest, RunTimeErrorsEndInTheUnexpectedErrorBox) {
    // Each number comes from the one table, wherever the error is raised; the
    // solve then reads as failed everywhere, not as a solution.
    const double inf = std::numeric_limits<double>::infinity();
    // These values get past CheckInput and fail later, in the arithmetic: smoothing 1 does not
    // look at lambda, an infinite lambda lies outside -1 ... 1 as smoothing 0 asks, and the lag is
    // not checked there.
    struct Case {
        const char* name;
        std::function<void(Definition&)> change;
        const char* description;
        long number;
    } cases[] = {
        {"linear weights of an infinite coefficient", [&](Definition& d) { d.parameters.lambda = inf; }, "Overflow", 6},
        {"exponential weights summing to 0",
         [&](Definition& d) {
             d.parameters.smoothing = 0;
             d.parameters.lambda = inf;
         },
         "Division by zero", 11},
        {"annual figures of a lag of 0", [](Definition& d) { d.parameters.lag = 0; }, "Division by zero", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's host serves all the cases, so the box of the case before must go or the
        // count of 1 below would fail.
        host_.messages.clear();
        auto d = Valid();
        c.change(*d);
        Analysis s;
        int shows = 0;
        s.onShow = [&shows](Analysis&) { ++shows; };
        EXPECT_FALSE(s.GlobalSolver(*d));
        ASSERT_EQ(host_.messages.size(), 1u);
        const auto& m = host_.messages[0];
        EXPECT_EQ(m.caption, "Error greu en Solver");
        EXPECT_EQ(m.icon, Icon::Critical);
        EXPECT_EQ(m.buttons, Buttons::OK);
        // The box and the logged line carry the same description and number; the box sets them on
        // lines of their own, the error list joins them with dashes.
        EXPECT_EQ(m.text, std::string("Posa't en contacte amb el desenvolupador! \r\n\r\nDescripció: ") +
                              c.description + "\r\nNumErr: " + std::to_string(c.number));
        EXPECT_EQ(Errors(s), std::vector<std::string>{std::string("Error greu en Solver - Descripció: ") +
                                                      c.description + " - NumErr: " + std::to_string(c.number)});
        EXPECT_EQ(host_.LastStatus(), "No Solved!");
        EXPECT_EQ(s.problem.solution.info, "");
        EXPECT_EQ(shows, 0);
        // Holds for an empty list as well: what matters is that no infinite or undefined figure is
        // left to be shown as a result.
        for (double r : s.problem.statistics.expected_returns) EXPECT_TRUE(std::isfinite(r));
        // The solving mark is cleared on the error path too; left set, it would make the object
        // refuse its next solve.
        EXPECT_FALSE(s.Solving());
    }
}

// A release listener that fails (the result list window that cannot close)
// is written to standard error, and the object's lists go all the same:
// released by Kill, or by the object's end, where nothing may be thrown.
TEST_F(DriverTest, AFailingReleaseListenerIsWrittenOut) {
    auto d = Valid();
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "killed");
        auto s = std::make_unique<Analysis>();
        ASSERT_TRUE(s->GlobalSolver(*d));
        ASSERT_FALSE(s->series.empty());
        s->onRelease = [] { throw std::runtime_error("la finestra de llistats no es tanca"); };
        // Capture starts after the solve, so the text holds only what the release writes. It must
        // be ended before the checks, whose own output should not be swallowed.
        testing::internal::CaptureStderr();
        if (destroyed)
            s.reset();
        else
            s->Kill();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("la finestra de llistats no es tanca"), std::string::npos) << said;
        // After reset() there is no object left to look at, so the lists are checked for the
        // killed one alone.
        if (s) {
            EXPECT_TRUE(s->series.empty());
            EXPECT_TRUE(s->problem.statistics.covariance.empty());
        }
    }
}

}  // namespace
}  // namespace merivo::test
