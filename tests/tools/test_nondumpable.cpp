// The programs that may hold a database password make themselves
// non-dumpable at start: killed by a signal that dumps core, with core files
// allowed, none of them leaves a core dump, where a plain program does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/funddb_fixture.h"

namespace merivo::test {
namespace {

struct Ended {
    int signal = 0;  // 0: it exited by itself
    bool core = false;
};

// Whether pid waits in write(2), as on its full standard output.
bool Writing(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    return in >> call && call == SYS_write;
}

// Starts argv in folder with core files allowed and its standard output a
// full pipe, lets it run up to where it waits to write there, then sends it
// SIGQUIT (it dumps core, and no sanitizer catches it).
Ended QuitWhileWaiting(const std::vector<std::string>& argv, const std::string& folder) {
    int out[2];
    if (::pipe2(out, O_NONBLOCK) != 0) return {};
    ::fcntl(out[1], F_SETPIPE_SZ, 4096);
    const std::string fill(4096, 'x');
    while (::write(out[1], fill.data(), fill.size()) > 0) {}
    ::fcntl(out[1], F_SETFL, 0);  // the program's writes wait
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        rlimit r{};
        ::getrlimit(RLIMIT_CORE, &r);
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_CORE, &r);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Writing(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGQUIT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    Ended e;
    if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
        e.core = WCOREDUMP(status);
    }
    return e;
}

TEST(NonDumpable, NoProgramLeavesACoreFile) {
    TempDir dir;
    const Ended plain = QuitWhileWaiting({"/usr/bin/yes"}, dir.path());
    ASSERT_EQ(plain.signal, SIGQUIT);
    if (!plain.core) GTEST_SKIP() << "this system writes no core files";

    const std::string bin = MERIVO_BIN_DIR;
    const std::vector<std::vector<std::string>> programs = {
        {bin + "/merivo-solve", "--help"}, {bin + "/merivo-import", "--help"}, {bin + "/merivo", "--help"}};
    for (const auto& argv : programs) {
        SCOPED_TRACE(argv[0]);
        const Ended e = QuitWhileWaiting(argv, dir.path());
        EXPECT_EQ(e.signal, SIGQUIT) << "it ended before the signal";
        EXPECT_FALSE(e.core);
    }
}

}  // namespace
}  // namespace merivo::test
