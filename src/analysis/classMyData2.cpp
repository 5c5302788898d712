// The analysis object: reset, release, the solve driver and its gates, the
// problem load (parameter copies, series skeletons, bounds and rows).
#include "analysis/classMyData2.h"

#include <cmath>
#include <iostream>
#include <limits>

#include "core/host.h"
#include "core/runerror.h"
#include "model/classMyData1.h"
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

// A whole number of the 16-bit range from a rounded double (half to even).
int16_t RoundToInt16(double v) {
    double r = std::nearbyint(v);
    if (!(r >= std::numeric_limits<int16_t>::min() && r <= std::numeric_limits<int16_t>::max())) throw Overflow();
    return static_cast<int16_t>(r);
}
}  // namespace

classMyData2::classMyData2() { Reset(); }

classMyData2::~classMyData2() { Release(); }

void classMyData2::ClearLists() {
    errors.clear();
    series.clear();
    rendesp.clear();
    covar.clear();
    pessos.clear();
    pmin.clear();
    pmax.clear();
    rests.clear();
    punts.clear();
}

void classMyData2::Reset() {
    SetOutcome(SolveOutcome::None);
    nerrors = -1;
    set_parametres(Parametres{});
    gestora.clear();
    nfons = 0;
    factor = 1;
    risc = 0;
    rend = 0;
    nrests = 0;
    nR2 = 0;
    infeasibility.clear();
    nomdoc = "Void";
    ClearLists();
    ResetSolverState();
}

void classMyData2::Release() {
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

void classMyData2::Kill() {
    if (solving_) {
        killPending_ = true;
        return;
    }
    Release();
}

bool classMyData2::GlobalSolver(const classMyData1& CurrData) {
    if (solving_) return false;
    bool result = false;
    cancelled_ = false;
    {
        SolvingGuard guard(solving_);
        killPending_ = false;
        // What a stopped solve puts back, moved aside (the reset would drop
        // it anyway). The hooks and the solver stay with this object: the
        // release of what is put aside must not close its result list.
        classMyData2 before(std::move(*this));
        onShow = std::move(before.onShow);
        onRelease = std::move(before.onRelease);
        solver = std::move(before.solver);
        before.onShow = nullptr;
        before.onRelease = nullptr;
        try {
            Reset();
            PrepareAnalysis(CurrData);
            if (nerrors < 1) {
                SolveProblemType();
                TrimRestrictions();
                if (nerrors < 1) result = true;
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

bool classMyData2::PrepareAnalysis(const classMyData1& CurrData) {
    auto stopped = [this] {
        if (nerrors < 1) return false;
        host().SetStatus(kIncorrectData);
        return true;
    };
    CheckInput(CurrData);
    if (stopped()) return false;
    LoadProblem(CurrData);
    // A load that logged a line left the rows half-built: checking them would
    // only add a false box.
    if (nerrors < 1) CheckRestrictions();
    if (stopped()) return false;
    LoadPrices(CurrData);
    if (stopped()) return false;
    CheckDailyVariation();
    ComputeReturns();
    ComputeExpectedReturns();
    ComputeCovariance();
    ScaleCovariance();
    if (stopped()) return false;
    return true;
}

void classMyData2::LoadProblem(const classMyData1& CurrData) {
    try {
        nomdoc = CurrData.nomdoc;
        set_parametres(CurrData.parametres());
        gestora = CurrData.gest(CurrData.gest_sel()).nom;
        nfons = CurrData.conta_fons();

        const int16_t np = RoundToInt16(static_cast<double>(nreturns) + lag);
        // A series needs at least one price day and one return slot.
        if (np < 1 || nreturns < 1) throw SubscriptOutOfRange();
        const size_t n = static_cast<size_t>(nfons);
        series.assign(n, Serie{});
        std::vector<int16_t> k(n);
        for (int i = 1; i <= nfons; ++i) {
            k[i - 1] = CurrData.busca_fons(static_cast<int16_t>(i));
            Entrada f = CurrData.fons(k[i - 1]);
            Serie& S = series[i - 1];
            S.nom = f.nom;
            S.id = f.id;
            S.np = np;
            S.dates.assign(static_cast<size_t>(np), Date(0));
            S.preus.assign(static_cast<size_t>(np), -1.0);
            S.itpl.assign(static_cast<size_t>(np), true);
            S.nret = nreturns;
            S.ret.assign(static_cast<size_t>(nreturns), 0.0);
            S.dini = S.dfin = Date(0);
            S.pini = S.pfin = -1;
        }

        SetOutcome(SolveOutcome::None);
        factor = 1;
        risc = rend = 0;
        rendesp.assign(n, 0.0);
        pessos.assign(n, 0.0);
        covar.assign(n * n, 0.0);

        // Weight bounds follow the selected funds, not the list positions.
        pmin.assign(n, 0.0);
        pmax.assign(n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            Interval r = CurrData.R1(k[i]);
            pmin[i] = r.min;
            pmax[i] = r.max;
        }

        // Collective restrictions projected on the selected funds; a row that
        // every portfolio satisfies is dropped.
        rests.clear();
        rests.reserve(static_cast<size_t>(CurrData.numR2()) + 1);
        for (int r = 1; r <= CurrData.numR2(); ++r) {
            Restriccio src = CurrData.R2(r);
            Restriccio row;
            row.nom = src.nom;
            row.min = src.min;
            row.max = src.max;
            row.coef.resize(n);
            for (size_t i = 0; i < n; ++i) row.coef[i] = src.coef.at(static_cast<size_t>(k[i] - 1));
            if (IsVoidRestriction(row)) continue;
            rests.push_back(std::move(row));
        }
        // The budget row must still fit the 16-bit row count.
        if (rests.size() >= 32767) throw Overflow();
        nR2 = static_cast<int16_t>(rests.size());
        rests.push_back(BudgetRow(nfons));
        nrests = static_cast<int16_t>(nR2 + 1);

        punts.clear();
        nerrors = 0;
    } catch (...) {
        ErrorInfo e = DescribeCurrentException();
        add_error("init error: " + e.description + std::to_string(e.number));
    }
}

std::string classMyData2::FundName(int i) const {
    if (i >= 1 && static_cast<size_t>(i) <= series.size()) return series[static_cast<size_t>(i - 1)].nom;
    return Problem::FundName(i);
}

bool classMyData2::SolveProblemType() {
    host().SetStatus("Resolent el problema...");
    SetOutcome(SolveOutcome::Optimal);
    const int16_t before = nerrors < 0 ? 0 : nerrors;
    const ProblemTypeRow* type = FindProblemType(tproblem);
    const bool ok = type && (this->*type->routine)();
    // A routine that answers yes after logging a line has not solved the
    // problem the user sees (the result page lists the lines).
    if (!ok || nerrors > before) {
        // Nor may its outcome text say it found one.
        SetOutcome(SolveOutcome::None);
        host().SetStatus("No Solved!");
        return false;
    }
    host().SetStatus("Solved!");
    return true;
}

void classMyData2::TrimRestrictions() {
    nrests = nR2;
    if (nrests < 1) {
        rests.clear();
        nrests = 0;
    } else if (rests.size() > static_cast<size_t>(nrests)) {
        rests.resize(static_cast<size_t>(nrests));
    }
}

Serie classMyData2::get_series(int i) const {
    if (i < 1 || i > nfons || static_cast<size_t>(i) > series.size()) return Serie{};
    return series[static_cast<size_t>(i - 1)];
}

void classMyData2::set_series(int i, const Serie& s) {
    if (i < 1 || i > nfons || static_cast<size_t>(i) > series.size()) return;
    series[static_cast<size_t>(i - 1)] = s;
}

}  // namespace merivo
