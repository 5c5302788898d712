// The solve's preparation over 250 funds x 3,000 returns (lag 10) from an
// SQLite fund database: the whole PrepareAnalysis and each stage on its own.
// The database is synthetic (support/synthetic_db.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/analysis.h"
#include "core/host.h"
#include "db/funddb_writer.h"
#include "model/definition.h"
#include "support/funddb_fixture.h"
#include "support/synthetic_db.h"

extern char** environ;

namespace {

using namespace merivo;

constexpr int kFunds = 250, kReturns = 3000, kLag = 10, kWeekdays = 3100;

std::string g_path;
Date g_last;

void WriteDatabase(const std::string& path) { db::WriteFundDb(test::SyntheticFundData(kFunds, kWeekdays), path); }

std::unique_ptr<Definition> MakeDefinition() {
    auto d = std::make_unique<Definition>(Definition::NoBind{});
    d->BindDatabase(SourceType::File, g_path);
    d->parameters.last_date = g_last;
    d->parameters.return_count = kReturns;
    d->parameters.lag = kLag;
    d->parameters.problem_type = kProblemMinRisk;
    d->parameters.smoothing = 0;
    d->parameters.lambda = 20;
    return d;
}

// The best of the repetitions: on a busy machine the least disturbed run.
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void Check(const Analysis& s, benchmark::State& state) {
    if (s.problem.solution.error_count > 0) state.SkipWithError(s.problem.get_error(0).c_str());
}

void BM_PrepareAnalysis(benchmark::State& state) {
    auto d = MakeDefinition();
    Analysis s;
    for (auto _ : state) {
        s.Reset();
        benchmark::DoNotOptimize(s.PrepareAnalysis(*d));
    }
    Check(s, state);
    state.counters["funds"] = s.problem.fund_count;
}
BENCHMARK(BM_PrepareAnalysis)->Unit(benchmark::kMillisecond);

void BM_CheckInput(benchmark::State& state) {
    auto d = MakeDefinition();
    for (auto _ : state) {
        Analysis s;
        s.CheckInput(*d);
        benchmark::DoNotOptimize(s.problem.solution.error_count);
    }
}
BENCHMARK(BM_CheckInput)->Unit(benchmark::kMillisecond);

// The problem load and the feasibility solve that follows it.
void BM_LoadProblem(benchmark::State& state) {
    auto d = MakeDefinition();
    Analysis s;
    for (auto _ : state) {
        s.Reset();
        s.LoadProblem(*d);
        benchmark::DoNotOptimize(s.problem.CheckRestrictions());
    }
    Check(s, state);
}
BENCHMARK(BM_LoadProblem)->Unit(benchmark::kMillisecond);

void BM_LoadPrices(benchmark::State& state) {
    auto d = MakeDefinition();
    Analysis s;
    for (auto _ : state) {
        state.PauseTiming();
        s.Reset();
        s.LoadProblem(*d);
        state.ResumeTiming();
        s.LoadPrices(*d);
    }
    Check(s, state);
}
BENCHMARK(BM_LoadPrices)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Min);

// SQLite's own reading of the rows the price stage reads: the same query per
// fund through the C API, every value taken and nothing done with it. The
// price stage's figure is measured against this one in the same run.
void BM_SqliteOwnScan(benchmark::State& state) {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(g_path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        return;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT data, valor FROM historic_fons WHERE fons = ? AND data BETWEEN ? AND ? ORDER BY data",
                       -1, &st, nullptr);
    std::vector<Date> days;
    for (Date x = g_last; static_cast<int>(days.size()) < kReturns + kLag; x = x - 1)
        if (!x.IsWeekend()) days.push_back(x);
    const std::string from = (days.back() - 5).Iso(), to = (g_last + 5).Iso();
    long rows = 0;
    for (auto _ : state) {
        rows = 0;
        double sum = 0;
        for (int f = 1; f <= kFunds; ++f) {
            sqlite3_bind_int(st, 1, f);
            sqlite3_bind_text(st, 2, from.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, to.c_str(), -1, SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW) {
                sum += sqlite3_column_bytes(st, 0) + sqlite3_column_double(st, 1);
                benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
                ++rows;
            }
            sqlite3_reset(st);
        }
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SqliteOwnScan)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Min);

// The window's side of the preparation: the longest stretch without a pause
// (pending window events run at each), from the start to the first pause,
// between two, and from the last to the end; and the status text it began
// under. The desktop repaints at the pauses only, so this is how long its
// clock can stop.
class GapHost : public SilentHost {
public:
    using Clock = std::chrono::steady_clock;
    void Start() {
        last_ = Clock::now();
        longest = 0;
        pauses = 0;
        during.clear();
    }
    void DoEvents() override {
        Mark();
        ++pauses;
    }
    void SetStatus(const std::string& text) override { status_ = text; }
    void Mark() {
        const auto now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
        lastGap = ms;
        if (ms > longest) {
            longest = ms;
            during = status_;
        }
        last_ = now;
    }
    double longest = 0, lastGap = 0;
    long pauses = 0;
    std::string during;

private:
    Clock::time_point last_;
    std::string status_;
};

void BM_LongestGapBetweenPauses(benchmark::State& state) {
    auto d = MakeDefinition();
    Analysis s;
    GapHost host;
    SetHost(&host);
    double longest = 0, tail = 0;
    long pauses = 0;
    std::string during;
    for (auto _ : state) {
        state.PauseTiming();
        s.Reset();
        state.ResumeTiming();
        host.Start();
        benchmark::DoNotOptimize(s.PrepareAnalysis(*d));
        host.Mark();
        tail = std::max(tail, host.lastGap);
        if (host.longest > longest) {
            longest = host.longest;
            during = host.during;
        }
        pauses = host.pauses;
    }
    SetHost(nullptr);
    Check(s, state);
    state.counters["longest_gap_ms"] = longest;
    state.counters["after_last_ms"] = tail;
    state.counters["pauses"] = static_cast<double>(pauses);
    state.SetLabel("longest after \"" + during + "\"");
}
BENCHMARK(BM_LongestGapBetweenPauses)->Unit(benchmark::kMillisecond);

// An object prepared up to the prices, for the later stages.
Analysis& Prepared() {
    static Analysis* s = [] {
        auto d = MakeDefinition();
        auto* p = new Analysis;
        p->PrepareAnalysis(*d);
        return p;
    }();
    return *s;
}

void BM_ComputeReturns(benchmark::State& state) {
    Analysis& s = Prepared();
    for (auto _ : state) benchmark::DoNotOptimize(s.ComputeReturns());
    Check(s, state);
}
BENCHMARK(BM_ComputeReturns)->Unit(benchmark::kMillisecond);

void BM_ComputeExpectedReturns(benchmark::State& state) {
    Analysis& s = Prepared();
    for (auto _ : state) benchmark::DoNotOptimize(s.ComputeExpectedReturns());
}
BENCHMARK(BM_ComputeExpectedReturns)->Unit(benchmark::kMillisecond);

void BM_ComputeCovariance(benchmark::State& state) {
    Analysis& s = Prepared();
    for (auto _ : state) benchmark::DoNotOptimize(s.ComputeCovariance());
    Check(s, state);
}
BENCHMARK(BM_ComputeCovariance)->Unit(benchmark::kMillisecond);

// The pair formula over every pair, for comparison with the blocked product.
void BM_CovariancePairByPair(benchmark::State& state) {
    Analysis& s = Prepared();
    for (auto _ : state) {
        for (int i = 0; i < s.problem.fund_count; ++i)
            for (int j = 0; j <= i; ++j) benchmark::DoNotOptimize(s.Covariance(s.series[i], s.series[j]));
    }
}
BENCHMARK(BM_CovariancePairByPair)->Unit(benchmark::kMillisecond);

void BM_ScaleCovariance(benchmark::State& state) {
    Analysis& s = Prepared();
    for (auto _ : state) {
        s.ScaleCovariance();
        benchmark::DoNotOptimize(s.problem.statistics.factor);
    }
}
BENCHMARK(BM_ScaleCovariance)->Unit(benchmark::kMicrosecond);

// What a solve adds so that a stop puts the previous results back: the
// prepared analysis moved aside at the start and back (a stop) or dropped.
void BM_KeepResultsBeforeSolve(benchmark::State& state) {
    Analysis& s = Prepared();
    for (auto _ : state) {
        Analysis before(std::move(s));
        s = std::move(before);
        benchmark::DoNotOptimize(s.series.data());
    }
    Check(s, state);
}
BENCHMARK(BM_KeepResultsBeforeSolve)->Unit(benchmark::kMicrosecond);

// The whole batch solve of that size, as a user runs it: merivo-solve binds a
// new definition to the database (its 250 funds), solves the 1,000-point
// efficient frontier over 3,060 price days and writes the JSON.
void BM_BatchFrontier1000(benchmark::State& state) {
    const std::string program = std::string(MERIVO_BIN_DIR) + "/merivo-solve";
    const std::string last_date = "ldata=" + g_last.Iso();
    std::vector<std::string> args = {program,      "--new",  "--db",        g_path,    "--set",
                                     "tproblem=4", "--set",  "npunts=1000", "--set",   "nreturns=3000",
                                     "--set",      "lag=60", "--set",       last_date, "--json"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = -1;
        int status = -1;
        if (posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("merivo-solve did not solve the frontier");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&files);
}
BENCHMARK(BM_BatchFrontier1000)->Unit(benchmark::kMillisecond)->UseRealTime();

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    test::TempDir dir;
    g_path = dir.File("sintetica.db");
    g_last = test::SyntheticLastDay(kWeekdays);
    // Written by a child process, so the peak memory below is the analysis'.
    const pid_t child = fork();
    if (child == 0) {
        try {
            WriteDatabase(g_path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot write the benchmark database: %s\n", e.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    std::fprintf(stderr, "database: %d funds, %d weekdays (%s)\n", kFunds, kWeekdays, g_path.c_str());
    benchmark::RunSpecifiedBenchmarks();
    std::fprintf(stderr, "peak resident memory: %.1f MB\n", PeakKb() / 1024.0);
    benchmark::Shutdown();
    return 0;
}
