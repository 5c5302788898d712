// The analysis object: reset, release, the solve driver and its gates, the
// problem load (parameter copies, series skeletons, bounds and rows).
#include "analysis/analysis.h"

#include <cmath>
#include <iostream>
#include <limits>

#include "core/host.h"
#include "core/runerror.h"
#include "model/definition.h"
#include "optimiser/problem_types.h"

namespace merivo {

namespace {
constexpr const char* kIncorrectData = "Incorrect data. No Solved!";
constexpr const char* kCancelled = "cancelled";

// Clears the solving flag on every way out of GlobalSolver.
struct SolvingGuard {
    bool& flag;
    explicit SolvingGuard(bool& f) : flag(f) { flag = true; }
    ~SolvingGuard() { flag = false; }
};

// A whole number of the 16-bit range from a rounded double (half to even):
// the range a document stores the counts in.
int RoundToInt16(double v) {
    double r = std::nearbyint(v);
    if (!(r >= -32768 && r <= 32767)) throw Overflow();
    return static_cast<int>(r);
}
}  // namespace

Analysis::Analysis() { Reset(); }

Analysis::~Analysis() { Release(); }

void Analysis::ClearLists() {
    solution.errors.clear();
    warnings.clear();
    series.clear();
    statistics.expected_returns.clear();
    statistics.covariance.clear();
    statistics.observation_count = 0;
    solution.weights.clear();
    min_weights.clear();
    max_weights.clear();
    restriction_rows.clear();
    solution.frontier_points.clear();
}

void Analysis::Reset() {
    SetOutcome(SolveOutcome::None);
    solution.error_count = -1;
    parameters = AnalysisParameters{};
    manager.clear();
    fund_count = 0;
    statistics.factor = 1;
    solution.annual_risk = 0;
    solution.annual_return = 0;
    restriction_row_count = 0;
    user_restriction_count = 0;
    infeasibility.clear();
    document_name = "Void";
    shrinkage = 0;
    condition = 0;
    ClearLists();
    ResetSolverState();
}

void Analysis::Release() {
    // Called by the destructor too, so nothing may leave here; and the object
    // is on its way out (closed, rebuilt), so an error list would go with it.
    // A listener that fails is written to standard error, and the lists go
    // all the same.
    try {
        if (onRelease) onRelease();
    } catch (...) {
        const ErrorInfo e = DescribeCurrentException();
        std::cerr << "Tarquel: the result lists of an analysis could not be released: " << e.description << " (error "
                  << e.number << ")" << std::endl;
    }
    ClearLists();
}

void Analysis::Kill() {
    if (solving_) {
        killPending_ = true;
        return;
    }
    Release();
}

bool Analysis::GlobalSolver(const Definition& definition) {
    if (solving_) return false;
    bool result = false;
    cancelled_ = false;
    {
        SolvingGuard guard(solving_);
        killPending_ = false;
        // What a stopped solve puts back, moved aside (the reset would drop
        // it anyway). The hooks and the solver stay with this object: the
        // release of what is put aside must not close its result list.
        Analysis before(std::move(*this));
        onShow = std::move(before.onShow);
        onRelease = std::move(before.onRelease);
        solver = std::move(before.solver);
        before.onShow = nullptr;
        before.onRelease = nullptr;
        try {
            Reset();
            PrepareAnalysis(definition);
            if (solution.error_count < 1) {
                SolveProblemType();
                TrimRestrictions();
                if (solution.error_count < 1) result = true;
            }
            // A stage that caught the stop as a failure of its own has not
            // ended the solve: it ends here.
            if (host().CancelRequested()) throw SolveCancelled();
            if (onShow && !killPending_) onShow(*this);
        } catch (const SolveCancelled&) {
            auto show = std::move(onShow);
            auto release = std::move(onRelease);
            auto calls = std::move(solver);
            const bool kill = killPending_;
            *this = std::move(before);
            onShow = std::move(show);
            onRelease = std::move(release);
            solver = std::move(calls);
            killPending_ = kill;
            before.onShow = nullptr;
            before.onRelease = nullptr;
            cancelled_ = true;
            host().SetStatus(kCancelled);
            result = false;
        } catch (...) {
            ErrorInfo e = DescribeCurrentException();
            host().Message("Posa't en contacte amb el desenvolupador! \r\n\r\nDescripció: " + e.description +
                               "\r\nNumErr: " + std::to_string(e.number),
                           "Error greu en Solver", Icon::Critical, Buttons::OK);
            // The solve ended half-way: whatever it left must not read as a
            // solution (the report, the result page and the tools go by the
            // error list and the status).
            SetOutcome(SolveOutcome::None);
            add_error("Error greu en Solver - Descripció: " + e.description + " - NumErr: " + std::to_string(e.number));
            host().SetStatus("No Solved!");
            result = false;
        }
    }
    if (killPending_) {
        killPending_ = false;
        Release();
    }
    return result;
}

bool Analysis::PrepareAnalysis(const Definition& definition) {
    auto stopped = [this] {
        if (solution.error_count < 1) return false;
        host().SetStatus(kIncorrectData);
        return true;
    };
    CheckInput(definition);
    if (stopped()) return false;
    LoadProblem(definition);
    // A load that logged a line left the rows half-built: checking them would
    // only add a false box.
    if (solution.error_count < 1) CheckRestrictions();
    if (stopped()) return false;
    LoadPrices(definition);
    if (stopped()) return false;
    CheckDailyVariation();
    ComputeReturns();
    ComputeExpectedReturns();
    host().SetProgress("Covariàncies", 0, 0);
    ComputeCovariance();
    CheckCovariance();
    ScaleCovariance();
    if (stopped()) return false;
    return true;
}

void Analysis::LoadProblem(const Definition& definition) {
    try {
        document_name = definition.document_name;
        parameters = definition.parameters;
        manager = definition.manager(definition.selected_manager()).name;
        fund_count = definition.selected_fund_count();

        const int price_count = RoundToInt16(static_cast<double>(parameters.return_count) + parameters.lag);
        // A series needs at least one price day and one return slot.
        if (price_count < 1 || parameters.return_count < 1) throw SubscriptOutOfRange();
        const size_t n = static_cast<size_t>(fund_count);
        series.assign(n, PriceSeries{});
        std::vector<int> k(n);
        for (int i = 1; i <= fund_count; ++i) {
            k[i - 1] = definition.selected_fund(static_cast<int>(i));
            ListEntry f = definition.fund(k[i - 1]);
            PriceSeries& S = series[i - 1];
            S.name = f.name;
            S.id = f.id;
            S.price_count = price_count;
            S.dates.assign(static_cast<size_t>(price_count), Date(0));
            S.prices.assign(static_cast<size_t>(price_count), -1.0);
            S.interpolated.assign(static_cast<size_t>(price_count), true);
            S.return_count = parameters.return_count;
            S.returns.assign(static_cast<size_t>(parameters.return_count), 0.0);
            S.start_date = S.end_date = Date(0);
            S.start_price = S.end_price = -1;
        }

        SetOutcome(SolveOutcome::None);
        statistics.factor = 1;
        statistics.observation_count = static_cast<size_t>(parameters.return_count);
        solution.annual_risk = solution.annual_return = 0;
        statistics.expected_returns.assign(n, 0.0);
        solution.weights.assign(n, 0.0);
        statistics.covariance.assign(n * n, 0.0);

        // Weight bounds follow the selected funds, not the list positions.
        min_weights.assign(n, 0.0);
        max_weights.assign(n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            Interval r = definition.fund_bounds(k[i]);
            min_weights[i] = r.min;
            max_weights[i] = r.max;
        }

        // Collective restrictions projected on the selected funds; a row that
        // every portfolio satisfies is dropped.
        restriction_rows.clear();
        restriction_rows.reserve(static_cast<size_t>(definition.restriction_count()) + 1);
        for (int r = 1; r <= definition.restriction_count(); ++r) {
            LinearRestriction src = definition.restriction(r);
            LinearRestriction row;
            row.name = src.name;
            row.min = src.min;
            row.max = src.max;
            row.coef.resize(n);
            for (size_t i = 0; i < n; ++i) row.coef[i] = src.coef.at(static_cast<size_t>(k[i] - 1));
            if (IsVoidRestriction(row)) continue;
            restriction_rows.push_back(std::move(row));
        }
        // The budget row must still fit the 16-bit row count.
        if (restriction_rows.size() >= 32767) throw Overflow();
        user_restriction_count = static_cast<int>(restriction_rows.size());
        restriction_rows.push_back(BudgetRow(fund_count));
        restriction_row_count = static_cast<int>(user_restriction_count + 1);

        solution.frontier_points.clear();
        solution.error_count = 0;
    } catch (...) {
        ErrorInfo e = DescribeCurrentException();
        add_error("init error: " + e.description + std::to_string(e.number));
    }
}

std::string Analysis::FundName(int i) const {
    if (i >= 1 && static_cast<size_t>(i) <= series.size()) return series[static_cast<size_t>(i - 1)].name;
    return PortfolioProblem::FundName(i);
}

bool Analysis::SolveProblemType() {
    host().SetStatus("Resolent el problema...");
    host().SetProgress("Optimització", 0, 0);
    SetOutcome(SolveOutcome::Optimal);
    const int before = solution.error_count < 0 ? 0 : solution.error_count;
    const ProblemTypeRow* type = FindProblemType(parameters.problem_type);
    const bool ok = type && (this->*type->routine)();
    // A routine that answers yes after logging a line has not solved the
    // problem the user sees (the result page lists the lines).
    if (!ok || solution.error_count > before) {
        // Nor may its outcome text say it found one.
        SetOutcome(SolveOutcome::None);
        host().SetStatus("No Solved!");
        return false;
    }
    // A doubtful covariance is said where the user looks first.
    host().SetStatus(warnings.empty() ? std::string("Solved!") : "Solved! " + warnings.front());
    return true;
}

void Analysis::TrimRestrictions() {
    restriction_row_count = user_restriction_count;
    if (restriction_row_count < 1) {
        restriction_rows.clear();
        restriction_row_count = 0;
    } else if (restriction_rows.size() > static_cast<size_t>(restriction_row_count)) {
        restriction_rows.resize(static_cast<size_t>(restriction_row_count));
    }
}

PriceSeries Analysis::get_series(int i) const {
    if (i < 1 || i > fund_count || static_cast<size_t>(i) > series.size()) return PriceSeries{};
    return series[static_cast<size_t>(i - 1)];
}

void Analysis::set_series(int i, const PriceSeries& s) {
    if (i < 1 || i > fund_count || static_cast<size_t>(i) > series.size()) return;
    series[static_cast<size_t>(i - 1)] = s;
}

}  // namespace merivo
