// The defaults record and its settings-store form.
#include <gtest/gtest.h>

#include "core/appdir.h"
#include "core/regional.h"
#include "db/engine.h"
#include "model/defaults.h"
#include "model/protect.h"
#include "model_env.h"
#include "support/connect_text.h"

namespace merivo::test {
namespace {

// Keeps a test's changes to process-wide state out of the tests that follow. The initializer list
// saves the regional settings and the key file path before the body points the app folder and key
// file into the temporary directory. The destructor body undoes this while dir_ still exists,
// because members are destroyed only after it has run. The defaults record is not saved, so the
// tests here load or assign it before checking it.
class Defaults : public ModelTest {
protected:
    Defaults() : savedRegional_(regional()), savedKeyFile_(KeyFilePath()) {
        SetAppFolder(dir_.path());
        SetKeyFilePath(dir_.File("key"));
    }
    ~Defaults() override {
        SetAppFolder("");
        SetRegional(savedRegional_);
        SetKeyFilePath(savedKeyFile_);
    }
    TempDir dir_;
    Regional savedRegional_;
    std::string savedKeyFile_;
};

TEST_F(Defaults, FirstRunHoldsTheBuiltInValues) {
    MemorySettings empty;
    // A value other than the built-in 20, so a load that left the record alone would fail the
    // lambda check below.
    defaults().parameters.lambda = 1;
    LoadDefaults(empty);
    const DefaultsRecord& r = defaults();
    EXPECT_EQ(r.source_type, SourceType::File);
    // This default is not a constant: it is built from the app folder, which the fixture has set
    // to dir_.
    EXPECT_EQ(r.connect_string, dir_.File("localmaster.db"));
    EXPECT_EQ(r.parameters.problem_type, 0);
    EXPECT_EQ(r.parameters.last_date, Date::FromYmd(2000, 1, 1));
    EXPECT_EQ(r.parameters.return_count, 60);
    EXPECT_EQ(r.parameters.lag, 10);
    EXPECT_EQ(r.parameters.lambda, 20);
    EXPECT_EQ(r.parameters.fixed_value, 5);
    EXPECT_EQ(r.parameters.smoothing, 0);
    EXPECT_EQ(r.parameters.point_count, 100);
    EXPECT_EQ(r.parameters.rate, 3);
    // Comparing with the whole built-in record also covers members not listed above, such as
    // estimator.
    EXPECT_TRUE(r == BuiltInDefaults());
}

TEST_F(Defaults, StoredTextsAndRoundTrip) {
    Regional rg;
    // Comma decimals and day-first dates make the regional form visible in the stored texts: 0.97
    // becomes "0,97" and 30 June 2023 becomes "30/06/2023".
    rg.decimal = ",";
    rg.dateOrder = DateOrder::DMY;
    rg.dateSep = "/";
    SetRegional(rg);
    DefaultsRecord r;
    r.source_type = SourceType::File;
    r.connect_string = "/dades/fons.db";
    r.parameters = {.problem_type = kProblemOptimalPoint,
                    .last_date = Date::FromYmd(2023, 6, 30),
                    .return_count = 250,
                    .lag = 5,
                    .lambda = 0.97,
                    .fixed_value = -1.5,
                    .point_count = 1000,
                    .rate = 1.0 / 3,
                    .smoothing = 1,
                    .estimator = "lw-identity"};
    defaults() = r;

    MemorySettings store;
    SaveDefaults(store);
    const std::map<std::string, std::string> expected = {
        {"default_tdb", "3"},
        {"default_connectstring", "/dades/fons.db"},
        {"default_tproblem", "5"},
        {"default_ldata", "30/06/2023"},
        {"default_nreturns", "250"},
        {"default_lag", "5"},
        {"default_lambda", "0,97"},
        {"default_rvalue", "-1,5"},
        {"default_suavitzat", "1"},
        {"default_npunts", "1000"},
        {"default_tint", "0,333333333333333"},
        {"default_estimator", "lw-identity"},
    };
    // The loop below finds a missing or different key, and the size finds an extra one, so
    // together they fix the exact set of keys.
    EXPECT_EQ(store.values().size(), expected.size());
    for (const auto& [key, text] : expected) EXPECT_EQ(store.Get("Defaults", key).value_or("<absent>"), text) << key;

    // Without this reset the record would still hold r, and a load that did nothing would pass
    // apart from the rounded rate.
    defaults() = BuiltInDefaults();
    LoadDefaults(store);
    r.parameters.rate = 0.333333333333333;  // the stored text keeps 15 digits
    EXPECT_TRUE(defaults() == r);
}

TEST_F(Defaults, UnconvertibleValuesFallBackOneByOne) {
    struct Case {
        const char* key;
        const char* text;
    };
    // Each row spoils one stored value: a word or an empty text, a fraction for a whole number, a
    // day that does not exist, a number too large, or a percent sign. In "6O" the second character
    // is the letter O. The load must replace that value alone with its built-in one.
    const Case cases[] = {
        {"default_tdb", "Jet"},
        {"default_tproblem", ""},
        {"default_tproblem", "2.5"},
        {"default_ldata", "31/02/2020"},
        {"default_ldata", "ahir"},
        {"default_nreturns", "70000"},
        {"default_nreturns", "6O"},
        {"default_lag", "ten"},
        {"default_lambda", "1,5"},
        {"default_rvalue", "5%"},
        {"default_suavitzat", "99999999999"},
        {"default_npunts", "12.5"},
        {"default_tint", "3 %"},
        {"default_estimator", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = '" + c.text + "'");
        MemorySettings store;
        store.Set("Defaults", "default_lag", "7");  // a good neighbour still loads
        // Written after the good lag so that the row for default_lag overwrites it. "ten" then
        // falls back to the built-in lag, which is why the expected 7 is left out for that key.
        store.Set("Defaults", c.key, c.text);
        LoadDefaults(store);
        DefaultsRecord want = BuiltInDefaults();
        if (std::string(c.key) != "default_lag") want.parameters.lag = 7;
        EXPECT_TRUE(defaults() == want);
    }
    MemorySettings store;  // blanks around a number are accepted
    store.Set("Defaults", "default_npunts", " 40 ");
    LoadDefaults(store);
    EXPECT_EQ(defaults().parameters.point_count, 40);
}

TEST_F(Defaults, OdbcPasswordIsSealedInTheStore) {
    const std::string odbc = "DSN=fons;UID=ana;PWD=s3cret;";
    defaults() = BuiltInDefaults();
    // The source type has to be Odbc for the password to be sealed. The File case at the end
    // stores a similar text unchanged.
    defaults().source_type = SourceType::Odbc;
    defaults().connect_string = odbc;
    MemorySettings store;
    SaveDefaults(store);
    std::string stored = store.Get("Defaults", "default_connectstring").value_or("");
    EXPECT_EQ(stored.find("s3cret"), std::string::npos) << stored;
    // rfind with position 0 can match only at the start, so this is a "starts with" test: the
    // items before the password stay readable.
    EXPECT_EQ(stored.rfind("DSN=fons;UID=ana;PWD=", 0), 0u) << stored;
    defaults() = BuiltInDefaults();
    LoadDefaults(store);
    EXPECT_EQ(defaults().source_type, SourceType::Odbc);
    // ClearConnectText gives back the clear text, which shows that the sealed form lost nothing on
    // its way through the store.
    EXPECT_EQ(test::ClearConnectText(defaults().connect_string), odbc);
    EXPECT_EQ(defaults().connect_string.find("s3cret"), std::string::npos) << "kept sealed in memory too";

    // A file path is stored as it stands, even when it looks like a password item.
    defaults().source_type = SourceType::File;
    defaults().connect_string = "/dades/PWD=x;/fons.db";
    SaveDefaults(store);
    EXPECT_EQ(store.Get("Defaults", "default_connectstring"), "/dades/PWD=x;/fons.db");
}

TEST_F(Defaults, TheQueryDeadlineIsASettingOfWholeSeconds) {
    struct Case {
        std::optional<std::string> text;
        long long seconds;
    } cases[] = {{std::nullopt, 300}, {"45", 45},   {" 7200 ", 7200}, {"0", 300},
                 {"-5", 300},         {"1.5", 300}, {"abc", 300}};
    for (const auto& c : cases) {
        MemorySettings store;
        if (c.text) store.Set("Settings", "QueryTimeout", *c.text);
        // A deadline that no row expects. Without it, a 300 left by an earlier row could pass for
        // the fallback that LoadDefaults has to set.
        db::SetQueryTimeout(std::chrono::seconds(1));
        LoadDefaults(store);
        EXPECT_EQ(db::QueryTimeout(), std::chrono::seconds(c.seconds)) << c.text.value_or("(absent)");
    }
    // The fixture does not save the query deadline, so the test puts the default back itself.
    db::SetQueryTimeout(db::kDefaultQueryTimeout);
}

}  // namespace
}  // namespace merivo::test
