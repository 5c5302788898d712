/*
 * Checks that a broken MERIVO_REQUIRE throws a PreconditionError carrying the function, the
 * expectation and what came, and that a kept one does no formatting. Halve passes a value to
 * describe and NeedsNothingSaid passes none. Halve also counts how often that value is evaluated,
 * which the second test reads.
 */
#include "core/precondition.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace merivo {
namespace {

double Halve(double x, int* formatted) {
    // Wrapping x lets the count rise only when the message argument is evaluated.
    const auto counted = [formatted](double v) {
        ++*formatted;
        return v;
    };
    MERIVO_REQUIRE(x >= 0, "a value of 0 or more", "x = ", counted(x));
    return x / 2;
}

void NeedsNothingSaid(bool ok) { MERIVO_REQUIRE(ok, "ok to be true"); }

TEST(Precondition, ABrokenOneSaysWhereWhatWasExpectedAndWhatCame) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* function;  // part of the function's name
        const char* expected;
        const char* came;
    };
    int formatted = 0;
    const std::vector<Case> cases = {
        {"a value and its name", [&] { Halve(-3, &formatted); }, "Halve", "a value of 0 or more", "x = -3"},
        {"nothing said of what came", [] { NeedsNothingSaid(false); }, "NeedsNothingSaid", "ok to be true", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const PreconditionError& e) {
            EXPECT_NE(e.Function().find(c.function), std::string::npos) << e.Function();
            EXPECT_EQ(e.Expected(), c.expected);
            EXPECT_EQ(e.Came(), c.came);
            const std::string what = e.what();
            // rfind with position 0 matches only at the start, so this is a test for a prefix.
            EXPECT_EQ(what.rfind(e.Function() + ": expected " + c.expected + "; came ", 0), 0u) << what;
            if (*c.came) {
                EXPECT_EQ(what.substr(what.size() - std::string(c.came).size()), c.came) << what;
            }
            // Users see the line a bad index has always given.
            EXPECT_EQ(e.Number(), kErrSubscript);
            EXPECT_EQ(e.Description(), ErrorText(kErrSubscript));
            // Rethrowing lets DescribeCurrentException meet the error as a handler that does not
            // know its type would.
            try {
                throw;
            } catch (...) {
                const ErrorInfo info = DescribeCurrentException();
                EXPECT_EQ(info.number, kErrSubscript);
                EXPECT_EQ(info.description, ErrorText(kErrSubscript));
            }
        }
    }
}

TEST(Precondition, AKeptOneFormatsNothing) {
    int formatted = 0;
    EXPECT_EQ(Halve(3, &formatted), 1.5);
    EXPECT_NO_THROW(NeedsNothingSaid(true));
    // Two kept conditions leave the count at 0; the broken one below brings it to exactly 1.
    EXPECT_EQ(formatted, 0);
    EXPECT_THROW(Halve(-1, &formatted), PreconditionError);
    EXPECT_EQ(formatted, 1);
}

}  // namespace
}  // namespace merivo
