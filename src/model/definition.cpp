/*
 * Keeps one document's managers, funds, bounds and restrictions consistent while they are read
 * from a database, edited and restored. Binding opens the source, then loads managers, the
 * selected manager's funds, the bounds and the restrictions, in that order because each step
 * depends on the one before. Bounds and restriction coefficients are matched to funds by position,
 * and restriction 0 is the template from which fresh ones are made. A source that cannot be opened
 * or read during binding is reported and leaves the definition without a database, whereas a
 * failed change of manager is rolled back and rethrown to the caller.
 */
#include "model/definition.h"

#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "core/host.h"
#include "core/precondition.h"
#include "model/defaults.h"
#include "model/error_text.h"
#include "model/fund_query.h"

namespace merivo {
namespace {

constexpr const char* kOpenFailed = "error al obrir la DB -> ";

// The lists count entries in 16 bits, the keys in 32, as the document file does.
int RowCount(const db::Recordset& rs) {
    long n = rs.RecordCount();
    if (n > 32767)
        throw db::Error(kErrOverflow, "Overflow: the query gave " + std::to_string(n) + " rows, more than 32767.");
    return static_cast<int>(n);
}

int32_t Key(const db::Value& v) {
    int64_t k = db::AsInt(v);
    // The range is tested before narrowing because a cut-off key could pass for another row's:
    // 4294967297 would become 1.
    if (k < std::numeric_limits<int32_t>::min() || k > std::numeric_limits<int32_t>::max())
        throw db::Error(kErrOverflow, "Overflow: the key " + std::to_string(k) + " does not fit 32 bits.");
    return static_cast<int32_t>(k);
}

// A null name becomes empty text, so the row still gets its place in the list.
std::string Name(const db::Value& v) { return db::IsNull(v) ? std::string() : db::AsText(v); }

// Reads (key, name) rows in query order; an empty result gives an empty list
// (the old engine refuses MoveLast there).
std::vector<ListEntry> ReadEntries(db::Recordset& rs, bool selected) {
    std::vector<ListEntry> out;
    int n = RowCount(rs);
    if (n == 0) return out;
    rs.MoveLast();
    // The count is taken again once the cursor has reached the last row, and this second figure
    // sizes the loop. MoveFirst must follow, or reading would begin at the end.
    n = RowCount(rs);
    rs.MoveFirst();
    out.reserve(static_cast<size_t>(n));
    // The Eof test ends the loop early if fewer rows arrive than were counted.
    for (int i = 0; i < n && !rs.Eof(); ++i) {
        out.push_back({Key(rs.Field(0)), Name(rs.Field(1)), selected});
        rs.MoveNext();
    }
    return out;
}

// where: the accessor that indexes, as its caller's precondition.
template <class T>
void CheckIndex(const std::vector<T>& list, int i, int first, const char* what, const char* where) {
    // With three entries and first = 1, index 3 gives 2 < 3 and passes, while 4 gives 3 and fails.
    // An empty list refuses every index.
    if (i < first || i - first >= static_cast<int>(list.size()))
        FailPrecondition(
            "an index inside the list",
            DescribeCame(what, " index ", i, " of ", first, "..", first + static_cast<int>(list.size()) - 1), where);
}

// Takes the name and bounds from the template but not its coefficients; the new restriction gets
// one zero per fund.
LinearRestriction FreshRestriction(const LinearRestriction& tmpl, int fund_count) {
    LinearRestriction r;
    r.name = tmpl.name;
    r.min = tmpl.min;
    r.max = tmpl.max;
    r.coef.assign(static_cast<size_t>(fund_count > 0 ? fund_count : 0), 0.0);
    return r;
}

template <class T>
int IndexOfId(const std::vector<T>& list, int32_t id) {
    // Returns the first match as a 1-based position, which leaves 0 free to mean that the key is
    // not there.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) return static_cast<int>(i + 1);
    return 0;
}

}  // namespace

LinearRestriction TemplateRestriction() {
    LinearRestriction r;
    r.name = "Dummy restriction";
    r.min = 0;
    r.max = 1;
    return r;
}

// Construction performs the whole binding, so it can open a database and show a message. The
// NoBind constructor does neither.
Definition::Definition() { BindDatabase(SourceType::Default, ""); }

// Starts with the template and one restriction without coefficients, the same shape
// load_restrictions leaves when there are no funds.
Definition::Definition(NoBind) { restrictions_ = {TemplateRestriction(), LinearRestriction{}}; }

Definition::~Definition() { CloseDatabase(); }

// Copies the data and the description of the source, but not the open workspace or database. On
// the copy, picking another manager therefore yields an empty fund list, since load_funds finds no
// connection.
std::unique_ptr<Definition> Definition::UnboundCopy() const {
    auto c = std::make_unique<Definition>(NoBind{});
    c->parameters = parameters;
    c->document_name = document_name;
    c->source_type = source_type;
    c->connect_string = connect_string;
    c->log_text = log_text;
    c->managers_ = managers_;
    c->funds_ = funds_;
    c->fund_bounds_ = fund_bounds_;
    c->restrictions_ = restrictions_;
    return c;
}

void Definition::CloseDatabase() {
    // The database is closed before the workspace. Both pointers are then reset, so calling this
    // again does nothing.
    if (database) database->Close();
    if (workspace) workspace->Close();
    database.reset();
    workspace.reset();
}

void Definition::BindDatabase(SourceType type, const std::string& connection, OpenSource* opened) {
    // A failed open is already reported inside this call and leaves the source type None, in which
    // case the loads below just empty their lists.
    LoadDatabase(type, connection, opened);
    try {
        load_managers();
        try {
            load_funds();
        } catch (const db::Error& e) {
            // Other database errors go on to the outer handler, which gives up the binding.
            if (e.Number() != kErrDuplicateKey) throw;
            // The other managers' funds may still be read: the binding stays,
            // this manager lists none.
            host().Message(e.Description(), kAppTitle, Icon::None, Buttons::OK);
            // load_funds throws before it replaces the list, so the funds of the previous binding
            // would otherwise remain here.
            funds_.clear();
        }
    } catch (const std::exception& e) {
        // A source that opens but whose tables cannot be read must not take the
        // document down: report it like a failed open and end without database.
        host().Message(kOpenFailed + ErrorDescription(e), kAppTitle, Icon::None, Buttons::OK);
        // The connection and source type are cleared before the two loads are repeated: without a
        // database they empty the lists and run no query that could fail again.
        CloseDatabase();
        source_type = SourceType::None;
        connect_string.clear();
        load_managers();
        load_funds();
    }

    // Every binding resets the analysis parameters to the program's defaults, including one that
    // ended without a database.
    parameters = defaults().parameters;

    // Also frees fund_bounds when there are no funds, so it never outlives the old list.
    load_fund_bounds();

    restrictions_.assign(2, LinearRestriction{});
    // The template must be in place before load_restrictions runs, because restriction 1 is copied
    // from it.
    restrictions_[0] = TemplateRestriction();
    load_restrictions();

    log_text.clear();
}

void Definition::LoadDatabase(SourceType type, const std::string& connection, OpenSource* opened) {
    const SourceRef source = ResolveSource(type, connection);
    // Whatever was open before is not this definition's database any more.
    CloseDatabase();
    source_type = source.source_type;
    connect_string.clear();
    if (source_type == SourceType::None) return;  // also any code outside the known ones: no database
    try {
        // A connection handed over by the caller is used only if it holds a database. Its
        // workspace and database then belong to this definition, which closes them in
        // CloseDatabase.
        OpenSource s = opened && opened->db ? std::move(*opened) : Connect(source);
        workspace = std::move(s.ws);
        database = std::move(s.db);
        // Stored only after the connection succeeded, so a failed open leaves no connection text
        // behind.
        connect_string = source.text;
    } catch (const std::exception& e) {
        host().Message(kOpenFailed + ErrorDescription(e), kAppTitle, Icon::None, Buttons::OK);
        CloseDatabase();
        source_type = SourceType::None;
        connect_string.clear();
    }
}

void Definition::load_managers() {
    if (source_type == SourceType::None || !database) {
        managers_.clear();
        return;
    }
    auto rs = database->OpenRecordset(fundsql::kManagers);
    std::vector<ListEntry> list = ReadEntries(*rs, false);
    rs->Close();
    // An empty gestora table leaves an empty list and no selection.
    if (!list.empty()) list[0].selected = true;
    // The member is replaced last, so a query that throws leaves the previous managers in place.
    managers_ = std::move(list);
}

// Lists the funds of the selected manager, all ticked. The result is built in a local list and
// assigned at the end; select_manager relies on this, since after an error it only has to put the
// selection flags back.
void Definition::load_funds() {
    int g = selected_manager();
    if (source_type == SourceType::None || !database || g == 0) {
        // No database, or no manager to list funds for.
        funds_.clear();
        return;
    }
    const int32_t manager = managers_[static_cast<size_t>(g - 1)].id;
    auto rs = database->OpenRecordset(fundsql::kFundsOfManager, {db::Value(static_cast<int64_t>(manager))});
    std::vector<ListEntry> list = ReadEntries(*rs, true);
    rs->Close();
    // A fund listed twice would be solved as two funds.
    std::unordered_set<int32_t> seen;
    // insert reports false in second for a key already present, so keys 4, 7, 4 throw at the third
    // row.
    for (const ListEntry& e : list)
        if (!seen.insert(e.id).second) throw DuplicateFund(*database, manager, e.id);
    funds_ = std::move(list);
}

// Discards edited bounds and gives each current fund the interval 0 to 1, so it has to run after
// the fund list has changed.
void Definition::load_fund_bounds() { fund_bounds_.assign(funds_.size(), Interval{0, 1}); }

void Definition::load_restrictions() {
    if (restrictions_.empty()) restrictions_.push_back(TemplateRestriction());
    // Cuts the list to the template and one restriction, or adds the missing entry when only the
    // template is there. A template edited earlier survives and shapes the new restriction.
    restrictions_.resize(2);
    if (fund_count() > 0) {
        restrictions_[1] = FreshRestriction(restrictions_[0], fund_count());
    } else {
        // Without funds the kept restriction keeps no coefficients either, so
        // every coefficient list stays indexed like the fund list.
        restrictions_[1].coef.clear();
    }
}

void Definition::add_restriction(int position) {
    const int last = static_cast<int>(restrictions_.size()) - 1;
    MERIVO_REQUIRE(position >= 0 && position <= last, "a position of the restriction list", "position ", position,
                   " of 0..", last);
    // The new restriction goes just after the given position, and 0 puts it first. With two
    // restrictions, position 1 makes the new one number 2 and moves the old 2 to 3.
    restrictions_.insert(restrictions_.begin() + position + 1, FreshRestriction(restrictions_[0], fund_count()));
}

void Definition::delete_restriction(int position) {
    const int last = static_cast<int>(restrictions_.size()) - 1;
    MERIVO_REQUIRE(position >= 1 && position <= last, "a restriction's position", "position ", position, " of 1..",
                   last);
    if (last == 1) {
        // The only restriction is reset, never removed.
        restrictions_[1] = FreshRestriction(restrictions_[0], fund_count());
    } else {
        // Later restrictions move down by one: after deleting 2 of 3, the old 3 is number 2.
        restrictions_.erase(restrictions_.begin() + position);
    }
}

int Definition::selected_fund_count() const {
    int n = 0;
    for (const auto& f : funds_)
        if (f.selected) ++n;
    return n;
}

int Definition::selected_fund(int n) const {
    if (n < 1) return 0;
    int seen = 0;
    // The counter advances on ticked funds alone. With positions 2, 4 and 5 ticked, n = 2 returns
    // 4; n = 4 runs off the end and returns 0.
    for (size_t i = 0; i < funds_.size(); ++i)
        if (funds_[i].selected && ++seen == n) return static_cast<int>(i + 1);
    return 0;
}

int Definition::selected_manager() const {
    // The first flagged manager counts, and 0 means none is selected, as with an empty list.
    for (size_t i = 0; i < managers_.size(); ++i)
        if (managers_[i].selected) return static_cast<int>(i + 1);
    return 0;
}

int Definition::manager_index(int32_t id) const { return IndexOfId(managers_, id); }
int Definition::fund_index(int32_t id) const { return IndexOfId(funds_, id); }

bool Definition::select_manager(int k) {
    CheckIndex(managers_, k, 1, "managers", __PRETTY_FUNCTION__);
    const int s = selected_manager();
    // Picking the current manager again returns before any reload, so edited ticks, bounds and
    // restrictions are kept.
    if (s == k) return false;
    if (s != 0) managers_[static_cast<size_t>(s - 1)].selected = false;
    // The flag has to move before load_funds, which finds its manager through selected_manager.
    managers_[static_cast<size_t>(k - 1)].selected = true;
    try {
        load_funds();
    } catch (...) {
        // The new manager's funds could not be read: the old manager stays
        // chosen with its funds and restrictions, as if nothing was picked.
        managers_[static_cast<size_t>(k - 1)].selected = false;
        if (s != 0) managers_[static_cast<size_t>(s - 1)].selected = true;
        throw;
    }
    // Reached only when the new funds were read. These two steps replace the old manager's bounds
    // and restrictions with ones sized for the new list.
    load_fund_bounds();
    load_restrictions();
    return true;
}

void Definition::select_funds(const std::vector<bool>& ticked) {
    if (ticked.size() != funds_.size())
        throw std::invalid_argument("select_fons: " + std::to_string(ticked.size()) + " flags for " +
                                    std::to_string(funds_.size()) + " funds");
    for (size_t i = 0; i < funds_.size(); ++i) funds_[i].selected = ticked[i];
}

void Definition::select_funds_by_id(const std::vector<int32_t>& ids) {
    // The flags are gathered in full before any fund is touched, so an unknown key changes
    // nothing. A repeated key has no further effect, and an empty list unticks every fund.
    std::vector<bool> ticked(funds_.size(), false);
    for (int32_t id : ids) {
        const int i = fund_index(id);
        if (i == 0) throw std::invalid_argument("no fund with key " + std::to_string(id) + " in the fund list");
        ticked[static_cast<size_t>(i - 1)] = true;
    }
    select_funds(ticked);
}

void Definition::put_restriction(int k, const std::string& name, double min, double max,
                                 const std::vector<FundCoef>& coefs) {
    MERIVO_REQUIRE(k >= 1 && k <= restriction_count() + 1, "a restriction's position or the one past the last",
                   "position ", k, " of 1..", restriction_count() + 1);
    // An empty list would otherwise receive the new restriction as entry 0, the template's place.
    if (restrictions_.empty()) restrictions_.push_back(TemplateRestriction());
    // Built apart from the list, so an unknown fund key throws before anything is stored. If a key
    // occurs twice, its last coefficient stands.
    LinearRestriction r = FreshRestriction(restrictions_[0], fund_count());
    r.name = name;
    r.min = min;
    r.max = max;
    for (const FundCoef& c : coefs) {
        const int i = fund_index(c.id);
        if (i == 0) throw std::invalid_argument("no fund with key " + std::to_string(c.id) + " in the fund list");
        r.coef[static_cast<size_t>(i - 1)] = c.coef;
    }
    // With two restrictions, k = 3 appends and k = 1 or 2 replaces.
    if (k == restriction_count() + 1)
        restrictions_.push_back(std::move(r));
    else
        restrictions_[static_cast<size_t>(k)] = std::move(r);
}

Definition::ManagerState Definition::manager_state() const {
    ManagerState e;
    e.manager = selected_manager();
    e.funds = funds_;
    e.fund_bounds = fund_bounds_;
    // The template is left out, so restoring a state later does not undo a change to it.
    if (restrictions_.size() > 1) e.restrictions.assign(restrictions_.begin() + 1, restrictions_.end());
    return e;
}

// All checks come before the first assignment, so a refused state leaves the definition as it was.
// The manager is held as a position, so the state has to be restored onto the same manager list it
// was taken from.
void Definition::restore_manager_state(const ManagerState& e) {
    if (e.manager < 0 || e.manager > manager_count())
        throw std::invalid_argument("restaura_gestora: manager " + std::to_string(e.manager) + " outside the list");
    if (e.fund_bounds.size() != e.funds.size())
        throw std::invalid_argument("restaura_gestora: " + std::to_string(e.fund_bounds.size()) + " bounds for " +
                                    std::to_string(e.funds.size()) + " funds");
    for (const LinearRestriction& r : e.restrictions)
        if (r.coef.size() != e.funds.size())
            throw std::invalid_argument("restaura_gestora: a restriction with " + std::to_string(r.coef.size()) +
                                        " coefficients for " + std::to_string(e.funds.size()) + " funds");
    // A loaded fund list always has at least one collective restriction.
    if (e.restrictions.empty() && !e.funds.empty())
        throw std::invalid_argument("restaura_gestora: no collective restriction");
    // Sets the flag on the one matching position and clears the rest; manager 0 matches none and
    // leaves no selection.
    for (size_t i = 0; i < managers_.size(); ++i) managers_[i].selected = static_cast<int>(i + 1) == e.manager;
    funds_ = e.funds;
    fund_bounds_ = e.fund_bounds;
    if (restrictions_.empty()) restrictions_.push_back(TemplateRestriction());
    // Keeps the current template alone, and the saved restrictions then follow it from entry 1.
    restrictions_.resize(1);
    restrictions_.insert(restrictions_.end(), e.restrictions.begin(), e.restrictions.end());
    // A state without funds may carry no restrictions. An empty one is added so that entry 1
    // exists, as it does after load_restrictions.
    if (restrictions_.size() == 1) restrictions_.push_back(LinearRestriction{});
}

void Definition::insert_restriction(int k, const LinearRestriction& r) {
    MERIVO_REQUIRE(k >= 1 && k <= restriction_count() + 1, "a restriction's position or the one past the last",
                   "position ", k, " of 1..", restriction_count() + 1);
    if (r.coef.size() != funds_.size())
        throw std::invalid_argument("insert_R2: " + std::to_string(r.coef.size()) + " coefficients for " +
                                    std::to_string(funds_.size()) + " funds");
    if (restrictions_.empty()) restrictions_.push_back(TemplateRestriction());
    // Entry 0 is the template, so offset k is restriction k itself: the one now there and those
    // after it move up by one.
    restrictions_.insert(restrictions_.begin() + k, r);
}

ListEntry Definition::manager(int i) const {
    CheckIndex(managers_, i, 1, "managers", __PRETTY_FUNCTION__);
    return managers_[static_cast<size_t>(i - 1)];
}
// Replaces the whole entry, including its selection flag, without reloading funds. To change the
// manager along with its funds, use select_manager.
void Definition::set_manager(int i, const ListEntry& e) {
    CheckIndex(managers_, i, 1, "managers", __PRETTY_FUNCTION__);
    managers_[static_cast<size_t>(i - 1)] = e;
}
ListEntry Definition::fund(int i) const {
    CheckIndex(funds_, i, 1, "funds", __PRETTY_FUNCTION__);
    return funds_[static_cast<size_t>(i - 1)];
}
// Bounds and coefficients belong to the position, so they stay as they are and apply to whatever
// fund is stored here.
void Definition::set_fund(int i, const ListEntry& e) {
    CheckIndex(funds_, i, 1, "funds", __PRETTY_FUNCTION__);
    funds_[static_cast<size_t>(i - 1)] = e;
}
Interval Definition::fund_bounds(int i) const {
    CheckIndex(fund_bounds_, i, 1, "fund_bounds", __PRETTY_FUNCTION__);
    return fund_bounds_[static_cast<size_t>(i - 1)];
}
void Definition::set_fund_bounds(int i, const Interval& v) {
    CheckIndex(fund_bounds_, i, 1, "fund_bounds", __PRETTY_FUNCTION__);
    fund_bounds_[static_cast<size_t>(i - 1)] = v;
}
// Unlike the other lists, this one is indexed from 0, which returns the template.
LinearRestriction Definition::restriction(int i) const {
    CheckIndex(restrictions_, i, 0, "restrictions", __PRETTY_FUNCTION__);
    return restrictions_[static_cast<size_t>(i)];
}
// Writing entry 0 changes the name and bounds that restrictions created later start with. For
// other entries the caller must supply one coefficient per fund, in fund order.
void Definition::set_restriction(int i, const LinearRestriction& r) {
    CheckIndex(restrictions_, i, 0, "restrictions", __PRETTY_FUNCTION__);
    restrictions_[static_cast<size_t>(i)] = r;
}

}  // namespace merivo
