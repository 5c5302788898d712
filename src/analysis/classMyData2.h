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
    std::vector<Date> dates;    // 1 ... np
    std::vector<double> preus;  // -1 = no price yet
    std::vector<bool> itpl;
    int16_t nret = 0;
    std::vector<double> ret;    // 1 ... nret
    Date dini, dfin;
    double pini = -1, pfin = -1;
};

class classMyData2 : public Problem {
public:
    classMyData2();
    ~classMyData2() override;

    // Members beyond the optimiser's (Problem holds info, nerrors, lag, rvalue,
    // tproblem, nfons, factor, risc, rend, nrests, npunts, tint).
    double lambda = 0;
    int32_t suavitzat = 0;
    int16_t nreturns = 0;
    Date ldata;
    std::string gestora;

    std::vector<Serie> series;   // 1 ... nfons
    std::string nomdoc = "Void"; // the document-name copy

    void Reset();
    bool GlobalSolver(const classMyData1& CurrData);
    bool Solving() const { return solving_; }
    void Kill();

    // Stages.
    bool PrepareAnalysis(const classMyData1& CurrData);
    void CheckInput(const classMyData1& CurrData);
    void LoadProblem(const classMyData1& CurrData);
    void LoadPrices(const classMyData1& CurrData);
    void CheckDailyVariation();
    void ComputeReturns();
    void ComputeExpectedReturns();
    void ComputeCovariance();
    void ScaleCovariance();
    bool SolveProblemType();
    void TrimRestrictions();

    Serie get_series(int i) const;
    void set_series(int i, const Serie& s);

    // Called after every solve (refreshes an open result list window).
    std::function<void(classMyData2&)> onShow;

private:
    bool solving_ = false;
};

}  // namespace merivo
