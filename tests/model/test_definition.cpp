// The list operations of the problem definition.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "core/precondition.h"
#include "model/definition.h"
#include "model/pim_file.h"
#include "model_env.h"

namespace merivo::test {
namespace {

// Restriction names 1..restriction_count in order.
std::vector<std::string> Names(const Definition& d) {
    std::vector<std::string> out;
    // Starts at 1 because entry 0 is the template, which restriction_count does not count.
    for (int i = 1; i <= d.restriction_count(); ++i) out.push_back(d.restriction(i).name);
    return out;
}

// Checks that r is a copy of the template in name and bounds, with one zero coefficient for each
// of fund_count funds. Pass 0 to check the template itself, which has no coefficients.
void ExpectFresh(const LinearRestriction& r, int16_t fund_count) {
    LinearRestriction t = TemplateRestriction();
    EXPECT_EQ(r.name, t.name);
    EXPECT_EQ(r.min, t.min);
    EXPECT_EQ(r.max, t.max);
    EXPECT_EQ(r.n(), fund_count);
    EXPECT_EQ(r.coef, std::vector<double>(static_cast<size_t>(fund_count), 0.0));
}

// Gives the tests a small fund database and makes it the default before a test body runs. A
// Definition built without arguments binds to that default, so it starts with manager Alfa and two
// funds without further calls.
class DefinitionTest : public ModelTest {
protected:
    DefinitionTest() : db_(SmallFundData()) { DefaultDatabase(db_.path()); }

    // A bound definition (manager Alfa, 2 funds) with restrictions A, B, C whose
    // bounds and coefficients tell them apart.
    std::unique_ptr<Definition> WithThree() {
        auto d = std::make_unique<Definition>();
        EXPECT_EQ(d->fund_count(), 2);
        // A new definition already holds one restriction, so two additions make three. The
        // argument is the position to insert after: 1 and then 2 append at the end.
        d->add_restriction(1);
        d->add_restriction(2);
        const char* names[] = {"A", "B", "C"};
        // Entry i gets bounds 0.1i and 0.5 + 0.1i and coefficients i and -i. B, for example, is
        // 0.2 to 0.7 with {2, -2}, so an entry that was mixed up or only partly moved can be
        // recognised.
        for (int i = 1; i <= 3; ++i) d->set_restriction(i, {names[i - 1], 0.1 * i, 0.5 + 0.1 * i, {1.0 * i, -1.0 * i}});
        return d;
    }

    TempFundDb db_;
};

TEST_F(DefinitionTest, AddInsertsAFreshRestrictionAndKeepsTheOthers) {
    // The new restriction goes after position, so it lands at position + 1. Position 0 puts it
    // before A, and position 3, the current count, appends it.
    struct Case {
        int16_t position;
        std::vector<std::string> names;
        int fresh;
    };
    const Case cases[] = {
        {0, {"Dummy restriction", "A", "B", "C"}, 1},
        {1, {"A", "Dummy restriction", "B", "C"}, 2},
        {2, {"A", "B", "Dummy restriction", "C"}, 3},
        {3, {"A", "B", "C", "Dummy restriction"}, 4},
    };
    for (const auto& c : cases) {
        auto d = WithThree();
        d->add_restriction(c.position);
        EXPECT_EQ(d->restriction_count(), 4) << c.position;
        // The list is one longer than the count because the template sits at index 0.
        EXPECT_EQ(d->restriction_list().size(), 5u);
        EXPECT_EQ(Names(*d), c.names) << c.position;
        ExpectFresh(d->restriction(c.fresh), 2);
        for (int i = 1; i <= 4; ++i) {
            if (i == c.fresh) continue;
            LinearRestriction r = d->restriction(i);
            // The expected values come from the letter of the name, not from the index. After an
            // insert at 0, B stands at 3 but must still have minimum 0.2, maximum 0.7 and
            // coefficients {2, -2}.
            int k = r.name[0] - 'A' + 1;
            EXPECT_DOUBLE_EQ(r.min, 0.1 * k);
            EXPECT_DOUBLE_EQ(r.max, 0.5 + 0.1 * k);
            EXPECT_EQ(r.coef, (std::vector<double>{1.0 * k, -1.0 * k}));
        }
        ExpectFresh(d->restriction(0), 0);  // the template itself stays as it was
    }
}

TEST_F(DefinitionTest, DeleteRemovesOrResetsTheLast) {
    struct Case {
        int16_t position;
        std::vector<std::string> names;
    };
    const Case cases[] = {{1, {"B", "C"}}, {2, {"A", "C"}}, {3, {"A", "B"}}};
    for (const auto& c : cases) {
        auto d = WithThree();
        d->delete_restriction(c.position);
        EXPECT_EQ(d->restriction_count(), 2);
        EXPECT_EQ(Names(*d), c.names) << c.position;
        // The entries that move down keep one coefficient per fund.
        EXPECT_EQ(d->restriction(1).coef.size(), 2u);
    }
    auto d = WithThree();
    // Deleting from the back keeps the remaining positions valid: 3, then 2, then 1.
    d->delete_restriction(3);
    d->delete_restriction(2);
    d->delete_restriction(1);  // the only one left is reset, not removed
    EXPECT_EQ(d->restriction_count(), 1);
    // The template and one restriction remain. A bound definition does not go below one
    // restriction, so the last deletion clears B's neighbour A to a fresh entry instead.
    EXPECT_EQ(d->restriction_list().size(), 2u);
    ExpectFresh(d->restriction(1), 2);
}

TEST_F(DefinitionTest, PositionsOutsideTheListThrowAndChangeNothing) {
    auto d = WithThree();
    // With three restrictions an insert takes positions 0 to 3 and a delete takes 1 to 3, so both
    // are tried just outside their own range.
    EXPECT_THROW(d->add_restriction(-1), PreconditionError);
    EXPECT_THROW(d->add_restriction(4), PreconditionError);
    EXPECT_THROW(d->delete_restriction(0), PreconditionError);
    EXPECT_THROW(d->delete_restriction(4), PreconditionError);
    EXPECT_EQ(Names(*d), (std::vector<std::string>{"A", "B", "C"}));

    EXPECT_THROW(d->manager(0), PreconditionError);
    EXPECT_THROW(d->manager(d->manager_count() + 1), PreconditionError);
    EXPECT_THROW(d->fund(0), PreconditionError);
    EXPECT_THROW(d->set_fund(3, {}), PreconditionError);
    EXPECT_THROW(d->fund_bounds(3), PreconditionError);
    EXPECT_THROW(d->set_fund_bounds(0, {}), PreconditionError);
    EXPECT_THROW(d->restriction(-1), PreconditionError);
    EXPECT_THROW(d->restriction(4), PreconditionError);
    // Index 0 is valid for reading restrictions because the template is there. Managers and funds
    // have no such entry, so 0 throws for them.
    EXPECT_NO_THROW(d->restriction(0));

    // The error names the accessor and the index that came, not the check.
    try {
        d->fund_bounds(3);
        // Reached only if the call above did not throw. The try block is needed because the test
        // reads the error's contents, not just its type.
        ADD_FAILURE() << "no error";
    } catch (const PreconditionError& e) {
        EXPECT_NE(e.Function().find("Definition::fund_bounds"), std::string::npos) << e.Function();
        // The text holds the accessor, the index passed and the valid range, here 3 against the
        // two funds 1..2.
        EXPECT_EQ(e.Came(), "fund_bounds index 3 of 1..2");
    }
}

TEST_F(DefinitionTest, RecordsAreCopiedInAndOut) {
    auto d = WithThree();
    LinearRestriction r = d->restriction(2);
    r.coef[0] = 99;
    EXPECT_EQ(d->restriction(2).coef[0], 2.0);  // reading gave a copy
    d->set_restriction(2, r);
    r.coef[0] = 7;
    EXPECT_EQ(d->restriction(2).coef[0], 99.0);  // writing kept a copy
    d->add_restriction(0);  // moving entries up copies them whole
    // The insert at 0 moved the restriction from 2 to 3, and the edited coefficient 99 must have
    // moved with it.
    EXPECT_EQ(d->restriction(3).coef[0], 99.0);
    ListEntry f = d->fund(2);
    f.selected = false;
    d->set_fund(2, f);
    EXPECT_FALSE(d->fund(2).selected);
    // Writing back a changed copy alters only what was changed: the flag is off and the key is the
    // same.
    EXPECT_EQ(d->fund(2).id, f.id);
}

TEST(DefinitionLists, CountAndFindSelectedFunds) {
    // NoBind leaves the definition without a database, so its lists start empty and the test can
    // fill them by hand. With nothing selected, the lookups answer 0, which is no valid position.
    Definition d{Definition::NoBind{}};
    EXPECT_EQ(d.selected_fund_count(), 0);
    EXPECT_EQ(d.selected_fund(1), 0);
    EXPECT_EQ(d.selected_manager(), 0);

    const bool selected[] = {true, false, true, true, false};
    for (int i = 0; i < 5; ++i) d.fund_list().push_back({100 + i, "F" + std::to_string(i + 1), selected[i]});
    EXPECT_EQ(d.selected_fund_count(), 3);
    struct Case {
        int16_t n;
        int16_t index;
    };
    // selected_fund turns "the n-th selected fund" into its position in the whole list. Funds 1, 3
    // and 4 are selected, so n = 2 gives 3 and n = 3 gives 4. An n below 1 or beyond the third
    // gives 0.
    for (Case c : {Case{1, 1}, Case{2, 3}, Case{3, 4}, Case{4, 0}, Case{0, 0}, Case{-1, 0}})
        EXPECT_EQ(d.selected_fund(c.n), c.index) << c.n;

    for (auto& f : d.fund_list()) f.selected = false;
    EXPECT_EQ(d.selected_fund_count(), 0);
    EXPECT_EQ(d.selected_fund(1), 0);

    d.manager_list() = {{1, "a", false}, {2, "b", true}, {3, "c", true}};
    // Two managers are marked, and the first of them wins.
    EXPECT_EQ(d.selected_manager(), 2);
}

// The editing operations the document's pages and merivo-solve use, each case
// from a fresh definition (manager Alfa: funds 10 "Alfa Renda" and 11 "Comú Mixt").
TEST_F(DefinitionTest, EditingOperations) {
    using Coefs = std::vector<Definition::FundCoef>;
    // What a restriction looks like after a reset under a manager with two funds: the template's
    // name and bounds and two zero coefficients.
    const LinearRestriction fresh2{"Dummy restriction", 0, 1, {0, 0}};
    // A row holds an edit and the full state expected after it: fund keys, ticks, bounds and
    // restrictions. An edit that touches something beyond its purpose therefore fails too.
    struct Case {
        const char* name;
        std::function<void(Definition&)> edit;
        std::vector<int32_t> ids;
        std::vector<bool> selected;
        std::vector<Interval> fund_bounds;
        std::vector<LinearRestriction> restrictions;  // 1 ... restriction_count
    };
    const std::vector<Case> cases = {
        {"manager change resets bounds and restrictions",
         [](Definition& d) {
             // Bounds, ticks and restrictions are all moved off their defaults first, so the
             // change of manager has something to reset. Fund 11 is run by both managers, and it
             // too comes back ticked with bounds 0 to 1.
             d.set_fund_bounds(1, {0.2, 0.4});
             d.select_funds({false, true});
             d.put_restriction(2, "X", 0.1, 0.2, {{10, 1}});
             EXPECT_TRUE(d.select_manager(2));
         },
         {12, 11},
         {true, true},
         {{0, 1}, {0, 1}},
         {fresh2}},
        {"picking the manager already chosen changes nothing",
         [](Definition& d) {
             d.set_fund_bounds(1, {0.2, 0.4});
             d.select_funds({false, true});
             // The result tells whether the manager changed. False here means that the edits made
             // just before must survive.
             EXPECT_FALSE(d.select_manager(1));
         },
         {10, 11},
         {false, true},
         {{0.2, 0.4}, {0, 1}},
         {fresh2}},
        {"a manager without funds",
         [](Definition& d) { EXPECT_TRUE(d.select_manager(3)); },
         {},
         {},
         {},
         {{"Dummy restriction", 0, 1, {}}}},
        {"back to the first manager after another",
         [](Definition& d) {
             // Manager 3 has no funds, so the fund list is emptied in between. Going back has to
             // load manager 1's funds again, ticked and with default bounds.
             d.select_manager(3);
             d.select_manager(1);
         },
         {10, 11},
         {true, true},
         {{0, 1}, {0, 1}},
         {fresh2}},
        {"unticking a fund keeps its bounds for when it is ticked again",
         [](Definition& d) {
             d.set_fund_bounds(2, {0.1, 0.3});
             // The restriction also puts a coefficient on fund 11, to show that unticking the fund
             // keeps its coefficient 2 as well as its bounds.
             d.put_restriction(1, "G", 0, 1, {{11, 2}});
             d.select_funds({true, false});
             EXPECT_EQ(d.selected_fund_count(), 1);
             d.select_funds({true, true});
         },
         {10, 11},
         {true, true},
         {{0, 1}, {0.1, 0.3}},
         {{"G", 0, 1, {0, 2}}}},
        {"funds chosen by key",
         [](Definition& d) { d.select_funds_by_id({11}); },
         {10, 11},
         {false, true},
         {{0, 1}, {0, 1}},
         {fresh2}},
        {"no fund chosen",
         [](Definition& d) { d.select_funds_by_id({}); },
         {10, 11},
         {false, false},
         {{0, 1}, {0, 1}},
         {fresh2}},
        {"a restriction by fund keys replaces the first",
         [](Definition& d) {
             // Position 1 is taken, so the entry is replaced. Fund 10 is not among the pairs and
             // gets 0, which gives {0, 1} in fund order.
             d.put_restriction(1, "Xips", 0, 0.3, Coefs{{11, 1}});
         },
         {10, 11},
         {true, true},
         {{0, 1}, {0, 1}},
         {{"Xips", 0, 0.3, {0, 1}}}},
        {"restrictions appended after the last, a key given twice keeps the last",
         [](Definition& d) {
             d.put_restriction(2, "Y", -1, 1, Coefs{{10, 2.5}, {11, -1}});
             // Position 3 is one past the two existing restrictions, so this appends. Key 10 comes
             // twice, and 3 replaces 1 instead of being added to it: the result is {3, 0}.
             d.put_restriction(3, "Z", 0.5, 0.5, Coefs{{10, 1}, {10, 3}});
         },
         {10, 11},
         {true, true},
         {{0, 1}, {0, 1}},
         {fresh2, {"Y", -1, 1, {2.5, -1}}, {"Z", 0.5, 0.5, {3, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so no edit sees the effects of an earlier one.
        auto d = std::make_unique<Definition>();
        c.edit(*d);
        std::vector<int32_t> ids;
        std::vector<bool> selected;
        for (const ListEntry& f : d->fund_list()) {
            ids.push_back(f.id);
            selected.push_back(f.selected);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(selected, c.selected);
        // An ASSERT, because the loop below indexes both lists by the expected size and would read
        // past the end of a shorter one.
        ASSERT_EQ(d->fund_bounds_list().size(), c.fund_bounds.size());
        for (size_t i = 0; i < c.fund_bounds.size(); ++i) {
            EXPECT_EQ(d->fund_bounds_list()[i].min, c.fund_bounds[i].min) << i;
            EXPECT_EQ(d->fund_bounds_list()[i].max, c.fund_bounds[i].max) << i;
        }
        ASSERT_EQ(d->restriction_count(), static_cast<int16_t>(c.restrictions.size()));
        for (int k = 1; k <= d->restriction_count(); ++k) {
            const LinearRestriction r = d->restriction(k), &want = c.restrictions[static_cast<size_t>(k - 1)];
            EXPECT_EQ(r.name, want.name) << k;
            EXPECT_EQ(r.min, want.min) << k;
            EXPECT_EQ(r.max, want.max) << k;
            EXPECT_EQ(r.coef, want.coef) << k;
            // A restriction must have as many coefficients as there are funds, also after the
            // number of funds has changed.
            EXPECT_EQ(r.n(), d->fund_count()) << k;
        }
        // No edit may give the template coefficients or alter its name and bounds, since new
        // restrictions are compared with it.
        ExpectFresh(d->restriction(0), 0);
    }
}

// The inverses the undo of an edit uses give back the definition exactly.
TEST_F(DefinitionTest, InversesGiveBackTheDefinition) {
    auto d = WithThree();
    d->set_fund_bounds(2, {0.15, 0.45});
    d->select_funds({true, false});
    // The formatted text serves as a snapshot of the definition, so one string comparison covers
    // everything that FormatPIM writes.
    const std::string before = FormatPIM(*d);

    const Definition::ManagerState was = d->manager_state();
    ASSERT_TRUE(d->select_manager(2));
    const Definition::ManagerState other = d->manager_state();
    // Proves that the change of manager shows in the text. Otherwise the equalities that follow
    // would say nothing.
    EXPECT_NE(FormatPIM(*d), before);
    d->restore_manager_state(was);
    EXPECT_EQ(FormatPIM(*d), before);
    // A state can be put back in either direction, as undo and then redo would need. Manager 2's
    // state has its single fresh restriction.
    d->restore_manager_state(other);
    EXPECT_EQ(d->selected_manager(), 2);
    EXPECT_EQ(d->restriction_count(), 1);
    // Back to the first state, because the loop below needs the three restrictions and compares
    // with the same text.
    d->restore_manager_state(was);

    for (int16_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const LinearRestriction removed = d->restriction(k);
        d->delete_restriction(k);
        // insert_restriction takes the position the entry will have, unlike add_restriction, which
        // takes the one before it. For k = 3 two entries are left after the delete, and inserting
        // at 3 appends.
        d->insert_restriction(k, removed);
        EXPECT_EQ(FormatPIM(*d), before);
    }
    // The parameters are a plain value: a copy taken before the edit is enough to undo it.
    const auto p = d->parameters;
    d->parameters.return_count = 9;
    d->parameters.rate = 4.5;
    d->parameters = p;
    EXPECT_EQ(FormatPIM(*d), before);
}

TEST_F(DefinitionTest, RefusedEditsChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(Definition&)> edit;
    };
    // The lambdas run on a definition with manager 1 of three, two funds and three restrictions.
    // The positions and sizes in the rows are wrong only in relation to that state.
    const std::vector<Case> cases = {
        {"manager 0", [](Definition& d) { d.select_manager(0); }},
        {"manager past the last", [](Definition& d) { d.select_manager(4); }},
        {"one flag for two funds", [](Definition& d) { d.select_funds({false}); }},
        {"a key the manager does not run",
         [](Definition& d) {
             // Key 11 is valid and 12 is not. The call must refuse the whole list, without ticking
             // 11 first.
             d.select_funds_by_id({11, 12});
         }},
        {"restriction 0", [](Definition& d) { d.put_restriction(0, "X", 0, 1, {}); }},
        {"restriction past the end", [](Definition& d) { d.put_restriction(5, "X", 0, 1, {}); }},
        {"restriction on a key not listed",
         [](Definition& d) {
             // The valid pair for 10 comes before the unknown key 12, so a version that wrote
             // while still checking would leave a changed restriction behind.
             d.put_restriction(1, "X", 0, 1, {{10, 1}, {12, 1}});
         }},
        {"inserted past the end", [](Definition& d) { d.insert_restriction(5, d.restriction(1)); }},
        {"inserted with one coefficient for two funds",
         [](Definition& d) {
             d.insert_restriction(1, {"X", 0, 1, {1.0}});
         }},
        {"state of a manager not listed",
         [](Definition& d) {
             auto e = d.manager_state();
             // manager_state gives a copy. Spoiling it leaves the definition alone, and only the
             // restore has to refuse it.
             e.manager = 4;
             d.restore_manager_state(e);
         }},
        {"state with a bound too few",
         [](Definition& d) {
             auto e = d.manager_state();
             e.fund_bounds.pop_back();
             d.restore_manager_state(e);
         }},
        {"state with a restriction not indexed like its funds",
         [](Definition& d) {
             auto e = d.manager_state();
             // This restriction now has three coefficients for two funds.
             e.restrictions[1].coef.push_back(0);
             d.restore_manager_state(e);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = WithThree();
        // Bounds, ticks and a restriction are moved off their defaults, so a refused edit that
        // reset any of them would show in the text.
        d->set_fund_bounds(1, {0.2, 0.4});
        d->select_funds({true, false});
        d->put_restriction(3, "C", 0.3, 0.8, {{10, 3}});
        const std::string before = FormatPIM(*d);
        // The type of the error is left open here: what matters is that the edit throws and the
        // text stays the same.
        EXPECT_ANY_THROW(c.edit(*d));
        EXPECT_EQ(FormatPIM(*d), before);
    }
}

}  // namespace
}  // namespace merivo::test
