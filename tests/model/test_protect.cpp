/*
 * Checks how passwords are sealed for storage, where the key is kept, and what happens when a seal
 * cannot be opened. The cases go from single texts through connection texts to the stored defaults
 * and a document on disk. The key, its path, its provider and the defaults are shared by the whole
 * process, so the fixture sets them up before each test and puts them back after it. Setting the
 * path or the provider again also drops the key from memory, which is how a test plays a later run
 * of the program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "db/odbc_sources.h"
#include "support/funddb_fixture.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "model/pim_file.h"
#include "model/protect.h"
#include "support/pim_sample.h"
#include "support/recording_host.h"
#include "support/connect_text.h"

namespace merivo {
namespace {

using test::TempDir;

// A missing path is recorded as a failure and yields 0, since st starts zeroed. The mask removes
// the file type bits and leaves the permissions.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Every test gets its own key file in a fresh folder; the previous key is dropped.
class ProtectTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so dir_ must stay declared before
    // keyFile_, which is built from it.
    ProtectTest() : keyFile_(dir_.File("cfg/Tarquel/passwords.key")), saved_(defaults()) {
        SetKeyProvider(nullptr);
        SetKeyFilePath(keyFile_);
    }
    ~ProtectTest() override {
        SetKeyProvider(nullptr);
        SetKeyFilePath("");
        // The tests write to the process-wide defaults, so the copy taken in the constructor goes
        // back here.
        defaults() = saved_;
    }
    // Seals text with a key of a different user (another key file).
    std::string SealedByOtherUser(const std::string& password) {
        // The other folder goes away on return and its key with it, so nothing later in the test
        // can open this text. The path is set back first, and the next use of a key goes to
        // keyFile_ again.
        TempDir other;
        SetKeyFilePath(other.File("passwords.key"));
        std::string sealed = protect(password);
        SetKeyFilePath(keyFile_);
        return sealed;
    }

    TempDir dir_;
    std::string keyFile_;
    test::RecordingHost host_;
    DefaultsRecord saved_;
};

TEST_F(ProtectTest, SealsAndOpensWithAFixedPrefixAndANewKeyFileReadableOnlyByTheUser) {
    EXPECT_FALSE(Exists(keyFile_));
    const std::string sealed = protect("s3cret;{x}");
    EXPECT_TRUE(IsProtected(sealed));
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(sealed.rfind("$mv1$", 0), 0u);
    EXPECT_EQ(sealed.find("s3cret"), std::string::npos);
    // The search begins at 5, the length of "$mv1$". What follows may hold only lower-case hex
    // digits.
    EXPECT_EQ(sealed.find_first_not_of("0123456789abcdef", 5), std::string::npos) << sealed;
    EXPECT_NE(protect("s3cret;{x}"), sealed) << "each sealing takes a fresh nonce";
    EXPECT_EQ(unprotect(sealed), std::optional<std::string>("s3cret;{x}"));

    EXPECT_EQ(ModeOf(keyFile_), 0600u);
    EXPECT_EQ(ModeOf(dir_.File("cfg/Tarquel")), 0700u);

    // A later run (key dropped from memory) reads the same key back.
    SetKeyFilePath(keyFile_);
    EXPECT_EQ(unprotect(sealed), std::optional<std::string>("s3cret;{x}"));
}

TEST_F(ProtectTest, ClearTextsPassThroughAndDamagedOrForeignSealsFail) {
    // An empty password is not sealed, and the check further down shows that it makes no key
    // either.
    EXPECT_EQ(protect(""), "");
    // The prefix alone does not make a seal. With nothing after it, with digits that are not hex,
    // or with just two bytes as in "$mv1$00ff", the text counts as clear and comes back unchanged.
    for (const char* clear : {"", "plain", "$mv1$", "$mv1$zz", "$mv1$00ff"})
        EXPECT_EQ(unprotect(clear), std::optional<std::string>(clear)) << clear;
    EXPECT_FALSE(Exists(keyFile_)) << "reading clear texts makes no key";

    std::string sealed = protect("pw");
    std::string flipped = sealed;
    // A final 0 becomes 1 and any other digit becomes 0, so the text always changes and is still
    // hex. It is then recognised as a seal and has to fail when opened, not pass through as clear
    // text.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    EXPECT_EQ(unprotect(flipped), std::nullopt);
    EXPECT_EQ(unprotect(SealedByOtherUser("pw")), std::nullopt);
}

TEST_F(ProtectTest, NoKeyYetMeansASealedTextCannotBeOpened) {
    // The helper has set the path back to keyFile_, where no file exists yet. Reading must fail
    // without making a key, since a new one could not open the text anyway.
    const std::string foreign = SealedByOtherUser("pw");
    EXPECT_EQ(unprotect(foreign), std::nullopt);
    EXPECT_FALSE(Exists(keyFile_));
}

TEST_F(ProtectTest, ConnectionTextPasswordItem) {
    struct Case {
        const char* text;
        bool sealed;  // whether the text changes
    } cases[] = {
        {"ODBC;DSN=Fons;UID=u;PWD=secret;Database=hist;", true},
        {"ODBC;DSN=Fons;UID=u;pwd=secret;", true},
        {"ODBC;DSN=Fons;UID=u;PWD={se;c}}ret};Database=hist;", true},
        {"ODBC;DSN=Fons;UID=u;PWD=secret", true},
        {"ODBC;DSN=Fons;UID=u;PWD=;Database=hist;", false},
        // As a driver may write the completed text back.
        {"ODBC;DRIVER={X};UID=u;PASSWORD=secret;PWD=secret;", true},
        {"ODBC;DSN=Fons;UID=u;", false},
        {"ODBC;DSN=Fons;XPWD=abc;", false},
    };
    // In {se;c}}ret} the semicolon belongs to the value and the doubled brace stands for one, so
    // the password is se;c}ret. An empty PWD, a missing one and the item XPWD leave the text as it
    // is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string stored = ProtectConnectPassword(c.text);
        if (c.sealed) {
            EXPECT_EQ(stored.find("secret"), std::string::npos) << stored;
            EXPECT_NE(stored.find("$mv1$"), std::string::npos);
            EXPECT_EQ(ProtectConnectPassword(stored), stored) << "sealed once only";
        } else {
            EXPECT_EQ(stored, c.text);
        }
        // failed starts as true, so the check below passes only if the call itself sets it to
        // false.
        bool failed = true;
        const std::string kept = UnprotectConnectPassword(stored, &failed);
        EXPECT_EQ(test::ClearConnectText(kept), c.text);
        EXPECT_EQ(kept.find("secret"), std::string::npos) << "restored sealed for the process: " << kept;
        // The restored text equals the one SealConnectText gives for the same input, so this seal,
        // unlike that of protect, must come out the same each time within a process.
        EXPECT_EQ(kept, db::SealConnectText(c.text));
        EXPECT_FALSE(failed);
        // The process seal starts with $mvm$ and must not reach a file. ProtectConnectPassword
        // exchanges it for the file seal, and the next line goes back again to the same text.
        EXPECT_EQ(ProtectConnectPassword(kept).find("$mvm$"), std::string::npos) << "sealed for the file instead";
        EXPECT_EQ(UnprotectConnectPassword(ProtectConnectPassword(kept)), kept);
    }
    // A text written before passwords were sealed reads as it stands.
    bool failed = true;
    EXPECT_EQ(test::ClearConnectText(UnprotectConnectPassword("ODBC;DSN=a;PWD=old;", &failed)), "ODBC;DSN=a;PWD=old;");
    EXPECT_FALSE(failed);
    // The item stays with an empty value. The semicolon inside the braces does not end it, so UID
    // after it is kept whole.
    EXPECT_EQ(WithoutConnectPassword("ODBC;DSN=a;PWD={x;y};UID=u;"), "ODBC;DSN=a;PWD=;UID=u;");
}

TEST_F(ProtectTest, ShownConnectionTextsMaskEveryPassword) {
    const std::string sealed = protect("secret");
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"ODBC;DSN=Fons;UID=u;PWD=secret;Database=hist;", "ODBC;DSN=Fons;UID=u;PWD=****;Database=hist;"},
        {"ODBC;DSN=Fons;UID=u;PWD={se;c}}ret};", "ODBC;DSN=Fons;UID=u;PWD=****;"},
        {"ODBC;DRIVER={X};Pwd=s;PASSWORD=secret;", "ODBC;DRIVER={X};Pwd=****;PASSWORD=****;"},
        {"ODBC;DSN=Fons;PWD=" + sealed + ";", "ODBC;DSN=Fons;PWD=****;"},
        {"ODBC;DSN=Fons;UID=u;PWD=;", "ODBC;DSN=Fons;UID=u;PWD=;"},
        {"/data/fons.db", "/data/fons.db"},
    };
    // The mask has four stars whatever the length, and the item keeps its spelling, as in Pwd. An
    // empty password stays empty and a plain path is returned unchanged.
    for (const auto& c : cases) EXPECT_EQ(MaskConnectPassword(c.text), c.shown) << c.text;
}

TEST_F(ProtectTest, DefaultsStoreNoClearPasswordAndReadTheWholeTextBack) {
    const std::string text = "ODBC;DSN=Fons;UID=gestor;PWD={Clau;Secreta};Database=hist;";
    defaults().source_type = SourceType::Odbc;
    defaults().connect_string = text;
    MemorySettings store;
    SaveDefaults(store);
    // Each stored setting is searched, not just the connection text. The two halves are looked for
    // separately, so a password cut at its semicolon would be noticed too.
    for (const auto& [key, value] : store.values()) {
        EXPECT_EQ(value.find("Clau"), std::string::npos) << key.second << " = " << value;
        EXPECT_EQ(value.find("Secreta"), std::string::npos) << key.second << " = " << value;
    }
    ASSERT_TRUE(store.Get("Defaults", "default_connectstring"));
    EXPECT_TRUE(IsProtected(db::FindConnectItem(*store.Get("Defaults", "default_connectstring"), "PWD")->value));

    // The defaults are emptied first, so what is compared below can come only from the store.
    defaults() = DefaultsRecord{};
    LoadDefaults(store);
    EXPECT_EQ(defaults().source_type, SourceType::Odbc);
    EXPECT_EQ(test::ClearConnectText(defaults().connect_string), text);
    EXPECT_TRUE(host_.messages.empty());

    // A Jet path is no connection text and is stored as it stands.
    defaults().source_type = SourceType::File;
    // The path contains what looks like a password item. The source type decides, not the text, so
    // nothing in it is sealed.
    defaults().connect_string = "/dades/PWD=x;.db";
    SaveDefaults(store);
    EXPECT_EQ(store.Get("Defaults", "default_connectstring"), std::optional<std::string>("/dades/PWD=x;.db"));
}

TEST_F(ProtectTest, DefaultsSealedByAnotherUserLoadWithAnEmptyPasswordAndAMessage) {
    MemorySettings store;
    store.Set("Defaults", "default_tdb", "2");
    store.Set("Defaults", "default_connectstring", "ODBC;DSN=Fons;UID=u;PWD=" + SealedByOtherUser("pw") + ";");
    // This setting shows that a password that cannot be opened does not stop the load.
    store.Set("Defaults", "default_nreturns", "90");
    LoadDefaults(store);
    EXPECT_EQ(defaults().connect_string, "ODBC;DSN=Fons;UID=u;PWD=;");
    EXPECT_EQ(defaults().parameters.return_count, 90) << "the other settings still load";
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].text.find("protegida per a un altre usuari"), std::string::npos);
    EXPECT_EQ(host_.messages[0].caption, kAppTitle);
}

TEST_F(ProtectTest, AKeyThatCannotBeKeptLeavesThePasswordOutInsteadOfInClear) {
    // The key's folder is a file, so no key can be written there.
    { std::ofstream(dir_.File("blocked")) << "x"; }
    // A path below a regular file cannot be created, not even by root, so the failure does not
    // depend on who runs the tests.
    SetKeyFilePath(dir_.File("blocked/passwords.key"));
    EXPECT_THROW(protect("pw"), ProtectError);

    defaults().source_type = SourceType::Odbc;
    defaults().connect_string = "ODBC;DSN=Fons;UID=u;PWD=pw;";
    MemorySettings store;
    SaveDefaults(store);
    // protect throws, but SaveDefaults does not pass the error on: it stores the text with an
    // empty PWD and shows one message.
    EXPECT_EQ(store.Get("Defaults", "default_connectstring"), std::optional<std::string>("ODBC;DSN=Fons;UID=u;PWD=;"));
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].text.find("no s'ha desat"), std::string::npos) << host_.messages[0].text;
}

TEST_F(ProtectTest, ADamagedKeyFileIsNeitherOverwrittenNorUsed) {
    const std::string sealed = protect("pw");
    { std::ofstream(keyFile_, std::ios::trunc) << "not a key\n"; }
    // Without this the good key would still be in memory and the damaged file would not be read.
    SetKeyFilePath(keyFile_);
    // A new key written over the damaged file would end any chance of opening earlier seals by
    // repairing it, so protect throws instead.
    EXPECT_THROW(protect("pw"), ProtectError);
    EXPECT_EQ(unprotect(sealed), std::nullopt);
    std::ifstream in(keyFile_);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "not a key");
}

// Garbage in the key file is the key's fault, not another user's: the
// settings and a document say the key is damaged.
TEST_F(ProtectTest, ADamagedKeyFileIsSaidToBeDamagedWhereAPasswordIsRead) {
    defaults().source_type = SourceType::Odbc;
    defaults().connect_string = "ODBC;DSN=Fons;UID=u;PWD=pw;";
    MemorySettings store;
    SaveDefaults(store);
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 2, 1);
    const std::string file = dir_.File("document.PIM");
    // The document is written while the key is still good. The damage comes after both saves, so
    // only reading meets it.
    ASSERT_EQ(WritePIM(d, file), Answer::Yes);
    { std::ofstream(keyFile_, std::ios::trunc) << "\x01garbage, no key\n"; }
    SetKeyFilePath(keyFile_);  // a new run: the key is read again

    LoadDefaults(store);
    Definition back{Definition::NoBind{}};
    back.document_name = file;
    EXPECT_EQ(ReadPIM(back, file), Answer::Cancel);
    // One message is due from LoadDefaults and one from ReadPIM. Both must name the key file and
    // neither may blame another user.
    ASSERT_EQ(host_.messages.size(), 2u);
    for (const auto& m : host_.messages) {
        EXPECT_NE(m.text.find("La clau de les contrasenyes " + keyFile_ + " està malmesa"), std::string::npos)
            << m.text;
        EXPECT_EQ(m.text.find("altre usuari"), std::string::npos) << m.text;
    }
    EXPECT_EQ(defaults().connect_string, "ODBC;DSN=Fons;UID=u;PWD=;");
}

TEST_F(ProtectTest, AKeyringTakesTheKeyWhenItCanAndTheFileServesWhenItCannot) {
    std::optional<std::string> ring;
    bool ringWorks = true;
    // The callbacks refer to ring and ringWorks, so changing these steers the provider later.
    // SetKeyProvider gets only its address, and nullptr is set below before these locals go.
    KeyProvider provider{[&]() { return ring; },
                         [&](const std::string& k) {
                             if (ringWorks) ring = k;
                             return ringWorks;
                         }};
    SetKeyProvider(&provider);
    const std::string sealed = protect("pw");
    EXPECT_TRUE(ring.has_value());
    EXPECT_FALSE(Exists(keyFile_)) << "the key lives in the keyring only";
    SetKeyProvider(&provider);  // a new run
    EXPECT_EQ(unprotect(sealed), std::optional<std::string>("pw"));

    // An empty ring that also refuses to store forces a new key into the file.
    ring.reset();
    ringWorks = false;
    SetKeyProvider(&provider);
    const std::string sealed2 = protect("pw2");
    EXPECT_TRUE(Exists(keyFile_));
    EXPECT_EQ(ModeOf(keyFile_), 0600u);
    SetKeyProvider(nullptr);
    // The provider is gone by now, so the key that opens this text can come only from the file.
    EXPECT_EQ(unprotect(sealed2), std::optional<std::string>("pw2"));
}

TEST(KeyFileLocation, UserConfigFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer getenv returned. old itself
    // later tells only whether the variable was set.
    const std::string saved = old ? old : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    // An empty path means no override, so KeyFilePath works the location out from the environment.
    SetKeyFilePath("");
    ::setenv("XDG_CONFIG_HOME", "/home/someone/.cfg", 1);
    EXPECT_EQ(KeyFilePath(), "/home/someone/.cfg/Tarquel/passwords.key");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    // The XDG rules accept absolute paths only, so "relative" is ignored and .config under HOME is
    // used.
    EXPECT_EQ(KeyFilePath(), "/home/someone/.config/Tarquel/passwords.key");
    // An unset variable and an empty one are different states, so a variable that was not set
    // before is removed again.
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

}  // namespace
}  // namespace merivo
