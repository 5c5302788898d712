#pragma once
// The problem definition of one document: its database binding, the manager
// and fund lists, the individual and collective restrictions and the analysis
// parameters. Lists are 1-based in meaning (entry 1 is element 0), except R2,
// which is 0-based with entry 0 the template.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/records.h"
#include "db/engine.h"

namespace merivo {

class classMyData1 {
public:
    classMyData1();               // binds at once: FillClass(1, "")
    struct NoBind {};
    explicit classMyData1(NoBind);  // an unbound, empty definition (file reader, tests)
    ~classMyData1();
    classMyData1(const classMyData1&) = delete;
    classMyData1& operator=(const classMyData1&) = delete;

    // Public members, in the documented order.
    std::string nomdoc;
    int32_t tdb = 0;
    std::unique_ptr<db::Workspace> WS;
    std::unique_ptr<db::Database> DB;
    std::string connectstring;
    int16_t ngest = 0;
    int16_t nfons = 0;
    int32_t tproblem = 0;
    Date ldata;
    int16_t nreturns = 0;
    double lag = 0;
    double lambda = 0;
    double rvalue = 0;
    int16_t npunts = 0;
    double tint = 0;
    int32_t suavitzat = 0;
    int16_t numR2 = 1;
    std::string LogTxt;

    // Database binding.
    void FillClass(int32_t tipo, const std::string& tira);
    void LoadDB(int32_t tipo, const std::string& tira);
    void load_gestora();
    void load_fons();

    // Lists.
    void load_R1();
    void load_R2();
    void add_R2(int16_t psv);
    void delete_R2(int16_t psv);
    int16_t conta_fons() const;
    int16_t busca_fons(int16_t n) const;
    int16_t gest_sel() const;

    // Indexed access; throws std::out_of_range outside the list.
    Entrada gest(int i) const;
    void set_gest(int i, const Entrada& e);
    Entrada fons(int i) const;
    void set_fons(int i, const Entrada& e);
    Interval R1(int i) const;
    void set_R1(int i, const Interval& v);
    Restriccio R2(int i) const;       // 0 ... numR2
    void set_R2(int i, const Restriccio& r);

    // Whole-list access for the file code and the grids.
    std::vector<Entrada>& gest_list() { return gest_; }
    std::vector<Entrada>& fons_list() { return fons_; }
    std::vector<Interval>& R1_list() { return R1_; }
    std::vector<Restriccio>& R2_list() { return R2_; }
    const std::vector<Entrada>& gest_list() const { return gest_; }
    const std::vector<Entrada>& fons_list() const { return fons_; }
    const std::vector<Interval>& R1_list() const { return R1_; }
    const std::vector<Restriccio>& R2_list() const { return R2_; }

    // Document file (answer codes 6 done, 7 not done, 2 cancelled/failed).
    int SaveFile(const std::string& filename = "");
    int LoadFile(const std::string& filename);

    void CloseDB();

private:
    std::vector<Entrada> gest_;
    std::vector<Entrada> fons_;
    std::vector<Interval> R1_;
    std::vector<Restriccio> R2_;
};

// The template collective restriction (R2 entry 0).
Restriccio TemplateRestriction();

// The database check: 6 when the source opens and has every table and column
// of the schema, 7 otherwise. tira may be replaced by the complete connect string.
int16_t CheckDatabase(int32_t& tipo, std::string& tira);

}  // namespace merivo
