// The list operations of the problem definition.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "core/precondition.h"
#include "model/classMyData1.h"
#include "model/pimfile.h"
#include "model_env.h"

namespace merivo::test {
namespace {

// Restriction names 1..numR2 in order.
std::vector<std::string> Names(const classMyData1& d) {
    std::vector<std::string> out;
    for (int i = 1; i <= d.numR2(); ++i) out.push_back(d.R2(i).nom);
    return out;
}

void ExpectFresh(const Restriccio& r, int16_t nfons) {
    Restriccio t = TemplateRestriction();
    EXPECT_EQ(r.nom, t.nom);
    EXPECT_EQ(r.min, t.min);
    EXPECT_EQ(r.max, t.max);
    EXPECT_EQ(r.n(), nfons);
    EXPECT_EQ(r.coef, std::vector<double>(static_cast<size_t>(nfons), 0.0));
}

class Definition : public ModelTest {
protected:
    Definition() : db_(SmallFundData()) { DefaultDatabase(db_.path()); }

    // A bound definition (manager Alfa, 2 funds) with restrictions A, B, C whose
    // bounds and coefficients tell them apart.
    std::unique_ptr<classMyData1> WithThree() {
        auto d = std::make_unique<classMyData1>();
        EXPECT_EQ(d->nfons(), 2);
        d->add_R2(1);
        d->add_R2(2);
        const char* names[] = {"A", "B", "C"};
        for (int i = 1; i <= 3; ++i) d->set_R2(i, {names[i - 1], 0.1 * i, 0.5 + 0.1 * i, {1.0 * i, -1.0 * i}});
        return d;
    }

    TempFundDb db_;
};

TEST_F(Definition, AddInsertsAFreshRestrictionAndKeepsTheOthers) {
    struct Case {
        int16_t psv;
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
        d->add_R2(c.psv);
        EXPECT_EQ(d->numR2(), 4) << c.psv;
        EXPECT_EQ(d->R2_list().size(), 5u);
        EXPECT_EQ(Names(*d), c.names) << c.psv;
        ExpectFresh(d->R2(c.fresh), 2);
        for (int i = 1; i <= 4; ++i) {
            if (i == c.fresh) continue;
            Restriccio r = d->R2(i);
            int k = r.nom[0] - 'A' + 1;
            EXPECT_DOUBLE_EQ(r.min, 0.1 * k);
            EXPECT_DOUBLE_EQ(r.max, 0.5 + 0.1 * k);
            EXPECT_EQ(r.coef, (std::vector<double>{1.0 * k, -1.0 * k}));
        }
        ExpectFresh(d->R2(0), 0);  // the template itself stays as it was
    }
}

TEST_F(Definition, DeleteRemovesOrResetsTheLast) {
    struct Case {
        int16_t psv;
        std::vector<std::string> names;
    };
    const Case cases[] = {{1, {"B", "C"}}, {2, {"A", "C"}}, {3, {"A", "B"}}};
    for (const auto& c : cases) {
        auto d = WithThree();
        d->delete_R2(c.psv);
        EXPECT_EQ(d->numR2(), 2);
        EXPECT_EQ(Names(*d), c.names) << c.psv;
        EXPECT_EQ(d->R2(1).coef.size(), 2u);
    }
    auto d = WithThree();
    d->delete_R2(3);
    d->delete_R2(2);
    d->delete_R2(1);  // the only one left is reset, not removed
    EXPECT_EQ(d->numR2(), 1);
    EXPECT_EQ(d->R2_list().size(), 2u);
    ExpectFresh(d->R2(1), 2);
}

TEST_F(Definition, PositionsOutsideTheListThrowAndChangeNothing) {
    auto d = WithThree();
    EXPECT_THROW(d->add_R2(-1), PreconditionError);
    EXPECT_THROW(d->add_R2(4), PreconditionError);
    EXPECT_THROW(d->delete_R2(0), PreconditionError);
    EXPECT_THROW(d->delete_R2(4), PreconditionError);
    EXPECT_EQ(Names(*d), (std::vector<std::string>{"A", "B", "C"}));

    EXPECT_THROW(d->gest(0), PreconditionError);
    EXPECT_THROW(d->gest(d->ngest() + 1), PreconditionError);
    EXPECT_THROW(d->fons(0), PreconditionError);
    EXPECT_THROW(d->set_fons(3, {}), PreconditionError);
    EXPECT_THROW(d->R1(3), PreconditionError);
    EXPECT_THROW(d->set_R1(0, {}), PreconditionError);
    EXPECT_THROW(d->R2(-1), PreconditionError);
    EXPECT_THROW(d->R2(4), PreconditionError);
    EXPECT_NO_THROW(d->R2(0));

    // The error names the accessor and the index that came, not the check.
    try {
        d->R1(3);
        ADD_FAILURE() << "no error";
    } catch (const PreconditionError& e) {
        EXPECT_NE(e.Function().find("classMyData1::R1"), std::string::npos) << e.Function();
        EXPECT_EQ(e.Came(), "R1 index 3 of 1..2");
    }
}

TEST_F(Definition, RecordsAreCopiedInAndOut) {
    auto d = WithThree();
    Restriccio r = d->R2(2);
    r.coef[0] = 99;
    EXPECT_EQ(d->R2(2).coef[0], 2.0);  // reading gave a copy
    d->set_R2(2, r);
    r.coef[0] = 7;
    EXPECT_EQ(d->R2(2).coef[0], 99.0);  // writing kept a copy
    d->add_R2(0);  // moving entries up copies them whole
    EXPECT_EQ(d->R2(3).coef[0], 99.0);
    Entrada f = d->fons(2);
    f.sel = false;
    d->set_fons(2, f);
    EXPECT_FALSE(d->fons(2).sel);
    EXPECT_EQ(d->fons(2).id, f.id);
}

TEST(DefinitionLists, CountAndFindSelectedFunds) {
    classMyData1 d{classMyData1::NoBind{}};
    EXPECT_EQ(d.conta_fons(), 0);
    EXPECT_EQ(d.busca_fons(1), 0);
    EXPECT_EQ(d.gest_sel(), 0);

    const bool sel[] = {true, false, true, true, false};
    for (int i = 0; i < 5; ++i) d.fons_list().push_back({100 + i, "F" + std::to_string(i + 1), sel[i]});
    EXPECT_EQ(d.conta_fons(), 3);
    struct Case {
        int16_t n;
        int16_t index;
    };
    for (Case c : {Case{1, 1}, Case{2, 3}, Case{3, 4}, Case{4, 0}, Case{0, 0}, Case{-1, 0}})
        EXPECT_EQ(d.busca_fons(c.n), c.index) << c.n;

    for (auto& f : d.fons_list()) f.sel = false;
    EXPECT_EQ(d.conta_fons(), 0);
    EXPECT_EQ(d.busca_fons(1), 0);

    d.gest_list() = {{1, "a", false}, {2, "b", true}, {3, "c", true}};
    EXPECT_EQ(d.gest_sel(), 2);
}

// The editing operations the document's pages and merivo-solve use, each case
// from a fresh definition (manager Alfa: funds 10 "Alfa Renda" and 11 "Comú Mixt").
TEST_F(Definition, EditingOperations) {
    using Coefs = std::vector<classMyData1::FundCoef>;
    const Restriccio fresh2{"Dummy restriction", 0, 1, {0, 0}};
    struct Case {
        const char* name;
        std::function<void(classMyData1&)> edit;
        std::vector<int32_t> ids;
        std::vector<bool> sel;
        std::vector<Interval> R1;
        std::vector<Restriccio> R2;  // 1 ... numR2
    };
    const std::vector<Case> cases = {
        {"manager change resets bounds and restrictions",
         [](classMyData1& d) {
             d.set_R1(1, {0.2, 0.4});
             d.select_fons({false, true});
             d.put_R2(2, "X", 0.1, 0.2, {{10, 1}});
             EXPECT_TRUE(d.select_gestora(2));
         },
         {12, 11},
         {true, true},
         {{0, 1}, {0, 1}},
         {fresh2}},
        {"picking the manager already chosen changes nothing",
         [](classMyData1& d) {
             d.set_R1(1, {0.2, 0.4});
             d.select_fons({false, true});
             EXPECT_FALSE(d.select_gestora(1));
         },
         {10, 11},
         {false, true},
         {{0.2, 0.4}, {0, 1}},
         {fresh2}},
        {"a manager without funds",
         [](classMyData1& d) { EXPECT_TRUE(d.select_gestora(3)); },
         {},
         {},
         {},
         {{"Dummy restriction", 0, 1, {}}}},
        {"back to the first manager after another",
         [](classMyData1& d) {
             d.select_gestora(3);
             d.select_gestora(1);
         },
         {10, 11},
         {true, true},
         {{0, 1}, {0, 1}},
         {fresh2}},
        {"unticking a fund keeps its bounds for when it is ticked again",
         [](classMyData1& d) {
             d.set_R1(2, {0.1, 0.3});
             d.put_R2(1, "G", 0, 1, {{11, 2}});
             d.select_fons({true, false});
             EXPECT_EQ(d.conta_fons(), 1);
             d.select_fons({true, true});
         },
         {10, 11},
         {true, true},
         {{0, 1}, {0.1, 0.3}},
         {{"G", 0, 1, {0, 2}}}},
        {"funds chosen by key",
         [](classMyData1& d) { d.select_fons_by_id({11}); },
         {10, 11},
         {false, true},
         {{0, 1}, {0, 1}},
         {fresh2}},
        {"no fund chosen",
         [](classMyData1& d) { d.select_fons_by_id({}); },
         {10, 11},
         {false, false},
         {{0, 1}, {0, 1}},
         {fresh2}},
        {"a restriction by fund keys replaces the first",
         [](classMyData1& d) {
             d.put_R2(1, "Xips", 0, 0.3, Coefs{{11, 1}});
         },
         {10, 11},
         {true, true},
         {{0, 1}, {0, 1}},
         {{"Xips", 0, 0.3, {0, 1}}}},
        {"restrictions appended after the last, a key given twice keeps the last",
         [](classMyData1& d) {
             d.put_R2(2, "Y", -1, 1, Coefs{{10, 2.5}, {11, -1}});
             d.put_R2(3, "Z", 0.5, 0.5, Coefs{{10, 1}, {10, 3}});
         },
         {10, 11},
         {true, true},
         {{0, 1}, {0, 1}},
         {fresh2, {"Y", -1, 1, {2.5, -1}}, {"Z", 0.5, 0.5, {3, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = std::make_unique<classMyData1>();
        c.edit(*d);
        std::vector<int32_t> ids;
        std::vector<bool> sel;
        for (const Entrada& f : d->fons_list()) {
            ids.push_back(f.id);
            sel.push_back(f.sel);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(sel, c.sel);
        ASSERT_EQ(d->R1_list().size(), c.R1.size());
        for (size_t i = 0; i < c.R1.size(); ++i) {
            EXPECT_EQ(d->R1_list()[i].min, c.R1[i].min) << i;
            EXPECT_EQ(d->R1_list()[i].max, c.R1[i].max) << i;
        }
        ASSERT_EQ(d->numR2(), static_cast<int16_t>(c.R2.size()));
        for (int k = 1; k <= d->numR2(); ++k) {
            const Restriccio r = d->R2(k), &want = c.R2[static_cast<size_t>(k - 1)];
            EXPECT_EQ(r.nom, want.nom) << k;
            EXPECT_EQ(r.min, want.min) << k;
            EXPECT_EQ(r.max, want.max) << k;
            EXPECT_EQ(r.coef, want.coef) << k;
            EXPECT_EQ(r.n(), d->nfons()) << k;
        }
        ExpectFresh(d->R2(0), 0);
    }
}

// The inverses the undo of an edit uses give back the definition exactly.
TEST_F(Definition, InversesGiveBackTheDefinition) {
    auto d = WithThree();
    d->set_R1(2, {0.15, 0.45});
    d->select_fons({true, false});
    const std::string before = FormatPIM(*d);

    const classMyData1::EstatGestora was = d->estat_gestora();
    ASSERT_TRUE(d->select_gestora(2));
    const classMyData1::EstatGestora other = d->estat_gestora();
    EXPECT_NE(FormatPIM(*d), before);
    d->restaura_gestora(was);
    EXPECT_EQ(FormatPIM(*d), before);
    d->restaura_gestora(other);
    EXPECT_EQ(d->gest_sel(), 2);
    EXPECT_EQ(d->numR2(), 1);
    d->restaura_gestora(was);

    for (int16_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const Restriccio removed = d->R2(k);
        d->delete_R2(k);
        d->insert_R2(k, removed);
        EXPECT_EQ(FormatPIM(*d), before);
    }
    const auto p = d->parametres();
    d->nreturns = 9;
    d->tint = 4.5;
    d->set_parametres(p);
    EXPECT_EQ(FormatPIM(*d), before);
}

TEST_F(Definition, RefusedEditsChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(classMyData1&)> edit;
    };
    const std::vector<Case> cases = {
        {"manager 0", [](classMyData1& d) { d.select_gestora(0); }},
        {"manager past the last", [](classMyData1& d) { d.select_gestora(4); }},
        {"one flag for two funds", [](classMyData1& d) { d.select_fons({false}); }},
        {"a key the manager does not run",
         [](classMyData1& d) {
             d.select_fons_by_id({11, 12});
         }},
        {"restriction 0", [](classMyData1& d) { d.put_R2(0, "X", 0, 1, {}); }},
        {"restriction past the end", [](classMyData1& d) { d.put_R2(5, "X", 0, 1, {}); }},
        {"restriction on a key not listed",
         [](classMyData1& d) {
             d.put_R2(1, "X", 0, 1, {{10, 1}, {12, 1}});
         }},
        {"inserted past the end", [](classMyData1& d) { d.insert_R2(5, d.R2(1)); }},
        {"inserted with one coefficient for two funds",
         [](classMyData1& d) {
             d.insert_R2(1, {"X", 0, 1, {1.0}});
         }},
        {"state of a manager not listed",
         [](classMyData1& d) {
             auto e = d.estat_gestora();
             e.gestora = 4;
             d.restaura_gestora(e);
         }},
        {"state with a bound too few",
         [](classMyData1& d) {
             auto e = d.estat_gestora();
             e.R1.pop_back();
             d.restaura_gestora(e);
         }},
        {"state with a restriction not indexed like its funds",
         [](classMyData1& d) {
             auto e = d.estat_gestora();
             e.R2[1].coef.push_back(0);
             d.restaura_gestora(e);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = WithThree();
        d->set_R1(1, {0.2, 0.4});
        d->select_fons({true, false});
        d->put_R2(3, "C", 0.3, 0.8, {{10, 3}});
        const std::string before = FormatPIM(*d);
        EXPECT_ANY_THROW(c.edit(*d));
        EXPECT_EQ(FormatPIM(*d), before);
    }
}

}  // namespace
}  // namespace merivo::test
