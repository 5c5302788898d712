// The problem-type table: each row's texts and routine, and the parameter its
// fixed value is read from and written to, whoever asks (the report and page
// 2 read it, the fixed-value field writes it).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/regional.h"
#include "core/strings.h"
#include "model/parameter_checks.h"
#include "optimiser/problem_types.h"

namespace merivo {
namespace {

TEST(ProblemTypeTable, EveryRowHasItsTextsAndRoutine) {
    for (const ProblemTypeRow& t : ProblemTypes()) {
        SCOPED_TRACE(t.type);
        EXPECT_EQ(FindProblemType(t.type), &t);
        EXPECT_TRUE(ResString(t.caption).has_value());
        EXPECT_TRUE(ResString(t.fixed_label).has_value());
        EXPECT_NE(std::string(t.report_text), "");
        EXPECT_NE(t.routine, nullptr);
        EXPECT_EQ(ParamName(t.fixed) == nullptr, t.fixed == FixedParam::None);
    }
    for (int32_t t : {-1, kProblemTypeCount, 99}) EXPECT_EQ(FindProblemType(t), nullptr) << t;
}

TEST(ProblemTypeTable, TheFixedValueLivesInOneParameterPerType) {
    SetRegional(Regional{});
    struct Case {
        int32_t type;
        const char* member;  // nullptr: the type takes no fixed value
        bool frontier;
    };
    const Case cases[] = {
        {kProblemFixedRisk, "rvalue", false}, {kProblemFixedReturn, "rvalue", false},
        {kProblemMaxReturn, nullptr, false},  {kProblemMinRisk, nullptr, false},
        {kProblemFrontier, "npunts", true},   {kProblemOptimalPoint, "tint", false},
        {kProblemTypeCount, nullptr, false},  {-1, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        AnalysisParameters p;
        p.problem_type = static_cast<ProblemType>(c.type);
        p.fixed_value = 1.5;
        p.point_count = 7;
        p.rate = 2.25;
        const std::string member = c.member ? c.member : "";
        const std::optional<double> want = member == "rvalue"   ? std::optional<double>(1.5)
                                           : member == "npunts" ? std::optional<double>(7)
                                           : member == "tint"   ? std::optional<double>(2.25)
                                                                : std::nullopt;
        EXPECT_EQ(FixedValue(p), want);
        const char* named = FixedValueMember(c.type);
        EXPECT_EQ(named ? std::string(named) : "", member);
        EXPECT_EQ(GivesFrontier(c.type), c.frontier);

        // The fixed-value field writes that parameter and no other.
        AnalysisParameters written = p;
        EXPECT_EQ(SetFixedValue(written, "9"), std::nullopt);
        AnalysisParameters expected = p;
        if (member == "rvalue") expected.fixed_value = 9;
        if (member == "npunts") expected.point_count = 9;
        if (member == "tint") expected.rate = 9;
        EXPECT_EQ(written, expected);
    }
}

}  // namespace
}  // namespace merivo
