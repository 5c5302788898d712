#pragma once
// The analysis object of a document: the parameter copies, one price and
// return series per analysed fund, the statistics, the constraint rows, the
// results and the error list of the last solve.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/date.h"
#include "optimiser/portfolio_problem.h"

namespace merivo {

class Definition;

struct PriceSeries {
    std::string name;
    int32_t id = 0;
    int price_count = 0;
    std::vector<Date> dates;  // price_count days, ascending
    std::vector<double> prices;  // -1 = no price yet
    std::vector<bool> interpolated;
    int return_count = 0;
    std::vector<double> returns;  // return_count of them
    Date start_date, end_date;
    double start_price = -1, end_price = -1;
};

// The covariance's condition number beyond which the result warns.
inline constexpr double kConditionLimit = 1e10;
// Largest over smallest eigenvalue of the symmetric n x n matrix C
// (row-major); infinite when the smallest is not above the largest's
// rounding (n eps), 0 for no funds.
double CovarianceCondition(std::span<const double> C, size_t n);

class Analysis {
public:
    Analysis();
    ~Analysis();
    Analysis(const Analysis&) = default;
    Analysis(Analysis&&) = default;
    Analysis& operator=(const Analysis&) = default;
    Analysis& operator=(Analysis&&) = default;

    // What the optimiser reads and leaves: the parameters, the statistics,
    // the solution, the bounds and the rows.
    PortfolioProblem problem;
    // Copies of the definition's names.
    std::string manager;

    std::vector<PriceSeries> series;  // one per fund, in the problem's order
    std::string document_name = "Void";  // the document-name copy

    void Reset();
    // Refuses (answers false, changes nothing) while a solve of this object
    // runs: window events processed during a solve may ask for another one.
    bool GlobalSolver(const Definition& definition);
    bool Solving() const { return solving_; }
    // The last solve was stopped by the user (the host's cancel request) at
    // one of its pauses: the object holds the results of the solve before.
    bool Cancelled() const { return cancelled_; }
    // Releases everything. Asked during a solve, the release waits for the
    // solve's end (and no result list refresh follows).
    void Kill();

    // Stages (each reports through add_error; the flags are informative).
    bool PrepareAnalysis(const Definition& definition);
    bool CheckInput(const Definition& definition);
    void LoadProblem(const Definition& definition);
    bool LoadPrices(const Definition& definition);
    void StorePrice(Date date, double price, PriceSeries& S);
    bool InterpolateSeries(size_t i);  // fund 0 ... fund_count - 1
    bool InterpolateDay(PriceSeries& S, int j);  // price day 1 ... price_count
    bool CheckDailyVariation();
    bool ComputeReturns();
    static double WeightedMean(const PriceSeries& S, double lambda, int32_t smoothing);
    bool ComputeExpectedReturns();
    double Covariance(const PriceSeries& A, const PriceSeries& B);
    bool ComputeCovariance();
    void CheckCovariance();
    void ScaleCovariance();
    bool SolveProblemType();
    void TrimRestrictions();

    PriceSeries get_series(size_t i) const;  // fund i (0-based), a copy; an empty record out of range
    void set_series(size_t i, const PriceSeries& s);

    // Called after every solve (refreshes an open result list window).
    std::function<void(Analysis&)> onShow;
    // Called on release (closes the result list window); a failure is written to standard error.
    std::function<void()> onRelease;

private:
    void Release();
    void ClearLists();
    bool HasFund(size_t i) const;  // i among the funds and their series

    size_t storeHint_ = 0;  // StorePrice: the price day after the last one stored
    bool solving_ = false;
    bool killPending_ = false;
    bool cancelled_ = false;
};

}  // namespace merivo
