/*
 * Keeps one definition's database binding together with its managers, the chosen manager's funds,
 * the bounds per fund (R1) and the collective restrictions (R2). Loading runs one way: source,
 * managers, funds, then R1 and R2 sized to the funds; select_gestora repeats the steps from the
 * funds on. Bounds and restriction coefficients match the fund list by position, so whatever
 * replaces fons_ must bring those lists into step. Positions passed in and out count from 1, with
 * 0 meaning none, while R2_[0] is the template for new restrictions. A source that cannot be
 * opened or read is reported and leaves the definition without a database.
 */
#include "model/classMyData1.h"

#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "core/host.h"
#include "core/precondition.h"
#include "model/defaults.h"
#include "model/errortext.h"
#include "model/fundquery.h"

namespace merivo {
namespace {

constexpr const char* kOpenFailed = "error al obrir la DB -> ";

// The lists count entries in 16 bits, the keys in 32, as the document file does.
int16_t RowCount(const db::Recordset& rs) {
    long n = rs.RecordCount();
    // Tested before narrowing: 32767 rows pass, while 32768 would turn negative in 16 bits.
    if (n > std::numeric_limits<int16_t>::max())
        throw db::Error(kErrOverflow, "Overflow: the query gave " + std::to_string(n) + " rows, more than 32767.");
    return static_cast<int16_t>(n);
}

int32_t Key(const db::Value& v) {
    int64_t k = db::AsInt(v);
    if (k < std::numeric_limits<int32_t>::min() || k > std::numeric_limits<int32_t>::max())
        throw db::Error(kErrOverflow, "Overflow: the key " + std::to_string(k) + " does not fit 32 bits.");
    return static_cast<int32_t>(k);
}

// A null name becomes empty text, so the row is still listed.
std::string Name(const db::Value& v) { return db::IsNull(v) ? std::string() : db::AsText(v); }

// Reads (key, name) rows in query order; an empty result gives an empty list
// (the old engine refuses MoveLast there).
std::vector<Entrada> ReadEntries(db::Recordset& rs, bool sel) {
    std::vector<Entrada> out;
    int16_t n = RowCount(rs);
    if (n == 0) return out;
    // The first count only tells empty from filled. It is taken again after MoveLast because a
    // recordset may know its full count only once the last row has been reached.
    rs.MoveLast();
    n = RowCount(rs);
    rs.MoveFirst();
    out.reserve(static_cast<size_t>(n));
    // The Eof test ends the reading early if fewer rows arrive than were counted.
    for (int16_t i = 0; i < n && !rs.Eof(); ++i) {
        out.push_back({Key(rs.Field(0)), Name(rs.Field(1)), sel});
        rs.MoveNext();
    }
    return out;
}

// where: the accessor that indexes, as its caller's precondition.
template <class T>
void CheckIndex(const std::vector<T>& list, int i, int first, const char* what, const char* where) {
    // With first = 1 and three entries, 1 to 3 pass and 0 and 4 are refused. An empty list refuses
    // every index, and the message then gives the range as 1..0.
    if (i < first || i - first >= static_cast<int>(list.size()))
        FailPrecondition(
            "an index inside the list",
            DescribeCame(what, " index ", i, " of ", first, "..", first + static_cast<int>(list.size()) - 1), where);
}

// Takes the name and bounds from the template but not its coefficients: the new restriction gets
// one zero per fund.
Restriccio FreshRestriction(const Restriccio& tmpl, int16_t nfons) {
    Restriccio r;
    r.nom = tmpl.nom;
    r.min = tmpl.min;
    r.max = tmpl.max;
    r.coef.assign(static_cast<size_t>(nfons > 0 ? nfons : 0), 0.0);
    return r;
}

// Returns the position of the first match counted from 1, so that 0 can mean not found.
template <class T>
int16_t IndexOfId(const std::vector<T>& list, int32_t id) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) return static_cast<int16_t>(i + 1);
    return 0;
}

}  // namespace

// The template carries no coefficients, because it belongs to no fund list.
Restriccio TemplateRestriction() {
    Restriccio r;
    r.nom = "Dummy restriction";
    r.min = 0;
    r.max = 1;
    return r;
}

// Constructing this way already opens the default source and may show a message; the NoBind
// constructor touches no database.
classMyData1::classMyData1() { FillClass(SourceType::Default, ""); }

// The list starts with the template and one empty restriction, the shape the other methods expect
// when there are no funds.
classMyData1::classMyData1(NoBind) { R2_ = {TemplateRestriction(), Restriccio{}}; }

classMyData1::~classMyData1() { CloseDB(); }

// The database is closed before the workspace it was opened with. Both pointers end up empty, so a
// second call does nothing.
void classMyData1::CloseDB() {
    if (DB) DB->Close();
    if (WS) WS->Close();
    DB.reset();
    WS.reset();
}

void classMyData1::FillClass(SourceType tipo, const std::string& tira, OpenSource* opened) {
    LoadDB(tipo, tira, opened);
    try {
        load_gestora();
        try {
            load_fons();
        } catch (const db::Error& e) {
            // Only a duplicate key is settled here. Other errors go on to the outer handler, which
            // gives up the database.
            if (e.Number() != kErrDuplicateKey) throw;
            // The other managers' funds may still be read: the binding stays,
            // this manager lists none.
            host().Message(e.Description(), kAppTitle, Icon::None, Buttons::OK);
            // load_fons throws before it replaces fons_, so the previous list would otherwise
            // remain under the newly read managers.
            fons_.clear();
        }
    } catch (const std::exception& e) {
        // A source that opens but whose tables cannot be read must not take the
        // document down: report it like a failed open and end without database.
        host().Message(kOpenFailed + ErrorDescription(e), kAppTitle, Icon::None, Buttons::OK);
        CloseDB();
        tdb = SourceType::None;
        connectstring.clear();
        // With the source set to None, these two calls only empty their lists and run no query.
        load_gestora();
        load_fons();
    }

    set_parametres(defaults());

    // Also frees R1 when there are no funds, so it never outlives the old list.
    load_R1();

    // Both entries are emptied first, so nothing of an earlier definition's restrictions survives
    // into load_R2.
    R2_.assign(2, Restriccio{});
    R2_[0] = TemplateRestriction();
    load_R2();

    LogTxt.clear();
}

void classMyData1::LoadDB(SourceType tipo, const std::string& tira, OpenSource* opened) {
    // Resolved before anything is closed, so an exception here leaves the present binding as it
    // was.
    const SourceRef source = ResolveSource(tipo, tira);
    // Whatever was open before is not this definition's database any more.
    CloseDB();
    tdb = source.tdb;
    connectstring.clear();
    if (tdb == SourceType::None) return;  // also any code outside the known ones: no database
    try {
        // A source the caller has already opened is taken over by move, so the caller must not go
        // on using it. Otherwise the connection is made here.
        OpenSource s = opened && opened->db ? std::move(*opened) : Connect(source);
        WS = std::move(s.ws);
        DB = std::move(s.db);
        // Set only once the connection stands, so a failed open leaves no connection text behind.
        connectstring = source.text;
    } catch (const std::exception& e) {
        host().Message(kOpenFailed + ErrorDescription(e), kAppTitle, Icon::None, Buttons::OK);
        CloseDB();
        tdb = SourceType::None;
        connectstring.clear();
    }
}

void classMyData1::load_gestora() {
    if (tdb == SourceType::None || !DB) {
        gest_.clear();
        return;
    }
    auto rs = DB->OpenRecordset(fundsql::kManagers);
    // Read into a local list and moved into gest_ at the end, so a failing query leaves the
    // present managers untouched.
    std::vector<Entrada> list = ReadEntries(*rs, false);
    rs->Close();
    // An empty gestora table leaves an empty list and no selection.
    if (!list.empty()) list[0].sel = true;
    gest_ = std::move(list);
}

void classMyData1::load_fons() {
    int16_t g = gest_sel();
    if (tdb == SourceType::None || !DB || g == 0) {
        // No database, or no manager to list funds for.
        fons_.clear();
        return;
    }
    const int32_t gestora = gest_[static_cast<size_t>(g - 1)].id;
    auto rs = DB->OpenRecordset(fundsql::kFundsOfManager, {db::Value(static_cast<int64_t>(gestora))});
    // Every fund starts out ticked.
    std::vector<Entrada> list = ReadEntries(*rs, true);
    rs->Close();
    // A fund listed twice would be solved as two funds.
    std::unordered_set<int32_t> seen;
    for (const Entrada& e : list)
        if (!seen.insert(e.id).second) throw DuplicateFund(*DB, gestora, e.id);
    fons_ = std::move(list);
}

// Every fund gets the bounds 0 to 1, and bounds set earlier are lost, since they belonged to the
// previous list.
void classMyData1::load_R1() { R1_.assign(fons_.size(), Interval{0, 1}); }

void classMyData1::load_R2() {
    if (R2_.empty()) R2_.push_back(TemplateRestriction());
    // Keeps the template and one restriction and drops the rest, whose coefficients belonged to
    // the previous fund list.
    R2_.resize(2);
    if (nfons() > 0) {
        R2_[1] = FreshRestriction(R2_[0], nfons());
    } else {
        // Without funds the kept restriction keeps no coefficients either, so
        // every coefficient list stays indexed like the fund list.
        R2_[1].coef.clear();
    }
}

void classMyData1::add_R2(int16_t psv) {
    const int last = static_cast<int>(R2_.size()) - 1;
    MERIVO_REQUIRE(psv >= 0 && psv <= last, "a position of the restriction list", "position ", psv, " of 0..", last);
    // The new restriction goes right after position psv: 0 puts it first and the last position
    // appends it.
    R2_.insert(R2_.begin() + psv + 1, FreshRestriction(R2_[0], nfons()));
}

void classMyData1::delete_R2(int16_t psv) {
    const int last = static_cast<int>(R2_.size()) - 1;
    // Starting at 1 keeps the template from being deleted.
    MERIVO_REQUIRE(psv >= 1 && psv <= last, "a restriction's position", "position ", psv, " of 1..", last);
    if (last == 1) {
        // The only restriction is reset, never removed.
        R2_[1] = FreshRestriction(R2_[0], nfons());
    } else {
        R2_.erase(R2_.begin() + psv);
    }
}

int16_t classMyData1::conta_fons() const {
    int16_t n = 0;
    for (const auto& f : fons_)
        if (f.sel) ++n;
    return n;
}

// Turns the n-th ticked fund into its position in the whole list. With ticks no, yes, yes, n = 2
// gives 3. The result is 0 when fewer than n funds are ticked.
int16_t classMyData1::busca_fons(int16_t n) const {
    if (n < 1) return 0;
    int16_t seen = 0;
    for (size_t i = 0; i < fons_.size(); ++i)
        if (fons_[i].sel && ++seen == n) return static_cast<int16_t>(i + 1);
    return 0;
}

int16_t classMyData1::gest_sel() const {
    for (size_t i = 0; i < gest_.size(); ++i)
        if (gest_[i].sel) return static_cast<int16_t>(i + 1);
    return 0;
}

int16_t classMyData1::gest_index(int32_t id) const { return IndexOfId(gest_, id); }
int16_t classMyData1::fons_index(int32_t id) const { return IndexOfId(fons_, id); }

// Returns false without reloading when k is already chosen, so its ticks, bounds and restrictions
// are kept. A real change resets all three.
bool classMyData1::select_gestora(int16_t k) {
    CheckIndex(gest_, k, 1, "gest", __PRETTY_FUNCTION__);
    const int16_t s = gest_sel();
    if (s == k) return false;
    // The mark has to move before the loading, because load_fons finds the manager through
    // gest_sel.
    if (s != 0) gest_[static_cast<size_t>(s - 1)].sel = false;
    gest_[static_cast<size_t>(k - 1)].sel = true;
    try {
        load_fons();
    } catch (...) {
        // The new manager's funds could not be read: the old manager stays
        // chosen with its funds and restrictions, as if nothing was picked.
        gest_[static_cast<size_t>(k - 1)].sel = false;
        if (s != 0) gest_[static_cast<size_t>(s - 1)].sel = true;
        throw;
    }
    // Reached only when the new funds were read; up to here the old bounds and restrictions still
    // match the old list.
    load_R1();
    load_R2();
    return true;
}

void classMyData1::select_fons(const std::vector<bool>& ticked) {
    if (ticked.size() != fons_.size())
        throw std::invalid_argument("select_fons: " + std::to_string(ticked.size()) + " flags for " +
                                    std::to_string(fons_.size()) + " funds");
    for (size_t i = 0; i < fons_.size(); ++i) fons_[i].sel = ticked[i];
}

void classMyData1::select_fons_by_id(const std::vector<int32_t>& ids) {
    // Funds not named end up unticked, and a repeated key changes nothing. An unknown key throws
    // before any tick is altered.
    std::vector<bool> ticked(fons_.size(), false);
    for (int32_t id : ids) {
        const int16_t i = fons_index(id);
        if (i == 0) throw std::invalid_argument("no fund with key " + std::to_string(id) + " in the fund list");
        ticked[static_cast<size_t>(i - 1)] = true;
    }
    select_fons(ticked);
}

void classMyData1::put_R2(int16_t k, const std::string& nom, double min, double max,
                          const std::vector<FundCoef>& coefs) {
    MERIVO_REQUIRE(k >= 1 && k <= numR2() + 1, "a restriction's position or the one past the last", "position ", k,
                   " of 1..", numR2() + 1);
    if (R2_.empty()) R2_.push_back(TemplateRestriction());
    // Built aside, so an unknown key throws before a restriction is replaced or added. Funds not
    // named keep 0: with keys 10, 20, 30 and the pair (20, 0.5), the coefficients are 0, 0.5, 0.
    // If a key is repeated, the last pair counts.
    Restriccio r = FreshRestriction(R2_[0], nfons());
    r.nom = nom;
    r.min = min;
    r.max = max;
    for (const FundCoef& c : coefs) {
        const int16_t i = fons_index(c.id);
        if (i == 0) throw std::invalid_argument("no fund with key " + std::to_string(c.id) + " in the fund list");
        r.coef[static_cast<size_t>(i - 1)] = c.coef;
    }
    if (k == numR2() + 1)
        R2_.push_back(std::move(r));
    else
        R2_[static_cast<size_t>(k)] = std::move(r);
}

// Takes a copy of what choosing another manager would reset, for restaura_gestora to put back. The
// template is left out, since it does not depend on the manager.
classMyData1::EstatGestora classMyData1::estat_gestora() const {
    EstatGestora e;
    e.gestora = gest_sel();
    e.fons = fons_;
    e.R1 = R1_;
    if (R2_.size() > 1) e.R2.assign(R2_.begin() + 1, R2_.end());
    return e;
}

void classMyData1::restaura_gestora(const EstatGestora& e) {
    // All the checks come before the first assignment, so a refused state leaves the present one
    // unchanged.
    if (e.gestora < 0 || e.gestora > ngest())
        throw std::invalid_argument("restaura_gestora: manager " + std::to_string(e.gestora) + " outside the list");
    if (e.R1.size() != e.fons.size())
        throw std::invalid_argument("restaura_gestora: " + std::to_string(e.R1.size()) + " bounds for " +
                                    std::to_string(e.fons.size()) + " funds");
    for (const Restriccio& r : e.R2)
        if (r.coef.size() != e.fons.size())
            throw std::invalid_argument("restaura_gestora: a restriction with " + std::to_string(r.coef.size()) +
                                        " coefficients for " + std::to_string(e.fons.size()) + " funds");
    // A loaded fund list always has at least one collective restriction.
    if (e.R2.empty() && !e.fons.empty()) throw std::invalid_argument("restaura_gestora: no collective restriction");
    // A manager of 0 matches no position and leaves none chosen.
    for (size_t i = 0; i < gest_.size(); ++i) gest_[i].sel = static_cast<int>(i + 1) == e.gestora;
    fons_ = e.fons;
    R1_ = e.R1;
    if (R2_.empty()) R2_.push_back(TemplateRestriction());
    // Cuts the list back to the present template before the saved restrictions are added behind
    // it.
    R2_.resize(1);
    R2_.insert(R2_.end(), e.R2.begin(), e.R2.end());
    // A state saved without restrictions still gets an empty one, so position 1 exists even
    // without funds.
    if (R2_.size() == 1) R2_.push_back(Restriccio{});
}

void classMyData1::insert_R2(int16_t k, const Restriccio& r) {
    MERIVO_REQUIRE(k >= 1 && k <= numR2() + 1, "a restriction's position or the one past the last", "position ", k,
                   " of 1..", numR2() + 1);
    if (r.coef.size() != fons_.size())
        throw std::invalid_argument("insert_R2: " + std::to_string(r.coef.size()) + " coefficients for " +
                                    std::to_string(fons_.size()) + " funds");
    if (R2_.empty()) R2_.push_back(TemplateRestriction());
    // The restriction takes position k and pushes the later ones back, where add_R2 inserts a
    // fresh one after the given position.
    R2_.insert(R2_.begin() + k, r);
}

// Gives a copy, so a change has to be written back through set_gest; the accessors below work the
// same way.
Entrada classMyData1::gest(int i) const {
    CheckIndex(gest_, i, 1, "gest", __PRETTY_FUNCTION__);
    return gest_[static_cast<size_t>(i - 1)];
}
void classMyData1::set_gest(int i, const Entrada& e) {
    CheckIndex(gest_, i, 1, "gest", __PRETTY_FUNCTION__);
    // Stores the entry as given and does not untick the others. If two managers are marked,
    // gest_sel returns the first.
    gest_[static_cast<size_t>(i - 1)] = e;
}
Entrada classMyData1::fons(int i) const {
    CheckIndex(fons_, i, 1, "fons", __PRETTY_FUNCTION__);
    return fons_[static_cast<size_t>(i - 1)];
}
void classMyData1::set_fons(int i, const Entrada& e) {
    CheckIndex(fons_, i, 1, "fons", __PRETTY_FUNCTION__);
    fons_[static_cast<size_t>(i - 1)] = e;
}
Interval classMyData1::R1(int i) const {
    CheckIndex(R1_, i, 1, "R1", __PRETTY_FUNCTION__);
    return R1_[static_cast<size_t>(i - 1)];
}
void classMyData1::set_R1(int i, const Interval& v) {
    CheckIndex(R1_, i, 1, "R1", __PRETTY_FUNCTION__);
    R1_[static_cast<size_t>(i - 1)] = v;
}
Restriccio classMyData1::R2(int i) const {
    // Positions start at 0 here, so the template can be read too and the index needs no shift.
    CheckIndex(R2_, i, 0, "R2", __PRETTY_FUNCTION__);
    return R2_[static_cast<size_t>(i)];
}
void classMyData1::set_R2(int i, const Restriccio& r) {
    CheckIndex(R2_, i, 0, "R2", __PRETTY_FUNCTION__);
    // Writing position 0 changes the template, from which add_R2, put_R2 and the resets take their
    // starting values.
    R2_[static_cast<size_t>(i)] = r;
}

}  // namespace merivo
