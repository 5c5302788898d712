// The document file: round trip, header and checksum checks, the item forms,
// texts the old format could not hold, and malformed files.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/regional.h"
#include "support/funddb_fixture.h"
#include "model/definition.h"
#include "model/pim_format.h"
#include "model/pim_file.h"
#include "model/protect.h"
#include "support/pim_sample.h"
#include "support/recording_host.h"
#include "support/connect_text.h"

namespace merivo {
namespace {

using test::RecordingHost;
using test::TempDir;

// Cuts the text at each CRLF. A final CRLF adds no empty element, so lines.back() is the last
// written line, the checksum. An empty line gives an empty string, and a lone LF stays inside its
// line.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> out;
    size_t p = 0;
    while (p < bytes.size()) {
        size_t e = bytes.find("\r\n", p);
        // Text after the last CRLF still becomes an element. p then moves past the end, which
        // stops the loop.
        if (e == std::string::npos) e = bytes.size();
        out.push_back(bytes.substr(p, e - p));
        p = e + 2;
    }
    return out;
}
// Undoes Lines by ending each element with CRLF, the last one too. Tests change one element of a
// good file and join it again, so the rest stays as the writer made it.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (auto& l : lines) s += l + "\r\n";
    return s;
}
// Counts the entries of /proc/self/fd, with "." and ".." and the descriptor opened for the listing
// itself. These extras are the same in every call, so only the difference between two calls has a
// meaning.
int OpenFds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// A number as a file written here holds it.
double Written(double v) { return pim::AsWritten(v); }

// b is a read back of a: the same, numbers as written.
void ExpectSameDefinition(const Definition& a, const Definition& b) {
    // Only a's numbers go through Written. b must already hold the rounded values, so the plain
    // equality also fails if the reader changes a number.
    EXPECT_EQ(a.source_type, b.source_type);
    // Sealing one password twice can give two different texts, so the connection texts are
    // compared with the password opened.
    EXPECT_EQ(test::ClearConnectText(a.connect_string), test::ClearConnectText(b.connect_string));
    ASSERT_EQ(a.manager_count(), b.manager_count());
    for (int i = 0; i < a.manager_count(); ++i) {
        EXPECT_EQ(a.manager_list()[i].id, b.manager_list()[i].id);
        EXPECT_EQ(a.manager_list()[i].name, b.manager_list()[i].name);
        EXPECT_EQ(a.manager_list()[i].selected, b.manager_list()[i].selected);
    }
    // The counts are asserted, not just expected, because the loops below index both lists by a's
    // count.
    ASSERT_EQ(a.fund_count(), b.fund_count());
    ASSERT_EQ(b.fund_list().size(), static_cast<size_t>(b.fund_count()));
    ASSERT_EQ(b.fund_bounds_list().size(), static_cast<size_t>(b.fund_count()));
    for (int i = 0; i < a.fund_count(); ++i) {
        EXPECT_EQ(a.fund_list()[i].id, b.fund_list()[i].id);
        EXPECT_EQ(a.fund_list()[i].name, b.fund_list()[i].name);
        EXPECT_EQ(a.fund_list()[i].selected, b.fund_list()[i].selected);
        EXPECT_EQ(Written(a.fund_bounds_list()[i].min), b.fund_bounds_list()[i].min);
        EXPECT_EQ(Written(a.fund_bounds_list()[i].max), b.fund_bounds_list()[i].max);
    }
    EXPECT_EQ(a.parameters.problem_type, b.parameters.problem_type);
    EXPECT_EQ(a.parameters.last_date, b.parameters.last_date);
    EXPECT_EQ(a.parameters.return_count, b.parameters.return_count);
    EXPECT_EQ(Written(a.parameters.lag), b.parameters.lag);
    EXPECT_EQ(Written(a.parameters.lambda), b.parameters.lambda);
    EXPECT_EQ(Written(a.parameters.fixed_value), b.parameters.fixed_value);
    EXPECT_EQ(a.parameters.point_count, b.parameters.point_count);
    EXPECT_EQ(Written(a.parameters.rate), b.parameters.rate);
    EXPECT_EQ(a.parameters.smoothing, b.parameters.smoothing);
    EXPECT_EQ(a.parameters.estimator, b.parameters.estimator);
    ASSERT_EQ(a.restriction_count(), b.restriction_count());
    // Slot 0 holds the template restriction and is not counted, so a definition with 3
    // restrictions has a list of 4 and the loop starts at 1.
    ASSERT_EQ(b.restriction_list().size(), static_cast<size_t>(b.restriction_count()) + 1);
    EXPECT_EQ(b.restriction_list()[0].name, "Dummy restriction");
    for (int k = 1; k <= a.restriction_count(); ++k) {
        const LinearRestriction &x = a.restriction_list()[k], &y = b.restriction_list()[k];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.n(), y.n());
        EXPECT_EQ(Written(x.min), y.min);
        EXPECT_EQ(Written(x.max), y.max);
        ASSERT_EQ(x.coef.size(), y.coef.size());
        for (size_t i = 0; i < x.coef.size(); ++i) EXPECT_EQ(Written(x.coef[i]), y.coef[i]) << i;
    }
    // The sum covers the stored values once more, as a check on a field that the comparisons above
    // do not name.
    EXPECT_EQ(ChecksumText(Checksum(a)), ChecksumText(Checksum(b)));
}

// Gives each test default regional settings, a key file in its own temporary directory and a host
// that records messages instead of showing them. The settings and the key path are process-wide,
// so a test that changes them affects whatever runs next until they are set again.
class PimTest : public ::testing::Test {
protected:
    PimTest() {
        SetRegional(Regional{});
        SetKeyFilePath(dir_.File("key"));
    }
    // The body runs before dir_ is destroyed, so the key path no longer points into the directory
    // when that goes.
    ~PimTest() override { SetKeyFilePath(""); }

    // The text of d written and read back into a fresh definition (no database).
    Answer RoundTrip(const Definition& d, Definition& back, std::string* bytes = nullptr) {
        // Each call in a test writes the same path, so a second round trip replaces the first
        // file.
        std::string path = dir_.File("doc.PIM");
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot be used
        // in a function that returns an Answer.
        EXPECT_EQ(WritePIM(d, path), Answer::Yes);
        std::string b = test::ReadFileBytes(path);
        if (bytes) *bytes = b;
        // The reader's messages name the document by this field, as ReadPIMText gets only the
        // bytes and no path.
        back.document_name = path;
        return ReadPIMText(back, b);
    }

    TempDir dir_;
    RecordingHost host_;
};

// Compares the definition first, then the bytes on disk. The password check comes last because it
// is skipped where sealing is not available, and the other checks must have run by then.
TEST_F(PimTest, FullDefinitionReadsBackWithTheSameChecksumAndNoClearPassword) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d);
    Definition back{Definition::NoBind{}};
    std::string bytes;
    ASSERT_EQ(RoundTrip(d, back, &bytes), Answer::Yes);
    EXPECT_TRUE(host_.messages.empty());
    ExpectSameDefinition(d, back);

    // CRLF everywhere, Windows-1252 on disk, the reserved line empty.
    auto lines = Lines(bytes);
    // The first LF belongs to the first CRLF, and the next line requires as many CRs as LFs.
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), std::count(bytes.begin(), bytes.end(), '\r'));
    EXPECT_EQ(lines[0], "\"PIM Format v.1.0.0\"");
    // 0xF3 is the single Windows-1252 byte for ó. In UTF-8 it would be two bytes.
    EXPECT_EQ(lines[4], "7,\"Alfa Gesti\xF3\",#FALSE#");
    EXPECT_EQ(lines[lines.size() - 2], "\"\"");
    // In file order: header, source type, connection, manager count, 3 managers, fund count, 5
    // funds, 8 parameters, restriction count, 3 restrictions of two lines each, smoothing, the
    // reserved line and the checksum. That makes 31 lines.
    EXPECT_EQ(lines.size(), 1 + 1 + 1 + 1 + 3 + 1 + 5 + 8 + 1 + 3 * 2 + 1 + 1 + 1u);

    if (!IsProtected(protect("probe"))) GTEST_SKIP() << "password sealing is not built in yet";
    // The password must be gone but its item must remain, or the document could not connect after
    // being read back.
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    EXPECT_NE(bytes.find("PWD="), std::string::npos);
}

TEST_F(PimTest, ClearPasswordOfAnOldFileIsReadAsItStands) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 2, 1);
    // Written by hand as an old program did: the password in clear.
    std::string bytes = FormatPIM(d);
    auto lines = Lines(bytes);
    lines[2] = "\"ODBC;DSN=Fons;UID=u;PWD=s3cret;Database=hist;\"";
    // With this value in the last line the reader skips the comparison, so a line edited by hand
    // does not need a new checksum.
    lines.back() = kPimUncheckedChecksum;
    Definition back{Definition::NoBind{}};
    ASSERT_EQ(ReadPIMText(back, JoinLines(lines)), Answer::Yes);
    EXPECT_EQ(test::ClearConnectText(back.connect_string), "ODBC;DSN=Fons;UID=u;PWD=s3cret;Database=hist;");
    EXPECT_EQ(back.connect_string.find("s3cret"), std::string::npos) << "sealed once read";
    // back holds a sealed password made by its own read, and the sums must still agree. The
    // checksum therefore cannot depend on the characters of the sealed form.
    EXPECT_EQ(ChecksumText(Checksum(back)), ChecksumText(Checksum(d)));
}

// Formats the document under one key and reads it under another. The answer is Cancel, as for a
// line that cannot be read, and not the No given for a wrong header or checksum.
TEST_F(PimTest, PasswordSealedForAnotherUserIsRefusedWithItsMessage) {
    if (!IsProtected(protect("probe"))) GTEST_SKIP() << "password sealing is not built in yet";
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 2, 1);
    // Must come before the key path changes, because the password is sealed with the key in force
    // at this moment.
    const std::string bytes = FormatPIM(d);
    TempDir other;
    SetKeyFilePath(other.File("key"));  // someone else's key
    protect("make the other key");
    Definition r{Definition::NoBind{}};
    EXPECT_EQ(ReadPIMText(r, bytes), Answer::Cancel);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].text.find("protegida per a un altre usuari"), std::string::npos);
}

// Reads a stored file in Windows-1252. The names are compared with UTF-8 literals, so ó and € must
// have been converted, and the last date must equal the plain day.
TEST_F(PimTest, OldWindows1252FileWithTimeOfDayLoads) {
    Definition d{Definition::NoBind{}};
    d.document_name = MERIVO_FIXTURES "/pim/old_cp1252.PIM";
    ASSERT_EQ(ReadPIMText(d, test::ReadFileBytes(d.document_name)), Answer::Yes)
        << (host_.messages.empty() ? "" : host_.messages[0].text);
    EXPECT_EQ(d.connect_string, "C:\\dades\\fons.mdb");
    ASSERT_EQ(d.manager_count(), 2);
    EXPECT_EQ(d.manager_list()[0].name, "Gestió Alfa");
    ASSERT_EQ(d.fund_count(), 2);
    EXPECT_EQ(d.fund_list()[0].name, "Fons Renda Fixa €");
    EXPECT_EQ(d.fund_bounds_list()[0].max, 0.5);
    EXPECT_EQ(d.fund_bounds_list()[1].min, 0.1);
    EXPECT_EQ(d.parameters.last_date, Date::FromYmd(2000, 1, 31));
    EXPECT_EQ(d.parameters.lambda, 0.25);
    ASSERT_EQ(d.restriction_count(), 1);
    EXPECT_EQ(d.restriction_list()[1].coef, (std::vector<double>{1, 0}));
    EXPECT_EQ(d.parameters.smoothing, 1);
}

TEST_F(PimTest, TextsTheOldFormCannotHoldReadBackExactly) {
    Definition d{Definition::NoBind{}};
    // A file source carries no password, so the connection text can be compared exactly below,
    // without opening anything.
    test::FillSample(d, 3, 1, "C:\\dades\\fons \"nou\".mdb", SourceType::File);
    const std::vector<std::string> names = {
        "Fons \"Estrella\"",  // double quotes
        "línia 1\r\nlínia 2",  // a line break
        "Łódź 東京 \U0001F600",  // outside Windows-1252
    };
    for (size_t i = 0; i < names.size(); ++i) d.fund_list()[i].name = names[i];
    // The quotes of this name are doubled on disk, giving \"\"&#x41;\"\" inside the outer quotes.
    // The reader must take each pair as one quote and must not turn &#x41; into the letter A.
    d.restriction_list()[1].name = "\"&#x41;\"";  // looks like the escape itself
    d.manager_list()[0].name = "tab\there, bell\x07, delete\x7F";  // other controls are written as they are
    Definition back{Definition::NoBind{}};
    std::string bytes;
    ASSERT_EQ(RoundTrip(d, back, &bytes), Answer::Yes);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(back.fund_list()[i].name, names[i]);
    EXPECT_EQ(back.restriction_list()[1].name, "\"&#x41;\"");
    EXPECT_EQ(back.connect_string, d.connect_string);
    // A quote inside a text is written twice, and the outer pair delimits the item.
    EXPECT_EQ(Lines(bytes)[2], "\"C:\\dades\\fons \"\"nou\"\".mdb\"");
    EXPECT_EQ(Lines(bytes)[4], "7,\"tab\there, bell\x07, delete\x7F\",#FALSE#");
    // An escaped character is a single quote mark followed by &#x, the code in hex and a
    // semicolon. CR and LF become two such escapes in a row, so the name stays on one physical
    // line. Index 9 is the second fund: 4 lines, 3 managers, the fund count and the first fund
    // come before it.
    EXPECT_EQ(Lines(bytes)[9], "101,\"l\xEDnia 1\"&#xD;\"&#xA;l\xEDnia 2\",#FALSE#,0.01,0.997");
    EXPECT_EQ(back.manager_list()[0].name, d.manager_list()[0].name);
    ExpectSameDefinition(d, back);
}

// Both outcomes are accepted for each text: a refusal with one message and no file, or a file that
// gives back exactly the same clear text. A save that alters the text without a word fails.
TEST_F(PimTest, OddConnectionTextsEitherReadBackOrAreNotSaved) {
    const std::vector<std::string> texts = {
        "ODBC;DSN=Fons;UID=u;PWD={a;b}c;Database=hist;",  // braces, then more text
        "ODBC;DSN=Fons;PWD={x}}y};",  // an escaped brace
        "DSN=Fons;pwd=low;PWD=up;",  // two password items
        "ODBC;DSN=Fons;PWD=",  // no closing ;
        "ODBC;DSN=Fons;PWD=\"q\";",  // a quote in the password
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        host_.messages.clear();
        Definition d{Definition::NoBind{}};
        test::FillSample(d, 1, 1, text, SourceType::Odbc);
        const std::string path = dir_.File("odd.PIM");
        // Every turn uses the same path, so a file from the turn before would otherwise look like
        // one written by a refused save.
        std::remove(path.c_str());
        if (WritePIM(d, path) != Answer::Yes) {
            EXPECT_EQ(host_.messages.size(), 1u);
            EXPECT_FALSE(std::ifstream(path).good());
            continue;
        }
        Definition back{Definition::NoBind{}};
        ASSERT_EQ(ReadPIMText(back, test::ReadFileBytes(path)), Answer::Yes);
        EXPECT_EQ(test::ClearConnectText(back.connect_string), text);
    }
}

TEST_F(PimTest, HeaderDifferingInAnyCharacterIsNotAPimFile) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 2, 1);
    const std::string good = FormatPIM(d);
    // rest begins with the CRLF itself, so first + rest replaces the header alone and every other
    // byte stays valid.
    const std::string rest = good.substr(good.find("\r\n"));
    // The variants change the version, the case, the spacing or the quotes, add an item or a UTF-8
    // byte order mark, or leave the line empty. The header must match exactly, with none of the
    // leniency shown to other items.
    const std::vector<std::string> firstLines = {"\"PIM Format v.1.0.1\"",   "\"pim Format v.1.0.0\"",
                                                 "\"PIM Format v.1.0.0 \"",  "PIM Format v.1.0.0",
                                                 "\"PIM Format v.1.0.0\",1", "\xEF\xBB\xBF\"PIM Format v.1.0.0\"",
                                                 "\"PIM  Format v.1.0.0\"",  ""};
    for (const auto& first : firstLines) {
        SCOPED_TRACE(first);
        std::string path = dir_.File("bad.PIM");
        test::WriteFileBytes(path, first + rest);
        host_.messages.clear();
        Definition r{Definition::NoBind{}};
        r.document_name = path;
        // Reads through ReadPIM and not ReadPIMText, because only the former opens a file. Its
        // early return on a bad header must still close it.
        int fds = OpenFds();
        EXPECT_EQ(ReadPIM(r, path), Answer::No);
        EXPECT_EQ(OpenFds(), fds);  // closed again
        ASSERT_EQ(host_.messages.size(), 1u);
        EXPECT_EQ(host_.messages[0].text, path + " no és un fitxer PIM");
        EXPECT_EQ(host_.messages[0].caption, "Tarquel");
        EXPECT_EQ(host_.messages[0].icon, Icon::Exclamation);
        EXPECT_EQ(host_.messages[0].buttons, Buttons::OK);
    }
}

TEST_F(PimTest, ANonDefaultEstimatorIsWrittenInTheNextFormatAndReadsBack) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 3, 2);
    // A file source: an ODBC password is sealed anew at each write.
    d.source_type = SourceType::File;
    d.connect_string = "/dades/fons.db";
    const std::string plain = FormatPIM(d);
    EXPECT_EQ(Lines(plain)[0], "\"PIM Format v.1.0.0\"");

    d.parameters.estimator = "lw-constant-correlation";
    Definition back{Definition::NoBind{}};
    std::string bytes;
    ASSERT_EQ(RoundTrip(d, back, &bytes), Answer::Yes);
    EXPECT_TRUE(host_.messages.empty());
    ExpectSameDefinition(d, back);
    // The next version's header, and the estimator's line after smoothing;
    // every other line as v.1.0.0 writes it but the checksum.
    auto lines = Lines(bytes), before = Lines(plain);
    ASSERT_EQ(lines.size(), before.size() + 1);
    EXPECT_EQ(lines[0], "\"PIM Format v.1.1.0\"");
    // Counted from the end: the checksum is the last line and the reserved one is just before it.
    // The estimator takes that index and moves the reserved line down by one.
    const size_t at = before.size() - 2;  // the reserved line's place in v.1.0.0
    EXPECT_EQ(lines[at], "\"lw-constant-correlation\"");
    // Starts at 1 because the headers differ. The checksum lines are not compared, since both the
    // header and the estimator enter the sum.
    for (size_t k = 1; k < at; ++k) EXPECT_EQ(lines[k], before[k]) << k;
    EXPECT_EQ(lines[at + 1], before[at]);

    // The checksum covers the estimator and the header.
    std::vector<std::string> changed = lines;
    // Only the estimator changes and the old checksum stays, so the file parses but its sum no
    // longer agrees. That gives the \"invàlid\" message, not the one for a foreign file.
    changed[at] = "\"oas\"";
    Definition r{Definition::NoBind{}};
    r.document_name = "/a/b.PIM";
    EXPECT_EQ(ReadPIMText(r, JoinLines(changed)), Answer::No);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, "/a/b.PIM és un fitxer PIM invàlid");

    // A reader of one version refuses another's file by its header.
    host_.messages.clear();
    changed = lines;
    // The stored checksum would not fit this header either, yet the message is that of a foreign
    // file: the header is judged before the sum.
    changed[0] = "\"PIM Format v.1.2.0\"";
    Definition later{Definition::NoBind{}};
    later.document_name = "/a/b.PIM";
    EXPECT_EQ(ReadPIMText(later, JoinLines(changed)), Answer::No);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, "/a/b.PIM no és un fitxer PIM");

    // Back at the default the file is v.1.0.0 again, byte for byte.
    back.parameters.estimator = "sample";
    // Comparing whole files works only because this source has no password to seal. It also shows
    // that values already rounded by one write are written the same way again.
    EXPECT_EQ(FormatPIM(back), plain);
}

// Checks that a v.1.0.0 document stays one: the same header and the same number of lines after a
// read and a write. The contents of the other lines are not compared.
TEST_F(PimTest, TheRepositorysDocumentsAreWrittenAsTheyWereRead) {
    const std::string src = MERIVO_SOURCE_DIR;
    for (const std::string& file : {src + "/data/exemple.PIM", src + "/tests/fixtures/pim/old_cp1252.PIM"}) {
        SCOPED_TRACE(file);
        const std::string bytes = test::ReadFileBytes(file);
        Definition d{Definition::NoBind{}};
        d.document_name = file;
        ASSERT_EQ(ReadPIMText(d, bytes), Answer::Yes);
        // These files have no estimator line, so the field must end at its default. Any other
        // value would add a line and change the header.
        EXPECT_EQ(d.parameters.estimator, "sample");
        const std::string written = FormatPIM(d);
        EXPECT_EQ(Lines(written)[0], "\"PIM Format v.1.0.0\"");
        EXPECT_EQ(Lines(written).size(), Lines(bytes).size());
    }
}

TEST_F(PimTest, ChangedCoefficientIsInvalidUnlessTheChecksumIsReserved) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 4, 3);
    auto lines = Lines(FormatPIM(d));
    // The coefficient line of restriction 2: after 4 + 3 + 1 + 4 + 8 + 1 lines and restriction 1's two.
    size_t coefLine = 4 + 3 + 1 + 4 + 8 + 1 + 2 + 1;
    // Three commas mean four coefficients, one for each fund, which confirms that the index hits
    // the right line.
    ASSERT_EQ(std::count(lines[coefLine].begin(), lines[coefLine].end(), ','), 3);
    lines[coefLine].replace(0, lines[coefLine].find(','), "0.123");

    Definition r{Definition::NoBind{}};
    r.document_name = "/a/cartera.PIM";
    EXPECT_EQ(ReadPIMText(r, JoinLines(lines)), Answer::No);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, "/a/cartera.PIM és un fitxer PIM invàlid");
    EXPECT_EQ(host_.messages[0].icon, Icon::Exclamation);

    host_.messages.clear();
    // The same altered line loads once the last line holds the reserved value, so it was the sum
    // that refused it and not its form.
    lines.back() = kPimUncheckedChecksum;
    Definition r2{Definition::NoBind{}};
    EXPECT_EQ(ReadPIMText(r2, JoinLines(lines)), Answer::Yes);
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(r2.restriction_list()[2].coef[0], 0.123);
}

// The count in a restriction's line is added to the checksum, but the number of coefficients comes
// from the coefficient line. A wrong count with a matching sum therefore loads, and the next write
// puts the real count back.
TEST_F(PimTest, StoredCoefficientCountCountsInTheChecksumOnly) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 4, 3);
    auto lines = Lines(FormatPIM(d));
    // Restriction 1's line, after 4 + 3 + 1 + 4 + 8 + 1 lines: name, n, min, max.
    std::string& line = lines[4 + 3 + 1 + 4 + 8 + 1];
    ASSERT_EQ(line.substr(0, 17), "\"Restricci\xF3 1\",4,");
    // The quoted name takes 14 bytes with ó as one byte, and a comma follows at 14, so the count
    // is the character at 15.
    line.replace(15, 1, "9");
    // The count goes from 4 to 9, so the stored sum must grow by 5 to agree with the line.
    lines.back() = ChecksumText(Checksum(d) + 5);

    Definition back{Definition::NoBind{}};
    ASSERT_EQ(ReadPIMText(back, JoinLines(lines)), Answer::Yes) << host_.messages.at(0).text;
    EXPECT_EQ(back.restriction(1).n(), 4);  // the coefficients there are
    EXPECT_EQ(Lines(FormatPIM(back))[4 + 3 + 1 + 4 + 8 + 1].substr(0, 17), "\"Restricci\xF3 1\",4,");
}

// Without funds there are no coefficients, and the writer leaves their line out instead of writing
// an empty one. The reader has to make the same choice from the fund count, or it would take
// restriction 2 for coefficients.
TEST_F(PimTest, NoFundsMeansEachRestrictionIsOneLine) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 0, 2, "", SourceType::None);
    std::string bytes;
    Definition back{Definition::NoBind{}};
    ASSERT_EQ(RoundTrip(d, back, &bytes), Answer::Yes);
    auto lines = Lines(bytes);
    // header, source_type, connect, 1+3 managers, fund count, 8 parameters, count, 2 restrictions, smoothing, reserved,
    // checksum
    ASSERT_EQ(lines.size(), 3 + 4 + 1 + 8 + 1 + 2 + 3u);
    EXPECT_EQ(lines[7], "0");
    EXPECT_EQ(lines[16], "2");
    EXPECT_EQ(lines[17].substr(0, 22), "\"Restricci\xF3 1\",0,0.05,");
    EXPECT_EQ(lines[18].substr(0, 17), "\"Restricci\xF3 2\",0,");
    EXPECT_EQ(lines[19], "1");
    ExpectSameDefinition(d, back);
    EXPECT_TRUE(back.restriction_list()[1].coef.empty());
}

TEST(PimChecksumTerm, Values) {
    // 97 + 98 + 99, one code for each character.
    EXPECT_EQ(ChecksumTerm("abc"), 294);
    EXPECT_EQ(ChecksumTerm(""), 0);
    EXPECT_EQ(ChecksumTerm("é€"), 233 + 128);  // Windows-1252 codes, not UTF-8 bytes
    EXPECT_EQ(ChecksumTerm("Ł"), 0x141);  // outside the code page: its code point
    // False counts 1 and not 0, so a flag always adds something to the sum.
    EXPECT_EQ(ChecksumTerm(true), 2);
    EXPECT_EQ(ChecksumTerm(false), 1);
    // Dates count as days with 30 December 1899 as day 0, so 1 January 1900 is day 2.
    EXPECT_EQ(ChecksumTerm(Date::FromYmd(1900, 1, 1)), 2);
    EXPECT_EQ(ChecksumTerm(int32_t{-7}), -7);
    EXPECT_EQ(ChecksumTerm(0.25), 0.25);
}

// Adds up by hand what each line of a tiny document contributes, then requires the same number
// from Checksum and the same text in the file's last line.
TEST(PimChecksum, SumsEveryStoredValueInFileOrder) {
    SetRegional(Regional{});
    Definition d{Definition::NoBind{}};
    d.source_type = SourceType::File;
    d.connect_string = "ab";
    d.manager_list() = {{5, "c", true}};
    d.fund_list() = {{9, "", false}};
    d.fund_bounds_list() = {{0.5, 0.75}};
    d.parameters = {.problem_type = kProblemFixedReturn,
                    .last_date = Date(100),
                    .return_count = 3,
                    .lag = 1,
                    .lambda = 2,
                    .fixed_value = 3,
                    .point_count = 5,
                    .rate = 4,
                    .smoothing = 1};
    // The template in slot 0 is not stored and adds nothing. The fractions in this document are
    // exact in binary, so the expected sum has no rounding of its own.
    d.restriction_list() = {TemplateRestriction(), LinearRestriction{"d", 0.125, 1, {2}}};
    // After the header term come the source type 3, the text 195, one manager 1 + 106, one fund 1
    // + 11.25, the parameters 119, one restriction 1 + 104.125 and smoothing 1, in all 542.375.
    // The reserved line adds nothing.
    double expected = ChecksumTerm(kPimHeader) + 3 + (97 + 98) + 1 + (5 + 99 + 2) + 1 + (9 + 0 + 1 + 0.5 + 0.75) +
                      (1 + 100 + 3 + 1 + 2 + 3 + 5 + 4) + 1 + (100 + 1 + 0.125 + 1 + 2) + 1;
    EXPECT_DOUBLE_EQ(Checksum(d), expected);
    EXPECT_EQ(Lines(FormatPIM(d)).back(), ChecksumText(expected));
}

// One way to spoil a good file. make gets its own copy of the lines and returns the whole text, so
// a case can also return bytes that are no longer lines.
struct Malformed {
    const char* name;
    // Changes the lines of a good 2-fund, 1-restriction file.
    std::function<std::string(std::vector<std::string>)> make;
    const char* message;  // a part of the message shown
};

TEST_F(PimTest, MalformedFilesAreRefusedWithTheirMessage) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 2, 1);
    const auto good = Lines(FormatPIM(d));
    // Layout: 0 header, 1 source_type, 2 connect, 3 g, 4-6 managers, 7 n, 8-9 funds, 10-17 parameters,
    // 18 r, 19 restriction, 20 coefficients, 21 smoothing, 22 reserved, 23 checksum.
    auto set = [](size_t i, std::string v) {
        return [i, v](std::vector<std::string> l) {
            l[i] = v;
            return JoinLines(l);
        };
    };
    auto cut = [](size_t n) {
        return [n](std::vector<std::string> l) {
            l.resize(n);
            return JoinLines(l);
        };
    };
    auto both = [](size_t i, std::string v, size_t j, std::string w) {
        return [=](std::vector<std::string> l) {
            l[i] = v;
            l[j] = w;
            return JoinLines(l);
        };
    };
    const std::vector<Malformed> cases = {
        {"an empty file", [](std::vector<std::string>) { return std::string(); },
         "Final de fitxer inesperat: falta la línia 1"},
        {"short: ends after the header", cut(1), "Final de fitxer inesperat: falta la línia 2"},
        {"short: ends inside the fund list", cut(9), "Final de fitxer inesperat: falta la línia 10"},
        {"short: no checksum line", cut(23), "falta la línia 24"},
        {"short: cut inside a line", [](std::vector<std::string> l) { return JoinLines(l).substr(0, 160); }, "ínia"},
        {"text where a number is", set(1, "\"3\""), "Línia 2: l'element 1 no és un número enter"},
        {"number where a text is", set(2, "12"), "Línia 3: l'element 1 no és un text entre cometes"},
        {"bad flag", set(4, "7,\"Alfa\",#YES#"), "Línia 5: l'element 3 no és un valor lògic"},
        {"bad date", set(11, "#2023-02-30#"), "Línia 12: l'element 1 no és una data"},
        {"date without number signs", set(11, "2023-06-30"), "no és una data"},
        {"float for a whole number", set(12, "120.5"), "Línia 13: l'element 1 no és un número enter"},
        {"number with a comma decimal", set(13, "5,5"), "Línia 14: s'esperaven 1 elements"},
        {"unterminated text", set(2, "\"ODBC;DSN=x"), "Línia 3: falten les cometes"},
        {"text followed by junk", set(2, "\"a\"b"), "Línia 3: després del text"},
        {"bad escape", set(2, "\"a\"&#xZZ;\""), "caràcter codificat incorrecte"},
        {"escape beyond Unicode", set(2, "\"a\"&#x110000;\""), "caràcter codificat incorrecte"},
        {"manager count larger than the lines", set(3, "4"), "Línia 8: s'esperaven 3 elements (gestora) i n'hi ha 1"},
        {"fund count smaller than the lines", set(7, "1"), "Línia 10: s'esperaven 1 elements"},
        {"too few coefficients", set(20, "1"), "Línia 21: s'esperaven 2 elements (coeficients) i n'hi ha 1"},
        {"huge fund count", set(7, "99999"), "Línia 8: el número 99999 és fora de l'interval 0 a 32767"},
        {"huge count of restrictions", set(18, "32767"), "Línia 22: s'esperaven 4 elements (restricció)"},
        {"huge fund count within range", set(7, "32767"), "Línia 11: s'esperaven 5 elements (fons)"},
        {"negative manager count", set(3, "-1"), "és fora de l'interval 0 a 32767"},
        {"count beyond 64 bits", set(7, "123456789012345678901234567890"), "és fora de l'interval"},
        {"16-bit value too large", set(12, "40000"), "és fora de l'interval -32768 a 32767"},
        {"checksum not a number", set(23, "abc"), "Línia 24: l'element 1 no és un número"},
        {"checksum nan", set(23, "nan"), "Línia 24: l'element 1 no és un número"},
        {"nan with a checksum nan", both(13, "nan", 23, "nan"), "Línia 14: l'element 1 no és un número"},
        {"inf", set(13, "inf"), "Línia 14: l'element 1 no és un número"},
        {"-infinity", set(14, "-infinity"), "Línia 15: l'element 1 no és un número"},
        {"a number past the largest", set(20, "1e999,0"), "Línia 21: l'element 1 no és un número"},
        {"binary garbage after the header",
         [](std::vector<std::string> l) {
             std::string s = l[0] + "\r\n";
             // 7919 is odd, so each run of 256 steps yields every byte value once, among them NUL,
             // quotes, CR and LF. The bytes are the same in each run of the test.
             for (int i = 0; i < 4000; ++i) s += static_cast<char>((i * 7919) % 256);
             return s;
         },
         "ínia"},
        {"a line far too long",
         [](std::vector<std::string> l) { return l[0] + "\r\n" + l[1] + "\r\n\"" + std::string(5u << 20, 'x'); },
         "Línia 3: massa llarga"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.messages.clear();
        Definition r{Definition::NoBind{}};
        r.document_name = "/d/x.PIM";
        // A file that cannot be parsed answers Cancel, while a foreign header or a wrong sum
        // answers No. Callers can tell the two apart.
        EXPECT_EQ(ReadPIMText(r, c.make(good)), Answer::Cancel);
        ASSERT_EQ(host_.messages.size(), 1u);
        // Only a part is compared. Where the exact line is not fixed by the case, the part is just
        // \"ínia\", which matches the word with a capital or a small l.
        EXPECT_NE(host_.messages[0].text.find(c.message), std::string::npos) << host_.messages[0].text;
        EXPECT_EQ(host_.messages[0].icon, Icon::Exclamation);
        EXPECT_EQ(host_.messages[0].caption, "Tarquel");
    }
}

TEST_F(PimTest, ItemFormsTheReaderAccepts) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 1, 1);
    auto lines = Lines(FormatPIM(d));
    // 0 header, 1 source_type, 2 connect, 3 g, 4-6 managers, 7 n, 8 fund, 9-16 parameters, 17 r, 18 restriction, 19 coef
    lines[8] = " 100 , \"Fons\" , #TRUE# , .5 , 1.0E+00 ";
    // Parameters start at index 9, so 13 is lambda and 14 is the fixed value, here with an
    // explicit plus sign.
    lines[13] = "-2.5e-3";
    lines[14] = "+4";
    lines[19] = "1e-05";
    lines.back() = kPimUncheckedChecksum;
    Definition r{Definition::NoBind{}};
    ASSERT_EQ(ReadPIMText(r, JoinLines(lines)), Answer::Yes) << host_.messages.at(0).text;
    EXPECT_EQ(r.fund_list()[0].name, "Fons");
    EXPECT_EQ(r.fund_bounds_list()[0].min, 0.5);
    EXPECT_EQ(r.fund_bounds_list()[0].max, 1.0);
    EXPECT_EQ(r.parameters.lambda, -2.5e-3);
    EXPECT_EQ(r.parameters.fixed_value, 4);
    EXPECT_EQ(r.restriction_list()[1].coef[0], 1e-5);
    // LF-only line ends read as well.
    std::string lf = JoinLines(lines);
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    Definition r2{Definition::NoBind{}};
    EXPECT_EQ(ReadPIMText(r2, lf), Answer::Yes);
}

// The significant digits of an unquoted number item ("" for any other item).
std::string Digits(const std::string& item) {
    // Texts begin with a quote, flags and dates with a number sign. Their digits are not limited,
    // so they count as none.
    if (item.empty() || item[0] == '"' || item[0] == '#') return "";
    // The exponent is cut off first: 1e-300 has one significant digit, not four.
    std::string mantissa = item.substr(0, item.find_first_of("eE"));
    std::string d;
    for (char c : mantissa)
        if (c >= '0' && c <= '9') d += c;
    // Leading zeros are not significant: 0.3 gives \"03\" and then \"3\". For a zero,
    // find_first_not_of returns npos, and min turns that into erasing the whole string.
    d.erase(0, std::min(d.find_first_not_of('0'), d.size()));
    return d;
}

TEST_F(PimTest, NumbersAreWrittenWithAtMost15DigitsAndReadBackValid) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 3, 1);
    d.fund_bounds_list()[0].min = 0.1 + 0.2;  // 0.30000000000000004 in full
    d.fund_bounds_list()[1].max = 1.0 / 3.0;
    d.fund_bounds_list()[2].min = 1e-300;
    d.parameters.lambda = 123456789.123456789;
    d.parameters.fixed_value = 58514.81 - 0.3;
    // The edges of a double: negative zero, the smallest positive value and the largest. Rounded
    // to 15 digits the largest becomes 1.79769313486232e308, which is beyond the range, so plain
    // rounding would write a number that cannot be read back.
    d.restriction_list()[1].coef = {-0.0, 5e-324, 1.7976931348623157e308};
    Definition back{Definition::NoBind{}};
    std::string bytes;
    ASSERT_EQ(RoundTrip(d, back, &bytes), Answer::Yes) << host_.messages.at(0).text;
    ExpectSameDefinition(d, back);
    for (const std::string& line : Lines(bytes)) {
        std::stringstream items(line);
        for (std::string item; std::getline(items, item, ',');) EXPECT_LE(Digits(item).size(), 15u) << line;
    }
    // Index 8 is the first fund. The cut starts at its flag, leaving the flag and the two bounds,
    // with the minimum rounded to 0.3.
    EXPECT_EQ(Lines(bytes)[8].substr(Lines(bytes)[8].rfind(",#") + 1), "#TRUE#,0.3,1");
    EXPECT_TRUE(std::isfinite(back.restriction(1).coef[2]));
    EXPECT_EQ(Lines(bytes).back(), pim::NumberText(Checksum(back)));
    // d still holds the unrounded values, so the sum must be taken over the numbers as written.
    // Otherwise a file would fail its own checksum when read.
    EXPECT_EQ(Checksum(back), Checksum(d));

    // A value the writer cannot write is refused, with nothing written.
    d.parameters.rate = std::nan("");
    host_.messages.clear();
    EXPECT_EQ(WritePIM(d, dir_.File("nan.PIM")), Answer::Cancel);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].text.find("no finit"), std::string::npos) << host_.messages[0].text;
    EXPECT_FALSE(std::ifstream(dir_.File("nan.PIM")).good());
}

TEST_F(PimTest, FilesWrittenWithSeventeenDigitsStillLoad) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 2, 1);
    auto lines = Lines(FormatPIM(d));
    // As the earlier writer wrote it: the shortest exact form of each value,
    // and the checksum of the exact values.
    ASSERT_EQ(lines[8].substr(lines[8].size() - 4), ",0,1");
    // The minimum is the third character from the end, in \",0,1\". d gets the same value on the
    // next line, so that the sum computed from it fits the edited file.
    lines[8].replace(lines[8].size() - 3, 1, "0.30000000000000004");
    d.fund_bounds_list()[0].min = 0.1 + 0.2;
    char buf[64];
    // to_chars writes no terminating zero, so the string is built from the start of the buffer up
    // to the returned pointer.
    lines.back() = std::string(buf, std::to_chars(buf, buf + sizeof buf, pim::ChecksumOf(d, {0, {}, true})).ptr);
    Definition back{Definition::NoBind{}};
    ASSERT_EQ(ReadPIMText(back, JoinLines(lines)), Answer::Yes) << host_.messages.at(0).text;
    // fund_bounds counts from 1, so this is the fund edited above. The reader keeps all 17 digits,
    // and rounding belongs to writing alone.
    EXPECT_EQ(back.fund_bounds(1).min, 0.1 + 0.2);
}

}  // namespace
}  // namespace merivo
