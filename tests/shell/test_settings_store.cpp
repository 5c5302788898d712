// The defaults through the desktop's settings store: a real QSettings INI file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/regional.h"
#include "model/defaults.h"
#include "model/protect.h"
#include "support/connect_text.h"
#include "support/funddb_fixture.h"
#include "support/recording_host.h"
#include "widgets/qsettings_store.h"

namespace merivo {
namespace {

// Saves through one store, checks the file's raw bytes, then loads through a second store on the
// same path, so the loaded values have to come from the file.
TEST(QtSettingsStore, DefaultsRoundTripWithoutAClearPassword) {
    test::TempDir dir;
    test::RecordingHost host;
    SetRegional(Regional{});
    // Set before the save and left alone until the load, so both work with the same key path.
    SetKeyFilePath(dir.File("passwords.key"));
    const std::string ini = dir.File("Tarquel.ini");

    DefaultsRecord want = BuiltInDefaults();
    want.source_type = SourceType::Odbc;
    want.connect_string = "DSN=Fons;UID=ana;PWD=s3cret!;";
    want.parameters.problem_type = kProblemFrontier;
    want.parameters.last_date = Date::FromYmd(2017, 12, 29);
    want.parameters.return_count = 250;
    want.parameters.lag = 5;
    want.parameters.lambda = 0.75;
    want.parameters.point_count = 40;
    {
        defaults() = want;
        QtSettingsStore store(QString::fromStdString(ini));
        SaveDefaults(store);
        // A failed write stops the test here, before the file is read.
        ASSERT_TRUE(store.Sync());
    }
    const std::string bytes = test::ReadFileBytes(ini);
    EXPECT_NE(bytes.find("[Defaults]"), std::string::npos);
    EXPECT_NE(bytes.find("default_nreturns=250"), std::string::npos);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos) << bytes;

    // Without this reset the shared record would still hold `want`, and the checks below would
    // pass even if the load did nothing.
    defaults() = BuiltInDefaults();
    QtSettingsStore again(QString::fromStdString(ini));
    LoadDefaults(again);
    const DefaultsRecord& got = defaults();
    EXPECT_EQ(got.source_type, SourceType::Odbc);
    EXPECT_EQ(test::ClearConnectText(got.connect_string), want.connect_string);
    // The literal pins the number behind kProblemFrontier: renumbering the constant fails here.
    EXPECT_EQ(got.parameters.problem_type, 4);
    EXPECT_EQ(got.parameters.last_date, want.parameters.last_date);
    EXPECT_EQ(got.parameters.return_count, 250);
    EXPECT_EQ(got.parameters.lag, 5);
    // 0.75 is exact in binary, so no tolerance is needed.
    EXPECT_EQ(got.parameters.lambda, 0.75);
    EXPECT_EQ(got.parameters.point_count, 40);
    EXPECT_TRUE(host.messages.empty());
    defaults() = BuiltInDefaults();
}

TEST(QtSettingsStore, LivesUnderTheApplicationNameInTheUserConfigFolder) {
    test::TempDir dir;
    // Must come before the store is built, which takes its path from this folder; the 1 replaces a
    // value already set.
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    QtSettingsStore store;
    EXPECT_EQ(store.FileName().toStdString(), dir.path() + "/Tarquel/Tarquel.ini");
    // A key never written reads as no value.
    EXPECT_FALSE(store.Get("Defaults", "default_tdb").has_value());
    store.Set("Settings", "Top", "120");
    EXPECT_EQ(store.Get("Settings", "Top"), std::optional<std::string>("120"));
}

}  // namespace
}  // namespace merivo
