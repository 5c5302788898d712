// Saving and opening documents on disk: the name dialog, saves that fail
// (the previous file stays byte for byte), and binding to the database.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/regional.h"
#include "core/strings.h"
#include "model/definition.h"
#include "model/pim_file.h"
#include "model/protect.h"
#include "support/funddb_fixture.h"
#include "support/pim_sample.h"
#include "support/recording_host.h"

namespace merivo {
namespace {

using test::RecordingHost;
using test::TempDir;

// A small tmpfs mounted for one test, unmounted on every way out. Needs root
// and a system that allows mounts; tests skip without one.
class SmallFs {
public:
    // Mounting may fail, for instance without root. ok_ then stays false and the destructor leaves
    // the folder alone. options goes to tmpfs as written, as in "size=64k".
    explicit SmallFs(const std::string& dir, const char* options) : dir_(dir) {
        ok_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallFs() {
        // MNT_DETACH takes the mount out of the tree even while a file on it is still open. A
        // SmallFs local to a test body dies before the fixture's dir_, so the mount is gone before
        // its folder is cleaned up.
        if (ok_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool ok() const { return ok_; }
    // MS_REMOUNT changes the existing mount in place, so the files already saved there stay and
    // only later writes fail, with EROFS.
    bool ReadOnly() { return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string dir_;
    bool ok_ = false;
};

class PimSaveTest : public ::testing::Test {
protected:
    PimSaveTest() {
        SetRegional(Regional{});
        // The key gets a folder of its own, because several tests compare the whole listing of
        // dir_ and a key file there would show up in it.
        SetKeyFilePath(keyDir_.File("key"));
    }
    // The destructor body runs before the members are destroyed, so the key path no longer points
    // into keyDir_ when that folder goes.
    ~PimSaveTest() override { SetKeyFilePath(""); }

    // A saved small document at path; the host's calls are cleared after.
    void SaveOld(Definition& d, const std::string& path) {
        test::FillSample(d, 2, 1, "/x/fons.db", SourceType::File);
        // A fatal check in a helper returns from the helper only, and the test body goes on after
        // it.
        ASSERT_EQ(d.SaveFile(path), Answer::Yes);
        host_.messages.clear();
    }
    // The one message of a failed save names the file and the error.
    void ExpectSaveError(const std::string& path, const std::string& description) {
        // The count is checked first because messages[0] is read below. It also fails on
        // leftovers, so a test that provokes several errors clears the messages between them.
        ASSERT_EQ(host_.messages.size(), 1u);
        EXPECT_EQ(host_.messages[0].text, "No s'ha pogut desar " + path + ": " + description);
        EXPECT_EQ(host_.messages[0].caption, "Tarquel");
        EXPECT_EQ(host_.messages[0].icon, Icon::Exclamation);
        EXPECT_EQ(host_.messages[0].buttons, Buttons::OK);
    }

    TempDir keyDir_, dir_;
    RecordingHost host_;
};

TEST_F(PimSaveTest, NeverSavedDocumentAsksForANameThroughTheDialog) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 2, 1, "/x/fons.db", SourceType::File);
    d.document_name = "Document1";
    const std::string path = dir_.File("cartera.PIM");

    // One answer is taken per dialog, in this order: no value gives Cancel, an empty name gives
    // No, and a path gives Yes. Only the last one may change document_name or create a file.
    host_.saveAnswers = {std::nullopt, std::string(), path};
    EXPECT_EQ(d.SaveFile(), Answer::Cancel);  // cancelled
    EXPECT_EQ(d.document_name, "Document1");
    EXPECT_EQ(d.SaveFile(), Answer::No);  // an empty name
    EXPECT_EQ(d.document_name, "Document1");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(d.SaveFile(), Answer::Yes);
    EXPECT_EQ(d.document_name, path);
    ASSERT_EQ(host_.saveAsks.size(), 3u);
    EXPECT_EQ(host_.saveAsks[0].title, "Guardar com");
    EXPECT_EQ(host_.saveAsks[0].filter, "Arxius tipus PIM (*.PIM)|*.PIM|Tots els arxius (*.*)|*.*");
    // The dialog proposes the name the document has at that moment.
    EXPECT_EQ(host_.saveAsks[0].proposed, "Document1");

    // Saved once, it writes to its file without asking.
    d.parameters.lambda = 0.5;
    // The fourth save finds a file name in document_name, so the dialog count stays at 3.
    EXPECT_EQ(d.SaveFile(), Answer::Yes);
    EXPECT_EQ(host_.saveAsks.size(), 3u);
    // FormatPIM runs on the document as it is now, so the bytes match only if the changed lambda
    // was written as well.
    EXPECT_EQ(test::ReadFileBytes(path), FormatPIM(d));
    EXPECT_TRUE(host_.messages.empty());
}

TEST_F(PimSaveTest, ReplacingKeepsPermissionsAndSymbolicLinks) {
    Definition d{Definition::NoBind{}};
    const std::string real = dir_.File("real.PIM"), link = dir_.File("link.PIM");
    SaveOld(d, real);
    // 0640 differs from the 0644 that a common umask of 022 gives and from the 0600 of mkstemp, so
    // finding it again shows the mode was carried over.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    d.parameters.rate = 9;
    ASSERT_EQ(d.SaveFile(link), Answer::Yes);
    struct stat st {};
    // lstat looks at the link itself, while the stat below follows it to the real file. Replacing
    // the link with a plain file would fail here.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(test::ReadFileBytes(real), FormatPIM(d));
    // The full listing also shows that no temporary file stays behind.
    EXPECT_EQ(test::FolderEntries(dir_.path()), (std::vector<std::string>{"link.PIM", "real.PIM"}));
}

TEST_F(PimSaveTest, FileSizeLimitMidWriteLeavesThePreviousFile) {
    Definition d{Definition::NoBind{}};
    const std::string path = dir_.File("doc.PIM");
    SaveOld(d, path);
    const std::string before = test::ReadFileBytes(path);

    test::FillSample(d, 250, 20);  // far larger than the limit below
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead and the save can report it.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The old file plus 100 bytes still fits: a previous file of 900 bytes would give a limit of
    // 1000. The write therefore starts and breaks off partway. The hard limit is kept, so the soft
    // one can be raised again without privileges.
    struct rlimit small = {static_cast<rlim_t>(before.size() + 100), old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The answer is only stored here. The limit and the handler are put back before any check,
    // since the limit holds for the whole process and would also hit a log file the test run
    // writes.
    const Answer answer = d.SaveFile();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(answer, Answer::Cancel);
    ExpectSaveError(path, std::system_category().message(EFBIG));
    EXPECT_EQ(d.document_name, path);
    EXPECT_EQ(test::ReadFileBytes(path), before);
    EXPECT_EQ(test::FolderEntries(dir_.path()), (std::vector<std::string>{"doc.PIM"}));  // no temporary left
}

TEST_F(PimSaveTest, FullFileSystemLeavesThePreviousFile) {
    const std::string mnt = dir_.File("small");
    std::filesystem::create_directory(mnt);
    SmallFs fs(mnt, "size=64k");
    if (!fs.ok()) GTEST_SKIP() << "cannot mount a small file system here";
    Definition d{Definition::NoBind{}};
    const std::string path = mnt + "/doc.PIM";
    SaveOld(d, path);
    const std::string before = test::ReadFileBytes(path);
    {
        // The loop offers 64 blocks of 4096 bytes, 262144 in all and four times the 64k of the
        // mount, and stops once the stream fails. The inner scope closes the file, so its buffered
        // data is flushed before the save is tried.
        std::ofstream fill(mnt + "/fill", std::ios::binary);
        std::string block(4096, 'x');
        for (int i = 0; i < 64 && fill; ++i) fill.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    test::FillSample(d, 250, 20);
    EXPECT_EQ(d.SaveFile(), Answer::Cancel);
    ExpectSaveError(path, std::system_category().message(ENOSPC));
    EXPECT_EQ(test::ReadFileBytes(path), before);
    // The filler is still there, so the space did not come back, and the failed save left nothing
    // of its own.
    EXPECT_EQ(test::FolderEntries(mnt), (std::vector<std::string>{"doc.PIM", "fill"}));
}

TEST_F(PimSaveTest, ReadOnlyFolderLeavesThePreviousFile) {
    const std::string mnt = dir_.File("ro");
    std::filesystem::create_directory(mnt);
    // One megabyte is ample for the sample, so running out of space cannot be the cause of the
    // failure below.
    SmallFs fs(mnt, "size=1m");
    if (!fs.ok()) GTEST_SKIP() << "cannot mount a small file system here";
    Definition d{Definition::NoBind{}};
    const std::string path = mnt + "/doc.PIM";
    SaveOld(d, path);
    const std::string before = test::ReadFileBytes(path);
    // The remount has to come after SaveOld, which still needs to write the first version.
    ASSERT_TRUE(fs.ReadOnly());
    d.parameters.fixed_value = 11;
    EXPECT_EQ(d.SaveFile(), Answer::Cancel);
    ExpectSaveError(path, std::system_category().message(EROFS));
    EXPECT_EQ(test::ReadFileBytes(path), before);
}

TEST_F(PimSaveTest, ReadOnlyFileIsNotReplaced) {
    Definition d{Definition::NoBind{}};
    const std::string path = dir_.File("doc.PIM");
    SaveOld(d, path);
    const std::string before = test::ReadFileBytes(path);
    // Replacing a file by rename asks for write permission on the folder, not on the file, and
    // root passes both. The refusal with EACCES therefore has to come from looking at the mode of
    // the file itself.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    d.parameters.fixed_value = 11;
    EXPECT_EQ(d.SaveFile(), Answer::Cancel);
    ExpectSaveError(path, std::system_category().message(EACCES));
    EXPECT_EQ(test::ReadFileBytes(path), before);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(test::FolderEntries(dir_.path()), std::vector<std::string>{"doc.PIM"});
}

TEST_F(PimSaveTest, VanishedFolderAndDevicesFailWithTheirDescription) {
    Definition d{Definition::NoBind{}};
    const std::string sub = dir_.File("sub");
    std::filesystem::create_directory(sub);
    SaveOld(d, sub + "/doc.PIM");
    // document_name still holds the path in the removed folder, so the next save goes there
    // without a dialog and fails with ENOENT.
    std::filesystem::remove_all(sub);

    EXPECT_EQ(d.SaveFile(), Answer::Cancel);
    ExpectSaveError(sub + "/doc.PIM", std::system_category().message(ENOENT));
    EXPECT_EQ(d.document_name, sub + "/doc.PIM");

    // Saving under another name that fails keeps the old name.
    host_.messages.clear();
    EXPECT_EQ(d.SaveFile(sub + "/other.PIM"), Answer::Cancel);
    EXPECT_EQ(d.document_name, sub + "/doc.PIM");

    // A device is written into, never replaced.
    host_.messages.clear();
    // /dev/full can be opened, but each write to it fails with ENOSPC. The S_ISCHR check
    // afterwards shows that the device node was not swapped for a regular file, which root would
    // be able to do.
    EXPECT_EQ(d.SaveFile("/dev/full"), Answer::Cancel);
    ExpectSaveError("/dev/full", std::system_category().message(ENOSPC));
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A folder in the way.
    host_.messages.clear();
    EXPECT_EQ(d.SaveFile(dir_.path()), Answer::Cancel);
    ExpectSaveError(dir_.path(), std::system_category().message(EISDIR));

    // A pipe nobody reads fails at once, both ways, instead of blocking.
    const std::string fifo = dir_.File("pipe.PIM");
    // Opening a pipe for writing normally waits for a reader. Opened without blocking it fails at
    // once with ENXIO, the error expected here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    host_.messages.clear();
    EXPECT_EQ(d.SaveFile(fifo), Answer::Cancel);
    ExpectSaveError(fifo, std::system_category().message(ENXIO));
    host_.messages.clear();
    Definition r{Definition::NoBind{}};
    EXPECT_EQ(r.LoadFile(fifo), Answer::No);
    ASSERT_EQ(host_.messages.size(), 1u);
    // A non-blocking open for reading succeeds on a pipe without a writer, so there is no system
    // error to quote and the message has its own wording.
    EXPECT_EQ(host_.messages[0].text, "No es pot obrir " + fifo + ": no és un fitxer normal");
}

TEST_F(PimSaveTest, DocumentWithoutDatabaseSavesButDoesNotOpen) {
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 0, 1, "", SourceType::None);
    const std::string path = dir_.File("nodb.PIM");
    ASSERT_EQ(d.SaveFile(path), Answer::Yes);
    EXPECT_TRUE(host_.messages.empty());

    Definition r{Definition::NoBind{}};
    // The answer is No although the file itself was read: document_name already holds the path,
    // and it is the binding to a database that fails.
    EXPECT_EQ(r.LoadFile(path), Answer::No);
    EXPECT_EQ(r.document_name, path);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, "No es possible obrir la base de dades");
    EXPECT_EQ(host_.messages[0].icon, Icon::None);
    EXPECT_EQ(host_.messages[0].caption, "Tarquel");
}

TEST_F(PimSaveTest, OpeningBindsToTheDatabaseTheFileNames) {
    test::TempFundDb db(test::SmallFundData());
    Definition d{Definition::NoBind{}};
    test::FillSample(d, 3, 2, db.path(), SourceType::File);
    const std::string path = dir_.File("cartera.PIM");
    ASSERT_EQ(d.SaveFile(path), Answer::Yes);

    Definition r{Definition::NoBind{}};
    ASSERT_EQ(r.LoadFile(path), Answer::Yes);
    // The text after << is evaluated only when the check fails, so at(0) is not reached on an
    // empty list.
    EXPECT_TRUE(host_.messages.empty()) << host_.messages.at(0).text;
    EXPECT_EQ(r.document_name, path);
    EXPECT_EQ(r.source_type, SourceType::File);
    EXPECT_EQ(r.connect_string, db.path());
    ASSERT_TRUE(r.database);
    EXPECT_TRUE(r.database->IsOpen());
    // The file's lists stand; binding does not reload them.
    EXPECT_EQ(r.fund_count(), 3);
    EXPECT_EQ(r.fund_list()[1].name, d.fund_list()[1].name);
    // r is bound to an open database and d is not, yet both give the same checksum, so it must not
    // depend on the binding.
    EXPECT_EQ(ChecksumText(Checksum(r)), ChecksumText(Checksum(d)));

    // A missing file is an error with its description.
    Definition m{Definition::NoBind{}};
    EXPECT_EQ(m.LoadFile(dir_.File("none.PIM")), Answer::No);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text,
              "No es pot obrir " + dir_.File("none.PIM") + ": " + std::system_category().message(ENOENT));
    EXPECT_EQ(host_.messages[0].icon, Icon::Exclamation);
}

}  // namespace
}  // namespace merivo
