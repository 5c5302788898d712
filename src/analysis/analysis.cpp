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
    problem.solution.errors.clear();
    problem.solution.warnings.clear();
    series.clear();
    problem.fund_names.clear();
    problem.statistics.expected_returns.clear();
    problem.statistics.covariance.clear();
    problem.statistics.observation_count = 0;
    problem.solution.weights.clear();
    problem.min_weights.clear();
    problem.max_weights.clear();
    problem.restriction_rows.clear();
    problem.solution.frontier_points.clear();
}

void Analysis::Reset() {
    problem.SetOutcome(SolveOutcome::None);
    problem.solution.error_count = -1;
    problem.parameters = AnalysisParameters{};
    manager.clear();
    problem.fund_count = 0;
    problem.statistics.factor = 1;
    problem.solution.annual_risk = 0;
    problem.solution.annual_return = 0;
    problem.restriction_row_count = 0;
    problem.user_restriction_count = 0;
    problem.infeasibility.clear();
    document_name = "Void";
    problem.statistics.shrinkage = 0;
    problem.statistics.condition = 0;
    ClearLists();
    problem.ResetSolverState();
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
        problem.solver = std::move(before.problem.solver);
        before.onShow = nullptr;
        before.onRelease = nullptr;
        try {
            Reset();
            PrepareAnalysis(definition);
            if (problem.solution.error_count < 1) {
                SolveProblemType();
                TrimRestrictions();
                if (problem.solution.error_count < 1) result = true;
            }
            // A stage that caught the stop as a failure of its own has not
            // ended the solve: it ends here.
            if (host().CancelRequested()) throw SolveCancelled();
            if (onShow && !killPending_) onShow(*this);
        } catch (const SolveCancelled&) {
            auto show = std::move(onShow);
            auto release = std::move(onRelease);
            auto calls = std::move(problem.solver);
            const bool kill = killPending_;
            *this = std::move(before);
            onShow = std::move(show);
            onRelease = std::move(release);
            problem.solver = std::move(calls);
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
            problem.SetOutcome(SolveOutcome::None);
            problem.add_error("Error greu en Solver - Descripció: " + e.description +
                              " - NumErr: " + std::to_string(e.number));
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
        if (problem.solution.error_count < 1) return false;
        host().SetStatus(kIncorrectData);
        return true;
    };
    CheckInput(definition);
    if (stopped()) return false;
    LoadProblem(definition);
    // A load that logged a line left the rows half-built: checking them would
    // only add a false box.
    if (problem.solution.error_count < 1) problem.CheckRestrictions();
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
        problem.parameters = definition.parameters;
        manager = definition.manager(definition.selected_manager()).name;
        problem.fund_count = definition.selected_fund_count();

        const int price_count =
            RoundToInt16(static_cast<double>(problem.parameters.return_count) + problem.parameters.lag);
        // A series needs at least one price day and one return slot.
        if (price_count < 1 || problem.parameters.return_count < 1) throw SubscriptOutOfRange();
        const size_t n = static_cast<size_t>(problem.fund_count);
        series.assign(n, PriceSeries{});
        problem.fund_names.assign(n, std::string());
        std::vector<int> k(n);
        for (int i = 1; i <= problem.fund_count; ++i) {
            k[i - 1] = definition.selected_fund(static_cast<int>(i));
            ListEntry f = definition.fund(k[i - 1]);
            PriceSeries& S = series[i - 1];
            S.name = f.name;
            problem.fund_names[i - 1] = f.name;
            S.id = f.id;
            S.price_count = price_count;
            S.dates.assign(static_cast<size_t>(price_count), Date(0));
            S.prices.assign(static_cast<size_t>(price_count), -1.0);
            S.interpolated.assign(static_cast<size_t>(price_count), true);
            S.return_count = problem.parameters.return_count;
            S.returns.assign(static_cast<size_t>(problem.parameters.return_count), 0.0);
            S.start_date = S.end_date = Date(0);
            S.start_price = S.end_price = -1;
        }

        problem.SetOutcome(SolveOutcome::None);
        problem.statistics.factor = 1;
        problem.statistics.observation_count = static_cast<size_t>(problem.parameters.return_count);
        problem.solution.annual_risk = problem.solution.annual_return = 0;
        problem.statistics.expected_returns.assign(n, 0.0);
        problem.solution.weights.assign(n, 0.0);
        problem.statistics.covariance.assign(n * n, 0.0);

        // Weight bounds follow the selected funds, not the list positions.
        problem.min_weights.assign(n, 0.0);
        problem.max_weights.assign(n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            Interval r = definition.fund_bounds(k[i]);
            problem.min_weights[i] = r.min;
            problem.max_weights[i] = r.max;
        }

        // Collective restrictions projected on the selected funds; a row that
        // every portfolio satisfies is dropped.
        problem.restriction_rows.clear();
        problem.restriction_rows.reserve(static_cast<size_t>(definition.restriction_count()) + 1);
        for (int r = 1; r <= definition.restriction_count(); ++r) {
            LinearRestriction src = definition.restriction(r);
            LinearRestriction row;
            row.name = src.name;
            row.min = src.min;
            row.max = src.max;
            row.coef.resize(n);
            for (size_t i = 0; i < n; ++i) row.coef[i] = src.coef.at(static_cast<size_t>(k[i] - 1));
            if (PortfolioProblem::IsVoidRestriction(row)) continue;
            problem.restriction_rows.push_back(std::move(row));
        }
        // The budget row must still fit the 16-bit row count.
        if (problem.restriction_rows.size() >= 32767) throw Overflow();
        problem.user_restriction_count = static_cast<int>(problem.restriction_rows.size());
        problem.restriction_rows.push_back(PortfolioProblem::BudgetRow(problem.fund_count));
        problem.restriction_row_count = static_cast<int>(problem.user_restriction_count + 1);

        problem.solution.frontier_points.clear();
        problem.solution.error_count = 0;
    } catch (...) {
        ErrorInfo e = DescribeCurrentException();
        problem.add_error("init error: " + e.description + std::to_string(e.number));
    }
}

bool Analysis::SolveProblemType() {
    host().SetStatus("Resolent el problema...");
    host().SetProgress("Optimització", 0, 0);
    problem.SetOutcome(SolveOutcome::Optimal);
    const int before = problem.solution.error_count < 0 ? 0 : problem.solution.error_count;
    const ProblemTypeRow* type = FindProblemType(problem.parameters.problem_type);
    const bool ok = type && (problem.*type->routine)();
    // A routine that answers yes after logging a line has not solved the
    // problem the user sees (the result page lists the lines).
    if (!ok || problem.solution.error_count > before) {
        // Nor may its outcome text say it found one.
        problem.SetOutcome(SolveOutcome::None);
        host().SetStatus("No Solved!");
        return false;
    }
    // A doubtful covariance is said where the user looks first.
    host().SetStatus(problem.solution.warnings.empty() ? std::string("Solved!")
                                                       : "Solved! " + problem.solution.warnings.front());
    return true;
}

void Analysis::TrimRestrictions() {
    problem.restriction_row_count = problem.user_restriction_count;
    if (problem.restriction_row_count < 1) {
        problem.restriction_rows.clear();
        problem.restriction_row_count = 0;
    } else if (problem.restriction_rows.size() > static_cast<size_t>(problem.restriction_row_count)) {
        problem.restriction_rows.resize(static_cast<size_t>(problem.restriction_row_count));
    }
}

PriceSeries Analysis::get_series(size_t i) const {
    if (!HasFund(i)) return PriceSeries{};
    return series[i];
}

void Analysis::set_series(size_t i, const PriceSeries& s) {
    if (!HasFund(i)) return;
    series[i] = s;
    if (i < problem.fund_names.size()) problem.fund_names[i] = s.name;
}

bool Analysis::HasFund(size_t i) const {
    return problem.fund_count > 0 && i < static_cast<size_t>(problem.fund_count) && i < series.size();
}

}  // namespace merivo
