// The values of the file properties window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "core/regional.h"
#include "model/definition.h"
#include "model/pim_file.h"
#include "model/properties.h"
#include "support/funddb_fixture.h"
#include "support/pim_sample.h"
#include "support/recording_host.h"

namespace merivo {
namespace {

class PropertiesTest : public ::testing::Test {
protected:
    // The dates expected below depend on these regional settings, which are not held by the
    // fixture and so are set anew for each test.
    PropertiesTest() { SetRegional(Regional{}); }  // dd/mm/yyyy, '.' decimals
    test::TempDir dir_;
    test::RecordingHost host_;
};

TEST_F(PropertiesTest, NeverSavedDocument) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 3, 1, "/x/fons.db", SourceType::File);
    d.document_name = "Document2";
    // The date passed in stands for today. Without a file there is no modification time, so it is
    // shown as the modified date.
    FileProperties p = GetFileProperties(d, Date::FromYmd(2024, 3, 9));
    EXPECT_EQ(p.title, "Propietats del fitxer Document2");
    // The values end in a space, unlike the title, and the space is part of the comparison.
    EXPECT_EQ(p.name, "Document2 ");
    EXPECT_EQ(p.location, "Document2 ");
    EXPECT_EQ(p.size_text, "0 ");
    EXPECT_EQ(p.format, "PIM Format v.1.0.0 ");
    EXPECT_EQ(p.modified, "09/03/2024 ");
    EXPECT_EQ(p.crc, ChecksumText(Checksum(d)) + " ");
    EXPECT_NE(p.crc, "0 ");
}

TEST_F(PropertiesTest, SavedDocumentShowsItsFileAndTheChecksumInMemory) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 3, 1, "/x/fons.db", SourceType::File);
    const std::string path = dir_.File("cartera.PIM");
    ASSERT_EQ(d.SaveFile(path), Answer::Yes);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Modified on 2021-03-04 at noon, local time (the tests run in UTC).
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 mean March 2021. A negative
    // tm_isdst lets mktime decide about summer time.
    tm.tm_year = 121;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    struct utimbuf times = {std::mktime(&tm), std::mktime(&tm)};
    // The time is set after the save, which would otherwise stamp the file with the current one.
    // The size read above stays valid.
    ASSERT_EQ(::utime(path.c_str(), &times), 0);

    FileProperties p = GetFileProperties(d, Date::FromYmd(2024, 3, 9));
    // The name drops both the folder and the extension, while the location keeps the whole path.
    EXPECT_EQ(p.name, "cartera ");
    EXPECT_EQ(p.location, path + " ");
    EXPECT_EQ(p.size_text, std::to_string(st.st_size) + " ");
    EXPECT_EQ(p.modified, "04/03/2021 ");
    const std::string crc = p.crc;

    // An unsaved change moves the checksum, not the file's facts.
    d.parameters.fixed_value += 1;
    FileProperties q = GetFileProperties(d, Date::FromYmd(2024, 3, 9));
    EXPECT_NE(q.crc, crc);
    EXPECT_EQ(q.size_text, p.size_text);
    EXPECT_EQ(q.modified, p.modified);

    // A folder under the document's name is not its file.
    d.document_name = dir_.path();
    // The folder exists and stat would report on it, so only a test for a regular file leads to
    // the size 0.
    EXPECT_EQ(GetFileProperties(d, Date::FromYmd(2024, 3, 9)).size_text, "0 ");
}

}  // namespace
}  // namespace merivo
