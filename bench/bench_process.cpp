// Whole processes, as a user starts them: merivo-solve binding a new
// definition to a 250-fund database and solving (the 1,000-point frontier
// over 3,000 returns with JSON out; minimum risk over 10 returns, where the
// checks and the binding are all there is), next to SQLite's own shell
// reading the price rows that solve reads, so the ratio comes from one run.
// Each figure is the best of several runs.
//
//   bench_process [--before=DIR] [benchmark options]
// With --before, the merivo-solve in DIR is measured too, beside this build's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/funddb_fixture.h"
#include "support/synthetic_db.h"

extern char** environ;

namespace {

using namespace merivo;

constexpr int kFunds = 250, kWeekdays = 3100, kRuns = 7;

std::string g_path;
Date g_last;

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Runs argv[0] with its output thrown away; false when it fails.
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = -1;
    const bool ok = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&files);
    return ok;
}

void BM_Process(benchmark::State& state, std::vector<std::string> args) {
    for (auto _ : state)
        if (!Run(args)) {
            state.SkipWithError((args[0] + " failed").c_str());
            break;
        }
}

std::vector<std::string> Solve(const std::string& program, int problem_type, int return_count, int lag,
                               int point_count) {
    std::vector<std::string> a = {program, "--new",
                                  "--db",  g_path,
                                  "--set", "tproblem=" + std::to_string(problem_type),
                                  "--set", "nreturns=" + std::to_string(return_count),
                                  "--set", "lag=" + std::to_string(lag),
                                  "--set", "ldata=" + g_last.Iso(),
                                  "--json"};
    if (point_count > 0) a.insert(a.end(), {"--set", "npunts=" + std::to_string(point_count)});
    return a;
}

// The price rows of a solve of `days` business days up to the last day (the
// window's five days on each side), every fund: printed as the shell prints
// them, or only read (every date and price summed up).
std::vector<std::string> ShellScan(int days, bool print) {
    int n = 0;
    Date first = g_last;
    for (Date x = g_last; n < days; x = x - 1)
        if (!x.IsWeekend() && ++n == days) first = x;
    const std::string where = " FROM historic_fons WHERE data BETWEEN '" + (first - 5).Iso() + "' AND '" +
                              (g_last + 5).Iso() + "' AND fons BETWEEN 1 AND " + std::to_string(kFunds);
    return {"sqlite3", "-readonly", g_path,
            print ? "SELECT fons, data, valor" + where + " ORDER BY fons, data"
                  : "SELECT count(*), sum(length(data)), sum(valor)" + where};
}

void Register(const std::string& name, const std::vector<std::string>& args) {
    benchmark::RegisterBenchmark(name.c_str(), BM_Process, args)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(kRuns)
        ->ComputeStatistics("min", Min)
        ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
    std::string before;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--before=", 9) == 0)
            before = argv[i] + 9;
        else
            rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    test::TempDir dir;
    g_path = dir.File("sintetica.db");
    g_last = test::SyntheticLastDay(kWeekdays);
    try {
        db::WriteFundDb(test::SyntheticFundData(kFunds, kWeekdays), g_path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write the benchmark database: %s\n", e.what());
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> programs = {{"", std::string(MERIVO_BIN_DIR) + "/merivo-solve"}};
    if (!before.empty()) programs.push_back({"/before", before + "/merivo-solve"});
    for (const auto& [tag, program] : programs) {
        Register("Frontier1000_3000returns_json" + tag, Solve(program, 4, 3000, 60, 1000));
        Register("MinRisk_10returns" + tag, Solve(program, 3, 10, 1, 0));
    }
    Register("SqliteShell_reads_rows_of_3000returns", ShellScan(3000 + 60, false));
    Register("SqliteShell_prints_rows_of_3000returns", ShellScan(3000 + 60, true));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
