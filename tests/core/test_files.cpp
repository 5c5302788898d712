// The file-replace routine every save goes through: what it replaces, what it
// writes into, what it refuses, and what a killed save leaves behind.
#include "core/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/funddb_fixture.h"

namespace merivo {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// stat follows links, so a link answers with the mode of what it points to. The result carries the
// file type bits beside the permissions, and a path that cannot be examined answers 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Runs f in a child process and answers its exit code (-signal when a signal
// ended it), so a test can try what might end a process.
int InChild(const std::function<int()>& f) {
    // The child leaves through _exit, so the copies of the fixture and of the test framework it
    // inherited are never torn down there; a normal return would carry on running the tests in two
    // processes.
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(f());
    int st = 0;
    ::waitpid(pid, &st, 0);
    // An exit status keeps only 8 bits, so f has to answer 0 to 255. The errno values and the 100
    // used by the tests fit, and a negative result can only mean a signal.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
}

// The umask belongs to the whole process, so the fixture sets it to 022 and puts the old one back
// at the end. That fixes the mode of new files whatever shell starts the tests: 0666 under 022
// leaves 0644.
class ReplaceFileTest : public ::testing::Test {
public:
    // Public because the setup lambdas in the table call it through a const ReplaceFileTest&, and
    // a derived test class cannot reach a protected member through a reference to its base.
    std::string F(const std::string& name) const { return dir_.File(name); }

protected:
    ReplaceFileTest() : mask_(::umask(022)) {}
    ~ReplaceFileTest() override { ::umask(mask_); }

    TempDir dir_;
    mode_t mask_;
};

TEST_F(ReplaceFileTest, WhatIsReplacedWrittenIntoOrRefused) {
    struct Case {
        const char* name;
        std::function<void(const ReplaceFileTest&)> before;  // in a fresh folder, "doc" is saved
        int error;  // what the save answers
        std::string doc;  // where the bytes land: the file read after
        std::string content;  // "new", or what stays there
        mode_t mode;  // the mode of doc after, 0 for any
        std::vector<std::string> entries;  // the folder after
    };
    // Answers a setup step that writes a file and then sets its mode. chmod ignores the umask, so
    // the file has exactly the mode given. The lambda copies the pointers, not the text, which
    // suits the literals passed here.
    auto file = [](const char* name, const char* content, mode_t mode) {
        return [=](const ReplaceFileTest& t) {
            WriteFileBytes(t.F(name), content);
            ::chmod(t.F(name).c_str(), mode);
        };
    };
    // Some refusals need more than a failed rename, which looks only at the rights on the folder:
    // a file with mode 0444 could still be renamed over. Opening a pipe for writing waits for a
    // reader unless it is opened non-blocking, which gives ENXIO, and each write to /dev/full
    // gives ENOSPC.
    const std::vector<Case> cases = {
        {"a new file gets the usual mode", [](const ReplaceFileTest&) {}, 0, "doc", "new", 0644, {"doc"}},
        {"an existing file keeps its mode", file("doc", "old", 0640), 0, "doc", "new", 0640, {"doc"}},
        {"a link is followed and stays",
         [&](const ReplaceFileTest& t) {
             file("real", "old", 0600)(t);
             ::symlink("real", t.F("doc").c_str());
         },
         0,
         "real",
         "new",
         0600,
         {"doc", "real"}},
        {"a chain of links through another folder",
         [&](const ReplaceFileTest& t) {
             std::filesystem::create_directory(t.F("sub"));
             // A relative link is resolved from the folder that holds it: doc leads to sub/link,
             // whose "real" then means sub/real and not a file beside doc.
             file("sub/real", "old", 0644)(t);
             ::symlink("real", t.F("sub/link").c_str());
             ::symlink("sub/link", t.F("doc").c_str());
         },
         0,
         "sub/real",
         "new",
         0644,
         {"doc", "sub"}},
        {"a link to a file yet to be made makes it",
         [](const ReplaceFileTest& t) { ::symlink("made", t.F("doc").c_str()); },
         0,
         "made",
         "new",
         0644,
         {"doc", "made"}},
        {"a link planted at a temporary-looking name is left alone",
         [&](const ReplaceFileTest& t) {
             // Both planted names point at victim, so a save that wrote through either of them
             // would change "keep" to "new".
             file("victim", "keep", 0644)(t);
             ::symlink("victim", t.F("doc.tmp").c_str());
             ::symlink("victim", t.F(".doc.tmp").c_str());
         },
         0,
         "victim",
         "keep",
         0644,
         {".doc.tmp", "doc", "doc.tmp", "victim"}},
        {"a read-only file is not replaced", file("doc", "old", 0444), EACCES, "doc", "old", 0444, {"doc"}},
        {"a looping link",
         [](const ReplaceFileTest& t) { ::symlink("doc", t.F("doc").c_str()); },
         ELOOP,
         "",
         "",
         0,
         {"doc"}},
        {"a folder in the way",
         [](const ReplaceFileTest& t) { std::filesystem::create_directory(t.F("doc")); },
         EISDIR,
         "",
         "",
         0,
         {"doc"}},
        {"a pipe nobody reads fails at once",
         [](const ReplaceFileTest& t) { ::mkfifo(t.F("doc").c_str(), 0600); },
         ENXIO,
         "",
         "",
         0,
         {"doc"}},
        {"a device is written into and stays a device",
         [](const ReplaceFileTest& t) { ::symlink("/dev/full", t.F("doc").c_str()); },
         ENOSPC,
         "",
         "",
         0,
         {"doc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row means the entries compared below come only from its setup
        // and its save.
        std::filesystem::remove_all(dir_.path());
        std::filesystem::create_directory(dir_.path());
        c.before(*this);
        EXPECT_EQ(ReplaceFile(F("doc"), "new"), c.error) << SystemErrorText(c.error);
        // Rows with an empty doc have no ordinary file to read. Reading the pipe would wait for a
        // writer, and /dev/full yields zeros without end.
        if (!c.doc.empty()) {
            EXPECT_EQ(ReadFileBytes(F(c.doc)), c.content);
            if (c.mode) {
                EXPECT_EQ(ModeOf(F(c.doc)) & 07777, c.mode);
            }
        }
        EXPECT_EQ(test::FolderEntries(dir_.path()), c.entries);
    }
    // Had the device row put a regular file in place of /dev/full, the type bits would show it
    // here.
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/full")));
    EXPECT_EQ(ReplaceFile(F("no/such/folder/doc"), "new"), ENOENT);
}

TEST_F(ReplaceFileTest, AFileOfAnotherUserIsNotTaken) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    // A folder of user 65534 holding a file of root's that only root may write.
    const std::string folder = F("home"), doc = folder + "/doc";
    // The owner of a folder may rename and remove entries in it whoever owns them, so the rights
    // on the folder alone would let user 65534 replace doc.
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    // The child must be able to pass through the temporary folder. Otherwise it could get EACCES
    // there and the test would pass without reaching doc.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    WriteFileBytes(doc, "root's");
    ASSERT_EQ(::chmod(doc.c_str(), 0644), 0);
    int answer = InChild([&] {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Giving up root cannot be undone, hence the child process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 100;
        return ReplaceFile(doc, "taken");
    });
    EXPECT_EQ(answer, EACCES) << SystemErrorText(answer);
    struct stat st {};
    ASSERT_EQ(::stat(doc.c_str(), &st), 0);
    // A file put in place by the child would belong to 65534, even with the same bytes.
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(ReadFileBytes(doc), "root's");
    EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"doc"});
}

TEST_F(ReplaceFileTest, TheFileSizeLimitIsAnErrorNotTheEndOfTheProcess) {
    const std::string doc = F("doc");
    WriteFileBytes(doc, "old");
    int answer = InChild([&] {
        // The default action of SIGXFSZ ends the process. Restoring it keeps an inherited "ignore"
        // from hiding a save that does not deal with the signal itself.
        std::signal(SIGXFSZ, SIG_DFL);
        // Only the soft limit drops to 1000 bytes, a hundredth of what is written below. The limit
        // would bind the rest of the test run too if it were set outside the child.
        struct rlimit small = {1000, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 100;
        return ReplaceFile(doc, std::string(100000, 'x'));
    });
    EXPECT_EQ(answer, EFBIG) << (answer < 0 ? "ended by signal " + std::to_string(-answer) : SystemErrorText(answer));
    EXPECT_EQ(ReadFileBytes(doc), "old");
    EXPECT_EQ(test::FolderEntries(dir_.path()), std::vector<std::string>{"doc"});
}

TEST_F(ReplaceFileTest, ALeftoverOfAKilledSaveGoesAtTheNextSaveALiveOneStays) {
    const std::string doc = F("doc");
    WriteFileBytes(doc, "old");
    WriteFileBytes(F(".doc.0badf00d.merivo-tmp"), "killed");  // nobody holds it
    WriteFileBytes(F(".other.12345678.merivo-tmp"), "killed too");  // any name of the routine's own
    WriteFileBytes(F(".doc.tmp"), "not ours");
    WriteFileBytes(F("x.merivo-tmp"), "not ours either");
    WriteFileBytes(F(".doc.feedface.merivo-tmp"), "a save in progress");
    // flock belongs to the open file and not to the process, so a second open of this name
    // conflicts with it even within this test. Closing live is what releases it.
    int live = ::open(F(".doc.feedface.merivo-tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    EXPECT_EQ(ReplaceFile(doc, "new"), 0);
    EXPECT_EQ(ReadFileBytes(doc), "new");
    // The two unlocked names with eight hex digits are gone, one of them left by a save of another
    // file. The locked one stays, and so do the two names that do not fit the pattern.
    EXPECT_EQ(test::FolderEntries(dir_.path()),
              (std::vector<std::string>{".doc.feedface.merivo-tmp", ".doc.tmp", "doc", "x.merivo-tmp"}));
    ::close(live);
}

TEST_F(ReplaceFileTest, KilledSavesLeaveTheFileWholeAndNothingBehind) {
    const std::string doc = F("doc");
    // 8 << 20 is 8388608 bytes, enough for a save to take a while and be caught midway.
    const std::string small = "old", big(8 << 20, 'n');
    WriteFileBytes(doc, small);
    for (int round = 0; round < 12; ++round) {
        pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) ReplaceFile(doc, big);
        }
        // The waits run from 3 ms in round 0 to 80 ms in round 11, so the kills land at different
        // points of a save.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string now = ReadFileBytes(doc);
        EXPECT_TRUE(now == small || now == big) << "torn at round " << round << ": " << now.size() << " bytes";
    }
    // This last save has to clear whatever the killed ones left, which the folder listing then
    // confirms.
    ASSERT_EQ(ReplaceFile(doc, small), 0);
    EXPECT_EQ(test::FolderEntries(dir_.path()), std::vector<std::string>{"doc"});
}

TEST(SystemErrorText, DescribesTheErrno) {
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
}

}  // namespace
}  // namespace merivo
