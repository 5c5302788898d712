#pragma once
// The problem definition of one document: its database binding, the manager
// and fund lists, the individual and collective restrictions and the analysis
// parameters (the Parametres it is). Lists are 1-based in meaning (entry 1 is
// element 0), except R2, which is 0-based with entry 0 the template.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/answer.h"
#include "core/date.h"
#include "core/records.h"
#include "db/engine.h"
#include "model/source.h"
#include "optimiser/problem_types.h"

namespace merivo {

class classMyData1 : public Parametres {
public:
    classMyData1();  // binds at once: FillClass(SourceType::Default, "")
    struct NoBind {};
    explicit classMyData1(NoBind);  // an unbound, empty definition (file reader, tests)
    ~classMyData1();
    classMyData1(const classMyData1&) = delete;
    classMyData1& operator=(const classMyData1&) = delete;

    // Public members; tproblem to tint in the order the document file stores
    // them.
    std::string nomdoc;
    SourceType tdb = SourceType::None;
    std::unique_ptr<db::Workspace> WS;
    std::unique_ptr<db::Database> DB;
    std::string connectstring;
    // tproblem, ldata, nreturns, lag, lambda, rvalue, npunts, tint, suavitzat:
    // the Parametres, one value (parametres(), set_parametres()) for page 2's undo.
    std::string LogTxt;

    // The counts, always those of the lists (the lists never outgrow 16 bits).
    int16_t ngest() const { return static_cast<int16_t>(gest_.size()); }
    int16_t nfons() const { return static_cast<int16_t>(fons_.size()); }
    int16_t numR2() const { return static_cast<int16_t>(R2_.empty() ? 0 : R2_.size() - 1); }

    // Database binding.
    // With opened, the connection CheckDatabase kept for this very source is
    // taken instead of opening a second one.
    void FillClass(SourceType tipo, const std::string& tira, OpenSource* opened = nullptr);
    void LoadDB(SourceType tipo, const std::string& tira, OpenSource* opened = nullptr);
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
    // The position (1-based) of the entry with key id; 0 when none has it.
    int16_t gest_index(int32_t id) const;
    int16_t fons_index(int32_t id) const;

    // Editing, as the document's pages do it (merivo-solve and the tests too).
    // Picks manager k (1 ... ngest()): the selection flag moves to it, then
    // load_fons, load_R1 and load_R2 list its funds, all ticked, with bounds
    // (0, 1) and one fresh collective restriction. Nothing happens when k is
    // already the selected manager; answers whether the lists were reset.
    // Throws PreconditionError outside the list, and the database's error
    // when the funds cannot be read; either way nothing changes.
    bool select_gestora(int16_t k);
    // Ticks exactly the funds flagged in ticked (one flag per fund, in list
    // order), or exactly the funds with the given keys. Bounds and
    // coefficients of unticked funds are kept. Throws std::invalid_argument
    // for a flag count other than nfons() or a key not in the fund list, and
    // then changes nothing.
    void select_fons(const std::vector<bool>& ticked);
    void select_fons_by_id(const std::vector<int32_t>& ids);
    // A fund's bounds: set_R1(i, {min, max}) below.
    // Replaces collective restriction k (1 ... numR2()), or appends one with
    // k = numR2() + 1: the name and bounds given, coefficient c for each
    // (fund key, c) pair and 0 for every other fund. Throws PreconditionError
    // for another k and std::invalid_argument for a key not in the fund list,
    // and then changes nothing.
    struct FundCoef {
        int32_t id;
        double coef;
    };
    void put_R2(int16_t k, const std::string& nom, double min, double max, const std::vector<FundCoef>& coefs);

    // The inverses the undo of an edit needs.
    // The manager's share of the definition: which manager is chosen, its
    // funds with their ticks, and the restrictions on them.
    struct EstatGestora {
        int16_t gestora = 0;
        std::vector<Entrada> fons;
        std::vector<Interval> R1;
        std::vector<Restriccio> R2;  // entries 1 ... numR2
        bool operator==(const EstatGestora&) const = default;
    };
    EstatGestora estat_gestora() const;
    // Puts back what estat_gestora answered (the undo of select_gestora),
    // without reading the database. Throws std::invalid_argument for a state
    // that does not fit the manager list or whose restrictions are not
    // indexed like its funds, and then changes nothing.
    void restaura_gestora(const EstatGestora& e);
    // Inserts r as collective restriction k (1 ... numR2() + 1), the undo of
    // delete_R2. Throws PreconditionError for another k and
    // std::invalid_argument for coefficients not one per fund.
    void insert_R2(int16_t k, const Restriccio& r);

    // Indexed access; throws PreconditionError outside the list.
    Entrada gest(int i) const;
    void set_gest(int i, const Entrada& e);
    Entrada fons(int i) const;
    void set_fons(int i, const Entrada& e);
    Interval R1(int i) const;
    void set_R1(int i, const Interval& v);
    Restriccio R2(int i) const;  // 0 ... numR2
    void set_R2(int i, const Restriccio& r);

    // Whole-list access for the file reader and test fixtures; the counts
    // follow the lists. Editing goes through the operations above, which keep
    // R1 and every coefficient list indexed like fons.
    std::vector<Entrada>& gest_list() { return gest_; }
    std::vector<Entrada>& fons_list() { return fons_; }
    std::vector<Interval>& R1_list() { return R1_; }
    std::vector<Restriccio>& R2_list() { return R2_; }
    const std::vector<Entrada>& gest_list() const { return gest_; }
    const std::vector<Entrada>& fons_list() const { return fons_; }
    const std::vector<Interval>& R1_list() const { return R1_; }
    const std::vector<Restriccio>& R2_list() const { return R2_; }

    // Document file: Yes done, No not done, Cancel cancelled or failed.
    Answer SaveFile(const std::string& filename = "");
    Answer LoadFile(const std::string& filename);

    void CloseDB();

private:
    std::vector<Entrada> gest_;
    std::vector<Entrada> fons_;
    std::vector<Interval> R1_;
    std::vector<Restriccio> R2_;
};

// The template collective restriction (R2 entry 0).
Restriccio TemplateRestriction();

// The database check: Yes when the source opens and has every table and column
// of the schema, No otherwise. tira may be replaced by the complete connect string.
// With keep, a database that passes is left open there for LoadDB or FillClass.
Answer CheckDatabase(SourceType& tipo, std::string& tira, OpenSource* keep = nullptr);

}  // namespace merivo
