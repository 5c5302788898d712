#pragma once
// Runs a command line through the shell, for the tests of the programs.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace merivo::test {

struct CommandRun {
    int code = -1;  // the exit status; -1 when it did not exit (or did not start)
    std::string out;  // standard output, with what the command line sends there
};

inline CommandRun RunCommand(const std::string& cmd) {
    CommandRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace merivo::test
