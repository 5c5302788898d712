// The checks of what a user types: each case a text, whether it is taken,
// what the definition then holds, and the message that refuses it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "core/regional.h"
#include "model/definition.h"
#include "model/parameter_checks.h"

namespace merivo {
namespace {

// A comma locale with '.' groups: what the desktop's users type.
class CommaRegional : public ::testing::Test {
protected:
    // The checks read the regional settings of the process, so they have to be in place before a
    // test body parses any text.
    void SetUp() override {
        Regional r;
        r.decimal = ",";
        r.group = ".";
        r.dateOrder = DateOrder::DMY;
        r.dateSep = "/";
        SetRegional(r);
    }
    // Puts back a default Regional, so that later tests in the same process do not parse with a
    // decimal comma.
    void TearDown() override { SetRegional(Regional{}); }
};

// The messages are compared in full, so a change of wording in the checks has to be made here as
// well.
const char* const kDate = "El camp Última data ha de contenir una data";
const char* const kReturns = "El número de returns ha de ser un enter superior a 2";
const char* const kLag = "El lag ha de ser un enter superior a 0";
const char* const kLambda = "Lambda ha de ser un real";
const char* const kFixed = "El valor fixat ha de ser un real";
const char* const kPoints = "El número de punts de la frontera ha de ser un enter fins a 32767";
const char* const kRate = "El tipus d'interés ha de ser un real";

// One typed text and its outcome. Rows that are refused leave held at 0, which is not read for
// them: they compare with the value from before the call.
struct ParameterCase {
    ParamMember member;
    const char* text;
    const char* message;  // nullptr: taken
    double held = 0;  // what the member holds once taken
};

// Reads any parameter as a double, so that one table can cover whole numbers, reals and dates. A
// date is represented by its day number.
double Of(const Definition& d, ParamMember m) {
    switch (m) {
        case ParamMember::problem_type: return d.parameters.problem_type;
        case ParamMember::last_date: return d.parameters.last_date.day;
        case ParamMember::return_count: return d.parameters.return_count;
        case ParamMember::lag: return d.parameters.lag;
        case ParamMember::lambda: return d.parameters.lambda;
        case ParamMember::fixed_value: return d.parameters.fixed_value;
        case ParamMember::point_count: return d.parameters.point_count;
        case ParamMember::rate: return d.parameters.rate;
        case ParamMember::smoothing: return d.parameters.smoothing;
    }
    // NaN equals nothing, not even itself, so a member without a case above would fail its
    // comparisons rather than pass by chance.
    return NAN;
}

TEST_F(CommaRegional, EachParameterTakesItsOwnFormAndRefusesWithItsFieldsMessage) {
    const double dec29 = Date::FromYmd(2017, 12, 29).day;
    // The rows sit on the edges of each rule. A return count of 3 is taken and 2 refused; 32767 is
    // taken and 32768 refused. The forms differ too: return counts refuse "25,0" although its
    // value is whole, while point counts take "2,5" and round it to 2, and "3,5" to 4.
    const ParameterCase cases[] = {
        {ParamMember::last_date, "29/12/2017", nullptr, dec29},
        {ParamMember::last_date, "31/02/2017", kDate},
        {ParamMember::last_date, "ahir", kDate},
        {ParamMember::return_count, "250", nullptr, 250},
        {ParamMember::return_count, "3", nullptr, 3},
        {ParamMember::return_count, "2", kReturns},
        {ParamMember::return_count, "0250", kReturns},  // "#######": no leading zero
        {ParamMember::return_count, "25,0", kReturns},
        {ParamMember::return_count, "32767", nullptr, 32767},
        {ParamMember::return_count, "32768", kReturns},  // does not fit 16 bits
        {ParamMember::lag, "5", nullptr, 5},
        {ParamMember::lag, "0", kLag},
        {ParamMember::lag, "1,5", kLag},
        {ParamMember::lambda, "0,94", nullptr, 0.94},
        {ParamMember::lambda, "-3", nullptr, -3},  // its range is the analysis' check
        {ParamMember::lambda, "x", kLambda},
        {ParamMember::fixed_value, "1,5", nullptr, 1.5},
        {ParamMember::fixed_value, "1.5", nullptr, 1.5},  // '.' cannot group "1.5": the C form
        {ParamMember::fixed_value, "", kFixed},
        {ParamMember::point_count, "20", nullptr, 20},
        {ParamMember::point_count, "2,5", nullptr, 2},  // halves to the even neighbour
        {ParamMember::point_count, "3,5", nullptr, 4},
        {ParamMember::point_count, "40000", kPoints},
        {ParamMember::point_count, "x", kPoints},
        {ParamMember::rate, "0,03", nullptr, 0.03},
        {ParamMember::rate, "x", kRate},
        {ParamMember::problem_type, "5", nullptr, 5},
        {ParamMember::problem_type, "6", "tproblem must be a whole number from 0 to 5"},
        {ParamMember::problem_type, "05", "tproblem must be a whole number from 0 to 5"},
        {ParamMember::smoothing, "1", nullptr, 1},
        {ParamMember::smoothing, "2", "suavitzat must be a whole number from 0 to 1"},
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(std::string(ParamMemberName(c.member)) + " '" + c.text + "'");
        // A new definition per row, so the value read before the call is the constructor's own and
        // not one left by an earlier row.
        Definition d{Definition::NoBind{}};
        const double before = Of(d, c.member);
        auto message = SetParameter(d.parameters, c.member, c.text);
        if (c.message) {
            // value_or puts "(taken)" in place of a missing message, so a text that was wrongly
            // accepted fails with a readable difference.
            EXPECT_EQ(message.value_or("(taken)"), c.message);
            EXPECT_EQ(Of(d, c.member), before);  // a refused text writes nothing
        } else {
            EXPECT_EQ(message, std::nullopt);
            EXPECT_DOUBLE_EQ(Of(d, c.member), c.held);
        }
    }
}

TEST(ParamMembers, AreFoundByTheNameTheToolAndTheMessagesUse) {
    // The loop relies on the enumerators running from 0 without gaps and on smoothing being the
    // last. A member added after smoothing would not be visited until this bound is changed.
    for (int i = 0; i <= static_cast<int>(ParamMember::smoothing); ++i) {
        const auto m = static_cast<ParamMember>(i);
        EXPECT_EQ(ParamMemberByName(ParamMemberName(m)), m);
    }
    // Names are matched with their case: "Lambda" is unknown while "lambda" is found.
    EXPECT_EQ(ParamMemberByName("Lambda"), std::nullopt);
    Definition d{Definition::NoBind{}};
    // An unknown name comes back as a message, in the same way as a bad value, so the caller has
    // one path for both.
    EXPECT_EQ(SetParameter(d.parameters, "Lambda", "1").value_or(""), "unknown parameter: Lambda");
    // This test does not use the comma fixture, so the value is written with a point.
    EXPECT_EQ(SetParameter(d.parameters, "lambda", "0.5"), std::nullopt);
    EXPECT_EQ(d.parameters.lambda, 0.5);
}

TEST_F(CommaRegional, TheToolsDateIsIsoWhateverTheRegionalForm) {
    Definition d{Definition::NoBind{}};
    EXPECT_EQ(SetParameterArg(d.parameters, "ldata", "2017-12-29"), std::nullopt);
    EXPECT_EQ(d.parameters.last_date, Date::FromYmd(2017, 12, 29));
    // Four ways to miss the form: the regional order, a day of one digit, a day that does not
    // exist, and a character left over after a valid date.
    for (const char* text : {"29/12/2017", "2017-12-9", "2017-02-30", "2017-12-29x"})
        EXPECT_EQ(SetParameterArg(d.parameters, "ldata", text).value_or(""), kDate) << text;
    // The date accepted first is still there after the four refusals.
    EXPECT_EQ(d.parameters.last_date, Date::FromYmd(2017, 12, 29));
    // Every other member as the page checks it.
    EXPECT_EQ(SetParameterArg(d.parameters, "lambda", "0,5"), std::nullopt);
    // Only the date has a form of its own in SetParameterArg: lambda still reads "0,5" with the
    // regional comma.
    EXPECT_EQ(d.parameters.lambda, 0.5);
    EXPECT_EQ(SetParameterArg(d.parameters, "lag", "0").value_or(""), kLag);
}

TEST_F(CommaRegional, TheFixedValueFieldEditsTheMemberOfTheProblemType) {
    struct Case {
        ProblemType problem_type;
        const char* text;
        const char* message;
        const char* member;
    } const cases[] = {
        {kProblemFixedRisk, "0,2", nullptr, "rvalue"},  {kProblemFixedReturn, "x", kFixed, "rvalue"},
        {kProblemFrontier, "x", kFixed, "npunts"},  // the field's own message, not the points'
        {kProblemFrontier, "40000", kPoints, "npunts"}, {kProblemOptimalPoint, "x", kFixed, "tint"},
        {kProblemMaxReturn, "x", nullptr, nullptr},  // takes no value: nothing checked
        {kProblemMinRisk, "x", nullptr, nullptr},
    };
    // For the frontier the two refusals differ. "x" is no number at all and gets the field's
    // message; "40000" is a number but exceeds the limit of 32767 and gets the message about
    // points.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.problem_type) + " '" + c.text + "'");
        Definition d{Definition::NoBind{}};
        // Has to come before SetFixedValue, which picks the member to write from the problem type
        // in the same parameters.
        d.parameters.problem_type = c.problem_type;
        // EXPECT_STREQ accepts two null pointers as equal, so the rows without a member need no
        // branch of their own.
        EXPECT_STREQ(FixedValueMember(c.problem_type), c.member);
        auto message = SetFixedValue(d.parameters, c.text);
        if (c.message)
            EXPECT_EQ(message.value_or("(taken)"), c.message);
        else
            EXPECT_EQ(message, std::nullopt);
    }
}

TEST_F(CommaRegional, FundEntriesTakeANumberAndOnlyTheLimitsSayWhy) {
    // The value and the message are separate answers. A bad fund bound or coefficient gives no
    // value and an empty message, while a bad restriction limit also says why.
    struct Case {
        FundEntry entry;
        const char* text;
        std::optional<double> value;
        const char* message;
    } const cases[] = {
        {FundEntry::FundMin, "12,5", 12.5, ""},
        {FundEntry::FundMax, "-3", -3.0, ""},  // any number: crossing bounds are the solve's to explain
        {FundEntry::FundMin, "1.000", 1000.0, ""},
        {FundEntry::FundMax, "1e999", std::nullopt, ""},
        {FundEntry::FundMin, "x", std::nullopt, ""},
        {FundEntry::FundMax, "", std::nullopt, ""},
        {FundEntry::Coefficient, "0,5", 0.5, ""},
        {FundEntry::Coefficient, "deu", std::nullopt, ""},
        {FundEntry::RestrictionMin, "20", 20.0, ""},
        {FundEntry::RestrictionMin, "vint", std::nullopt, "El mínim ha de ser un real"},
        {FundEntry::RestrictionMax, "80,5", 80.5, ""},
        {FundEntry::RestrictionMax, "", std::nullopt, "El màxim ha de ser un real"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.entry)) + " '" + c.text + "'");
        // The number comes back as typed, without scaling: "12,5" gives 12.5. The point groups
        // thousands here, so "1.000" gives 1000, and "1e999" is too large for a double and gives
        // no value.
        const EntryCheck got = CheckEntry(c.entry, c.text);
        EXPECT_EQ(got.value, c.value);
        EXPECT_EQ(got.message, c.message);
    }
}

TEST_F(CommaRegional, CrossingFundBoundsAreToldWithTheFundAndBothBounds) {
    // Bounds are fractions and the message shows percentages: 0.5 becomes "50,0 %". The second row
    // needs more decimals, "10,002 %", or both bounds would read the same. Equal bounds do not
    // cross, and a NaN minimum does not either, since a comparison with NaN is false.
    struct Case {
        Interval bounds;
        const char* message;  // nullptr: they do not cross
    } const cases[] = {
        {{0.5, 0.1}, "Renda: el pes mínim (50,0 %) és superior al pes màxim (10,0 %)"},
        {{0.10002, 0.1}, "Renda: el pes mínim (10,002 %) és superior al pes màxim (10,0 %)"},
        {{0.1, 0.1}, nullptr},
        {{0.1, 0.5}, nullptr},
        {{0, -0.2}, "Renda: el pes mínim (0,0 %) és superior al pes màxim (-20,0 %)"},
        {{std::nan(""), 0.1}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bounds.min) + " " + std::to_string(c.bounds.max));
        const auto got = CrossedFundBounds("Renda", c.bounds);
        if (c.message)
            EXPECT_EQ(got.value_or("(none)"), c.message);
        else
            EXPECT_EQ(got, std::nullopt);
    }
}

// A definition of three funds (keys 2, 7 and 15), as a manager's pick leaves it.
void ThreeFunds(Definition& d) {
    // The funds must be listed before the two loads, which then set up bounds and coefficients for
    // the three of them. The keys differ from the positions 1 to 3, so mistaking one for the other
    // shows up.
    for (int32_t id : {2, 7, 15}) d.fund_list().push_back(ListEntry{id, "fons " + std::to_string(id), true});
    d.load_fund_bounds();
    d.load_restrictions();
}

TEST(ToolArguments, FundsBoundsAndRestrictionsAreTakenOrRefusedWithTheirMessage) {
    using Apply = std::function<std::optional<std::string>(Definition&)>;
    // The rows fix the order of the checks as well as the messages. In "2," the empty item after
    // the comma counts as a key and is looked up like any other. A restriction may leave out its
    // coefficients, as "Cap:0.1:0.9" does, but not its name.
    struct Case {
        const char* what;
        Apply apply;
        const char* message;  // nullptr: taken
    } const cases[] = {
        {"funds", [](Definition& d) { return SelectFundsArg(d, "2,15"); }, nullptr},
        {"funds", [](Definition& d) { return SelectFundsArg(d, "2,99"); }, "no fund '99' among the manager's funds"},
        {"funds", [](Definition& d) { return SelectFundsArg(d, "2,"); }, "no fund '' among the manager's funds"},
        {"bound", [](Definition& d) { return SetBoundArg(d, "7:0.1:0.5"); }, nullptr},
        {"bound", [](Definition& d) { return SetBoundArg(d, "7:0.1"); }, "--bound takes ID:MIN:MAX, not '7:0.1'"},
        {"bound", [](Definition& d) { return SetBoundArg(d, "7:0.1:inf"); },
         "--bound takes ID:MIN:MAX, not '7:0.1:inf'"},
        {"bound", [](Definition& d) { return SetBoundArg(d, "7:0,1:0.5"); },
         "--bound takes ID:MIN:MAX, not '7:0,1:0.5'"},  // the C form, whatever the regional one
        {"bound", [](Definition& d) { return SetBoundArg(d, "x:0:1"); }, "--bound takes ID:MIN:MAX, not 'x:0:1'"},
        {"bound", [](Definition& d) { return SetBoundArg(d, "99:0:1"); }, "no fund '99' among the manager's funds"},
        {"bound", [](Definition& d) { return SetBoundArg(d, "7:0.5:0.1"); }, nullptr},  // crossing: the solve says
        {"restriction", [](Definition& d) { return PutRestrictionArg(d, 1, "Xips:0:0.3:7=1,15=0.5"); }, nullptr},
        {"restriction", [](Definition& d) { return PutRestrictionArg(d, 2, "Cap:0.1:0.9"); }, nullptr},
        {"restriction", [](Definition& d) { return PutRestrictionArg(d, 1, ":0:1"); },
         "--restriction takes NAME:MIN:MAX:ID=COEF,..., not ':0:1'"},
        {"restriction", [](Definition& d) { return PutRestrictionArg(d, 1, "X:0:1:7=1:2"); },
         "--restriction takes NAME:MIN:MAX:ID=COEF,..., not 'X:0:1:7=1:2'"},
        {"restriction", [](Definition& d) { return PutRestrictionArg(d, 1, "X:0:nan"); },
         "--restriction takes NAME:MIN:MAX:ID=COEF,..., not 'X:0:nan'"},
        // Coefficients in order: a fund not in the list before a malformed pair is named first.
        {"restriction", [](Definition& d) { return PutRestrictionArg(d, 1, "X:0:1:99=1,7=x"); },
         "no fund '99' among the manager's funds"},
        {"restriction", [](Definition& d) { return PutRestrictionArg(d, 1, "X:0:1:7=x,99=1"); },
         "restriction coefficient '7=x' is not ID=COEF"},
        {"restriction", [](Definition& d) { return PutRestrictionArg(d, 1, "X:0:1:7"); },
         "restriction coefficient '7' is not ID=COEF"},
    };
    for (const Case& c : cases) {
        Definition d{Definition::NoBind{}};
        ThreeFunds(d);
        // Holds the part of the definition that these arguments can change: fund ticks, bounds and
        // restrictions.
        const auto before = d.manager_state();
        auto message = c.apply(d);
        // Placed after the call because the trace text includes the message it returned.
        SCOPED_TRACE(c.what + std::string(" ") + message.value_or("(taken)"));
        if (c.message) {
            EXPECT_EQ(message.value_or("(taken)"), c.message);
            // In "2,99" the first key is valid, and in "X:0:1:7=x,99=1" the name and limits are,
            // yet nothing of them may be kept.
            EXPECT_EQ(d.manager_state(), before);  // refused: nothing changed
        } else {
            EXPECT_EQ(message, std::nullopt);
            // A row that is taken must differ from the starting state, so a new row needs values
            // other than the defaults. "2,15" qualifies because it unticks fund 7.
            EXPECT_NE(d.manager_state(), before);
        }
    }
}

TEST(ToolArguments, WhatIsTakenLandsWhereThePagesPutIt) {
    Definition d{Definition::NoBind{}};
    ThreeFunds(d);
    ASSERT_EQ(SelectFundsArg(d, "7,15"), std::nullopt);
    // Keys 7 and 15 stand at positions 2 and 3. Fund 2, at position 1, was not named and loses its
    // tick.
    EXPECT_FALSE(d.fund(1).selected);
    EXPECT_TRUE(d.fund(2).selected && d.fund(3).selected);
    ASSERT_EQ(SetBoundArg(d, "15:0.25:0.5"), std::nullopt);
    // Key 15 is the third fund, so its bounds are at position 3. The other funds keep 0 to 1.
    EXPECT_EQ(d.fund_bounds(3), (Interval{0.25, 0.5}));
    EXPECT_EQ(d.fund_bounds(1), (Interval{0, 1}));
    ASSERT_EQ(PutRestrictionArg(d, 1, "Xips:0:0.3:7=1,15=0.5"), std::nullopt);
    // Position 2 is one past the only restriction, so this appends, while the call before it
    // replaced the first.
    ASSERT_EQ(PutRestrictionArg(d, 2, "Cap:0.1:0.9"), std::nullopt);
    ASSERT_EQ(d.restriction_count(), 2);
    EXPECT_EQ(d.restriction(1).name, "Xips");
    EXPECT_EQ(d.restriction(1).max, 0.3);
    // Coefficients follow the order of the fund list, with 0 for a fund that is not named: 7=1 and
    // 15=0.5 give {0, 1, 0.5}. The unticked fund 2 keeps its place.
    EXPECT_EQ(d.restriction(1).coef, (std::vector<double>{0, 1, 0.5}));
    // An argument without pairs still gives one zero coefficient per fund.
    EXPECT_EQ(d.restriction(2).coef, (std::vector<double>{0, 0, 0}));
}

TEST(ToolArguments, ARestrictionNeedsFunds) {
    Definition d{Definition::NoBind{}};
    // Both loads run on an empty fund list, so the definition is set up as for a manager without
    // funds.
    d.load_fund_bounds();
    d.load_restrictions();
    // The argument is well formed, so the missing funds are the only reason left to refuse it.
    // "X:0" below lacks a maximum and is refused for its form, although there are no funds there
    // either.
    EXPECT_EQ(PutRestrictionArg(d, 1, "X:0:1").value_or(""), "--restriction needs funds");
    // The form is checked first.
    EXPECT_EQ(PutRestrictionArg(d, 1, "X:0").value_or(""), "--restriction takes NAME:MIN:MAX:ID=COEF,..., not 'X:0'");
}

}  // namespace
}  // namespace merivo
