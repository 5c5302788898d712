#pragma once
// The analysis object of a document: the parameter copies, one price and
// return series per analysed fund, the statistics, the constraint rows, the
// results and the error list of the last solve.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date.h"
#include "optimiser/problem.h"

namespace merivo {

class classMyData1;

struct Serie {
    std::string nom;
    int32_t id = 0;
    int16_t np = 0;
    std::vector<Date> dates;  // 1 ... np
    std::vector<double> preus;  // -1 = no price yet
    std::vector<bool> itpl;
    int16_t nret = 0;
    std::vector<double> ret;  // 1 ... nret
    Date dini, dfin;
    double pini = -1, pfin = -1;
};

class classMyData2 : public Problem {
public:
    classMyData2();
    ~classMyData2() override;
    classMyData2(const classMyData2&) = default;
    classMyData2(classMyData2&&) = default;
    classMyData2& operator=(const classMyData2&) = default;
    classMyData2& operator=(classMyData2&&) = default;

    // Members beyond the optimiser's (Problem holds the Parametres, info,
    // nerrors, nfons, factor, risc, rend, nrests).
    std::string gestora;

    std::vector<Serie> series;  // 1 ... nfons
    std::string nomdoc = "Void";  // the document-name copy

    void Reset();
    // Refuses (answers false, changes nothing) while a solve of this object
    // runs: window events processed during a solve may ask for another one.
    bool GlobalSolver(const classMyData1& CurrData);
    bool Solving() const { return solving_; }
    // The last solve was stopped by the user (the host's cancel request) at
    // one of its pauses: the object holds the results of the solve before.
    bool Cancelled() const { return cancelled_; }
    // Releases everything. Asked during a solve, the release waits for the
    // solve's end (and no result list refresh follows).
    void Kill();

    // Stages (each reports through add_error; the flags are informative).
    bool PrepareAnalysis(const classMyData1& CurrData);
    bool CheckInput(const classMyData1& CurrData);
    void LoadProblem(const classMyData1& CurrData);
    bool LoadPrices(const classMyData1& CurrData);
    void StorePrice(Date date, double price, Serie& S);
    bool InterpolateSeries(int i);  // fund 1 ... nfons
    bool InterpolateDay(Serie& S, int16_t j);  // price day 1 ... np
    bool CheckDailyVariation();
    bool ComputeReturns();
    static double WeightedMean(const Serie& S, double lambda, int32_t suavitzat);
    bool ComputeExpectedReturns();
    double Covariance(const Serie& A, const Serie& B);
    bool ComputeCovariance();
    void ScaleCovariance();
    bool SolveProblemType();
    void TrimRestrictions();

    std::string FundName(int i) const override;

    Serie get_series(int i) const;  // a copy; an empty record out of range
    void set_series(int i, const Serie& s);

    // Called after every solve (refreshes an open result list window).
    std::function<void(classMyData2&)> onShow;
    // Called on release (closes the result list window); a failure is written to standard error.
    std::function<void()> onRelease;

private:
    void Release();
    void ClearLists();

    size_t storeHint_ = 0;  // StorePrice: the price day after the last one stored
    bool solving_ = false;
    bool killPending_ = false;
    bool cancelled_ = false;
};

}  // namespace merivo
