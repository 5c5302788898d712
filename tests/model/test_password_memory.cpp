// After a connection is made, the password of its connection text is nowhere
// in this process's memory in clear: not in the bound document, the defaults
// record, the open connection, nor in what reading, saving and connecting
// left behind. The password reaches the driver all the same.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "db/funddb_writer.h"
#include "db/odbc_sources.h"
#include "model/definition.h"
#include "model/defaults.h"
#include "model/pim_file.h"
#include "model/protect.h"
#include "model_env.h"
#include "support/funddb_fixture.h"
#include "support/memory_scan.h"
#include "support/odbc_env.h"
#include "support/pg_server.h"
#include "support/pim_sample.h"

namespace merivo {
namespace {

using test::FindInOwnMemory;
using test::FindOursInOwnMemory;
using test::MaskedPassword;
using test::OdbcEnv;

// Runs what needs the password in clear in a child process, so that this one
// never holds it.
template <class Work>
void InChild(Work work) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = false;
        try {
            ok = work();
        } catch (...) {}
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What a user's earlier run left: a document and a settings value holding
// the password sealed with the user's key.
void WriteStoredForms(const std::string& head, const MaskedPassword& pw, const std::string& pim,
                      const std::string& setting) {
    InChild([&] {
        const std::string text = head + "PWD=" + std::string(pw.Clear().view()) + ";";
        Definition d{Definition::NoBind{}};
        test::FillSample(d, 2, 1, text, SourceType::Odbc);
        return WritePIM(d, pim) == Answer::Yes &&
               static_cast<bool>(std::ofstream(setting) << ProtectConnectPassword(text));
    });
}

// The kept text's password opens to one of the password's length: it reached
// the connection (and the driver's completed text) sealed, not lost.
void ExpectSealedPassword(const std::string& kept, const MaskedPassword& pw) {
    auto item = db::FindConnectItem(kept, "PWD");
    ASSERT_TRUE(item) << kept;
    auto clear = OpenInMemory(item->value);
    ASSERT_TRUE(clear) << "not sealed: " << item->value.size() << " characters";
    EXPECT_EQ(clear->size(), pw.size());
}

class PasswordMemory : public test::ModelTest {
protected:
    PasswordMemory() : keyFile_(dir_.File("cfg/passwords.key")) {
        SetKeyProvider(nullptr);
        SetKeyFilePath(keyFile_);
    }
    // AddressSanitizer's allocator keeps freed memory aside, unwiped, instead
    // of handing it back (what the driver manager frees stays readable there),
    // and its shadow memory is too large to read through.
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "freed memory is quarantined by AddressSanitizer";
#endif
    }
    ~PasswordMemory() override { SetKeyFilePath(""); }

    test::TempDir dir_;
    std::string keyFile_;
};

TEST_F(PasswordMemory, TheScanFindsAClearCopyAndLosesItOnceWiped) {
    MaskedPassword pw;
    EXPECT_TRUE(FindInOwnMemory(pw).empty());
    std::string copy;
    copy.reserve(64);  // on the heap, not in the object
    copy.append(pw.Clear().view());
    EXPECT_EQ(FindInOwnMemory(pw).size(), 1u);
    WipeSecret(copy);
    EXPECT_TRUE(FindInOwnMemory(pw).empty());

    // Whose copy: the driver's form of a connection text, or ours.
    const struct {
        const char* before;
        bool ours;
    } kCopies[] = {
        {"", true}, {"ODBC;DSN=MerivoFons;UID=gestor;PWD=", true}, {"DSN=MerivoFons;UID=gestor;PWD=", false}};
    for (const auto& c : kCopies) {
        std::string text;
        text.reserve(128);
        text.append(c.before).append(pw.Clear().view()).append(";");
        EXPECT_EQ(FindOursInOwnMemory(pw).size(), c.ours ? 1u : 0u) << c.before;
        EXPECT_EQ(FindInOwnMemory(pw).size(), 1u) << c.before;
        WipeSecret(text);
    }
}

// What the driver keeps is its own (the README says so); what the program
// keeps and passes on holds the password sealed at every step.
TEST_F(PasswordMemory, NoClearPasswordOfOursAfterADocumentAndTheDefaultsConnectThroughSqliteOdbc) {
    OdbcEnv& env = OdbcEnv::Shared();
    db::WriteFundDb(test::SmallFundData(), env.FonsFile());
    MaskedPassword pw;
    const std::string pim = dir_.File("cartera.PIM"), setting = dir_.File("setting.txt");
    WriteStoredForms(std::string("ODBC;DSN=") + OdbcEnv::kFonsDsn + ";UID=gestor;", pw, pim, setting);
    ASSERT_TRUE(FindInOwnMemory(pw).empty());

    // A document opened and bound.
    Definition doc{Definition::NoBind{}};
    ASSERT_EQ(ReadPIM(doc, pim), Answer::Yes) << (host_.messages.empty() ? "" : host_.messages[0].text);
    ASSERT_TRUE(doc.database && doc.database->IsOpen());
    ExpectSealedPassword(doc.connect_string, pw);
    ExpectSealedPassword(doc.database->Connect(), pw);
    EXPECT_EQ(FindOursInOwnMemory(pw), std::vector<std::string>{}) << "after opening the document";

    // The defaults from the settings, and a new document bound to them.
    MemorySettings store;
    store.Set("Defaults", "default_tdb", "2");
    store.Set("Defaults", "default_connectstring", test::ReadFileBytes(setting));
    LoadDefaults(store);
    Definition fresh;
    ASSERT_TRUE(fresh.database && fresh.database->IsOpen());
    EXPECT_GT(fresh.manager_count(), 0);
    ExpectSealedPassword(defaults().connect_string, pw);
    ExpectSealedPassword(fresh.connect_string, pw);
    EXPECT_EQ(FindOursInOwnMemory(pw), std::vector<std::string>{}) << "after binding to the defaults";

    // Saving both again, a second connection and the file's checksum.
    const std::string again = dir_.File("again.PIM");
    ASSERT_EQ(WritePIM(doc, again), Answer::Yes);
    EXPECT_EQ(FindOursInOwnMemory(pw), std::vector<std::string>{}) << "after saving the document";
    SaveDefaults(store);
    EXPECT_EQ(FindOursInOwnMemory(pw), std::vector<std::string>{}) << "after saving the defaults";
    auto second = doc.database->Reopen();
    ASSERT_TRUE(second && second->IsOpen());
    EXPECT_EQ(FindOursInOwnMemory(pw), std::vector<std::string>{}) << "after reconnecting";
    second.reset();
    EXPECT_EQ(FindOursInOwnMemory(pw), std::vector<std::string>{}) << "after closing the second";
    Checksum(doc);
    EXPECT_EQ(FindOursInOwnMemory(pw), std::vector<std::string>{}) << "after the checksum";

    // What was saved still opens with the password.
    Definition reread{Definition::NoBind{}};
    ASSERT_EQ(ReadPIM(reread, again), Answer::Yes);
    EXPECT_EQ(reread.connect_string, doc.connect_string);
    EXPECT_TRUE(FindOursInOwnMemory(pw).empty());
    RecordProperty("driver_copies", static_cast<int>(FindInOwnMemory(pw).size()));
}

// psqlODBC (with libpq) keeps the password for the connection, and some of
// its copies outlive even the closed connection and its environment: those
// are the driver's, counted here, not asserted. What is ours must hold: the
// password reaches the server through a text kept sealed, and what the
// connection keeps and answers holds it sealed.
TEST_F(PasswordMemory, PostgreSqlGetsThePasswordThroughASealedText) {
    test::PgServer* pg = nullptr;
    try {
        pg = &test::PgServer::Shared();
        pg->Psql("postgres", "CREATE ROLE memoria LOGIN");
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    OdbcEnv::Shared();
    MaskedPassword pw;
    InChild([&] {
        pg->Psql("postgres", "ALTER ROLE memoria PASSWORD '" + std::string(pw.Clear().view()) + "'");
        return true;
    });
    ASSERT_TRUE(FindInOwnMemory(pw).empty());

    const std::string text = "ODBC;Driver=" + std::string(OdbcEnv::kPgDriver) +
                             ";Server=127.0.0.1;Port=" + std::to_string(pg->port()) +
                             ";Database=postgres;UID=memoria;PWD=" + db::SealConnectValue(pw.Clear().view()) + ";";
    auto db = db::OpenOdbc(text);
    ASSERT_TRUE(db->IsOpen());
    EXPECT_EQ(db::AsInt(db->OpenRecordset("SELECT 1")->Rows()[0][0]), 1);
    ExpectSealedPassword(db->Connect(), pw);
    RecordProperty("driver_copies_while_connected", static_cast<int>(FindInOwnMemory(pw).size()));
    db->Close();
    RecordProperty("driver_copies_after_closing", static_cast<int>(FindInOwnMemory(pw).size()));

    // A wrong password is refused by the server: the sealed one was the one used.
    const std::string wrong = text.substr(0, text.rfind("PWD=")) + "PWD=" + db::SealConnectValue("no") + ";";
    EXPECT_THROW(db::OpenOdbc(wrong), db::Error);
}

}  // namespace
}  // namespace merivo
