#pragma once
// The problem definition of one document: its database binding, the manager
// and fund lists, the individual and collective restrictions and the analysis
// parameters (one AnalysisParameters value). Lists are 1-based in meaning (entry 1 is
// element 0), except restrictions, which is 0-based with entry 0 the template.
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

class Definition {
public:
    Definition();  // binds at once: BindDatabase(SourceType::Default, "")
    struct NoBind {};
    explicit Definition(NoBind);  // an unbound, empty definition (file reader, tests)
    ~Definition();
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;

    // Public members.
    std::string document_name;
    SourceType source_type = SourceType::None;
    std::unique_ptr<db::Workspace> workspace;
    std::unique_ptr<db::Database> database;
    std::string connect_string;
    // One value, for page 2's undo.
    AnalysisParameters parameters;
    std::string log_text;

    // The counts, always those of the lists (the lists never outgrow 16 bits).
    int manager_count() const { return static_cast<int>(managers_.size()); }
    int fund_count() const { return static_cast<int>(funds_.size()); }
    int restriction_count() const { return static_cast<int>(restrictions_.empty() ? 0 : restrictions_.size() - 1); }

    // Database binding.
    // With opened, the connection CheckDatabase kept for this very source is
    // taken instead of opening a second one.
    void BindDatabase(SourceType type, const std::string& connection, OpenSource* opened = nullptr);
    void LoadDatabase(SourceType type, const std::string& connection, OpenSource* opened = nullptr);
    void load_managers();
    void load_funds();

    // Lists.
    void load_fund_bounds();
    void load_restrictions();
    void add_restriction(int position);
    void delete_restriction(int position);
    int selected_fund_count() const;
    int selected_fund(int n) const;
    int selected_manager() const;
    // The position (1-based) of the entry with key id; 0 when none has it.
    int manager_index(int32_t id) const;
    int fund_index(int32_t id) const;

    // Editing, as the document's pages do it (merivo-solve and the tests too).
    // Picks manager k (1 ... manager_count()): the selection flag moves to it, then
    // load_funds, load_fund_bounds and load_restrictions list its funds, all ticked, with bounds
    // (0, 1) and one fresh collective restriction. Nothing happens when k is
    // already the selected manager; answers whether the lists were reset.
    // Throws PreconditionError outside the list, and the database's error
    // when the funds cannot be read; either way nothing changes.
    bool select_manager(int k);
    // Ticks exactly the funds flagged in ticked (one flag per fund, in list
    // order), or exactly the funds with the given keys. Bounds and
    // coefficients of unticked funds are kept. Throws std::invalid_argument
    // for a flag count other than fund_count() or a key not in the fund list, and
    // then changes nothing.
    void select_funds(const std::vector<bool>& ticked);
    void select_funds_by_id(const std::vector<int32_t>& ids);
    // A fund's bounds: set_fund_bounds(i, {min, max}) below.
    // Replaces collective restriction k (1 ... restriction_count()), or appends one with
    // k = restriction_count() + 1: the name and bounds given, coefficient c for each
    // (fund key, c) pair and 0 for every other fund. Throws PreconditionError
    // for another k and std::invalid_argument for a key not in the fund list,
    // and then changes nothing.
    struct FundCoef {
        int32_t id;
        double coef;
    };
    void put_restriction(int k, const std::string& name, double min, double max, const std::vector<FundCoef>& coefs);

    // The inverses the undo of an edit needs.
    // The manager's share of the definition: which manager is chosen, its
    // funds with their ticks, and the restrictions on them.
    struct ManagerState {
        int manager = 0;
        std::vector<ListEntry> funds;
        std::vector<Interval> fund_bounds;
        std::vector<LinearRestriction> restrictions;  // entries 1 ... restriction_count
        bool operator==(const ManagerState&) const = default;
    };
    ManagerState manager_state() const;
    // Puts back what manager_state answered (the undo of select_manager),
    // without reading the database. Throws std::invalid_argument for a state
    // that does not fit the manager list or whose restrictions are not
    // indexed like its funds, and then changes nothing.
    void restore_manager_state(const ManagerState& e);
    // Inserts r as collective restriction k (1 ... restriction_count() + 1), the undo of
    // delete_restriction. Throws PreconditionError for another k and
    // std::invalid_argument for coefficients not one per fund.
    void insert_restriction(int k, const LinearRestriction& r);

    // Indexed access; throws PreconditionError outside the list.
    ListEntry manager(int i) const;
    void set_manager(int i, const ListEntry& e);
    ListEntry fund(int i) const;
    void set_fund(int i, const ListEntry& e);
    Interval fund_bounds(int i) const;
    void set_fund_bounds(int i, const Interval& v);
    LinearRestriction restriction(int i) const;  // 0 ... restriction_count
    void set_restriction(int i, const LinearRestriction& r);

    // Whole-list access for the file reader and test fixtures; the counts
    // follow the lists. Editing goes through the operations above, which keep
    // fund_bounds and every coefficient list indexed like fons.
    std::vector<ListEntry>& manager_list() { return managers_; }
    std::vector<ListEntry>& fund_list() { return funds_; }
    std::vector<Interval>& fund_bounds_list() { return fund_bounds_; }
    std::vector<LinearRestriction>& restriction_list() { return restrictions_; }
    const std::vector<ListEntry>& manager_list() const { return managers_; }
    const std::vector<ListEntry>& fund_list() const { return funds_; }
    const std::vector<Interval>& fund_bounds_list() const { return fund_bounds_; }
    const std::vector<LinearRestriction>& restriction_list() const { return restrictions_; }

    // Document file: Yes done, No not done, Cancel cancelled or failed.
    Answer SaveFile(const std::string& filename = "");
    Answer LoadFile(const std::string& filename);

    void CloseDatabase();

    // Everything but the connection: what a solve on another thread reads,
    // beside a connection of its own to the same source.
    std::unique_ptr<Definition> UnboundCopy() const;

private:
    std::vector<ListEntry> managers_;
    std::vector<ListEntry> funds_;
    std::vector<Interval> fund_bounds_;
    std::vector<LinearRestriction> restrictions_;
};

// The template collective restriction (restrictions entry 0).
LinearRestriction TemplateRestriction();

// The database check: Yes when the source opens and has every table and column
// of the schema, No otherwise. connection may be replaced by the complete connect string.
// With keep, a database that passes is left open there for LoadDatabase or BindDatabase.
Answer CheckDatabase(SourceType& type, std::string& connection, OpenSource* keep = nullptr);

}  // namespace merivo
