/*
 * Runs a throwaway PostgreSQL server for the tests, with its data, socket, logs and scripts in one
 * folder under /tmp. The constructor starts a clean-up watchdog before initdb and the server, and
 * Stop undoes whatever was reached. Psql, Query and LoadFundData pass through RunScript to Run,
 * which overwrites the same two output files each time, so commands must not overlap. LockTable
 * starts its own psql instead, because that session has to stay open.
 */
#include "pg_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace merivo::test {
namespace {

namespace fs = std::filesystem;

bool Executable(const std::string& p) { return ::access(p.c_str(), X_OK) == 0; }

// The newest server installation: /usr/lib/postgresql/<version>/bin, else PATH.
std::string FindBindir() {
    // An override is taken as it is, without looking for the programs; an empty one counts as
    // unset.
    if (const char* env = std::getenv("MERIVO_PG_BINDIR"); env && *env) return env;
    std::string best;
    int bestVersion = -1;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string bin = e.path().string() + "/bin";
        // Compared as a number, so 10 beats 9. A name that is no number gives 0, which still beats
        // the initial -1.
        int v = std::atoi(e.path().filename().c_str());
        if (Executable(bin + "/initdb") && Executable(bin + "/pg_ctl") && v > bestVersion) {
            best = bin;
            bestVersion = v;
        }
    }
    if (!best.empty()) return best;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream ss(path);
        std::string dir;
        while (std::getline(ss, dir, ':'))
            if (!dir.empty() && Executable(dir + "/initdb") && Executable(dir + "/pg_ctl")) return dir;
    }
    return {};
}

// Port 0 lets the kernel choose, and getsockname tells which it was. The socket is closed before
// the server binds, so another process may take the port in between; the constructor's retry loop
// covers that.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error(std::string("no socket for a free port: ") + std::strerror(errno));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        // Saved first, since close may overwrite errno.
        const int e = errno;
        ::close(s);
        throw std::runtime_error(std::string("cannot find a free loopback port: ") + std::strerror(e));
    }
    ::close(s);
    return ntohs(a.sin_port);
}

// A file that cannot be opened gives an empty text. With max at npos the whole file comes back, as
// no size exceeds it.
std::string Tail(const std::string& path, size_t max = 2000) {
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.size() > max ? all.substr(all.size() - max) : all;
}

// COPY's text format: backslash, tab and line breaks escaped.
std::string CopyText(const std::string& s) {
    // Left as they are, a tab in a name would start a new column and a line break a new row.
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Real(double v) {
    // 17 significant digits bring any double back unchanged: 0.1 is written as
    // 0.10000000000000001. The longest result has 24 characters, so 40 is enough.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// initdb and the server refuse to run as root, so in that case they are run as the postgres user.
bool AsRoot() { return ::geteuid() == 0; }

}  // namespace

PgServer::PgServer() {
    bindir_ = FindBindir();
    if (bindir_.empty())
        throw std::runtime_error(
            "PostgreSQL server programs (initdb, pg_ctl) not found in /usr/lib/postgresql/*/bin or PATH; install "
            "the postgresql package (./test does)");
    // Stays null unless running as root; below, that decides on the chown and on the runuser
    // prefix.
    const passwd* pg = nullptr;
    if (AsRoot()) {
        pg = ::getpwnam("postgres");
        if (!pg) throw std::runtime_error("running as root, but there is no postgres user to run the server as");
        if (!Executable("/usr/sbin/runuser") && !Executable("/sbin/runuser") && !Executable("/usr/bin/runuser"))
            throw std::runtime_error("running as root, but runuser is missing to start the server as postgres");
    }
    // Under /tmp whatever TMPDIR says: the postgres user must reach the folder.
    char pattern[] = "/tmp/merivo-pg-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error(std::string("cannot make a folder in /tmp: ") + std::strerror(errno));
    dir_ = pattern;
    try {
        // mkdtemp makes the folder with mode 0700, so postgres could not enter it while root owns
        // it.
        if (pg && ::chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + dir_ + " to postgres: " + std::strerror(errno));

        // Stops the server and removes the folder if this program dies first.
        int fds[2];
        // Close-on-exec keeps the write end out of the programs started later. Were the server to
        // inherit it, the watchdog's pipe would stay open after this process had died.
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        const std::string stop = (pg ? "runuser -u postgres -- " : "") + Bin("pg_ctl") + " -D " + dir_ +
                                 "/data -m immediate stop >/dev/null 2>&1; rm -rf " + dir_;
        // Nothing is ever written to the pipe, so read returns only at its end: when Stop closes
        // it or when this process ends in any way, a kill included.
        const std::string script = "read _; " + stop;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The copy made as descriptor 0 does not carry close-on-exec, so the shell keeps it as its
        // input.
        posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // outlives a Ctrl-C of the test
        // Group 0 means a new group numbered after the child itself.
        posix_spawnattr_setpgroup(&attr, 0);
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, "/bin/sh", &fa, &attr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        ::close(fds[0]);
        // posix_spawn returns its error instead of setting errno, hence strerror(rc).
        if (rc != 0) {
            ::close(fds[1]);
            throw std::runtime_error(std::string("cannot start the clean-up watchdog: ") + std::strerror(rc));
        }
        watchdog_ = fds[1];
        watchdogPid_ = pid;

        // The local socket needs no password, which the psql calls here rely on when they connect
        // as postgres. Connections over TCP have to give one.
        Run({Bin("initdb"), "-D", dir_ + "/data", "-U", "postgres", "--auth-local=trust", "--auth-host=scram-sha-256",
             "-E", "UTF8", "--locale=C", "--no-sync"},
            "initdb");
        std::string lastError;
        // A new port is picked for each try, because the last one may have been taken meanwhile.
        // The data folder from initdb is used again.
        for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
            port_ = FreePort();
            // The socket goes into dir_, where psql's -h looks for it. Flushing to disk is turned
            // off because the data need not survive a crash.
            const std::string options = "-p " + std::to_string(port_) + " -k " + dir_ +
                                        " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                                        " -c full_page_writes=off";
            try {
                // -w makes pg_ctl wait up to 60 seconds until the server is ready, so running_
                // also means that it takes connections.
                Run({Bin("pg_ctl"), "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "60", "-o", options,
                     "start"},
                    "pg_ctl start");
                running_ = true;
            } catch (const std::exception& e) {
                lastError = std::string(e.what()) + "\nserver log:\n" + Tail(dir_ + "/server.log");
            }
        }
        if (!running_) throw std::runtime_error(lastError);
        // The name and password are pasted in unescaped, so the password constant must hold no
        // single quote.
        Psql("postgres", std::string("CREATE ROLE ") + kUser + " LOGIN PASSWORD '" + kPassword + "';");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the clean-up is called by
        // hand.
        Stop();
        throw;
    }
}

PgServer::~PgServer() { Stop(); }

PgServer& PgServer::Shared() {
    static std::unique_ptr<PgServer> server;
    static std::string failure;
    // A failed start is remembered, and later calls throw the same message at once instead of
    // going through the slow start again. After a success the server lives until the program ends,
    // when the static is destroyed.
    if (!server && failure.empty()) {
        try {
            server = std::make_unique<PgServer>();
        } catch (const std::exception& e) {
            failure = std::string("PostgreSQL test server could not start: ") + e.what();
        }
    }
    if (!server) throw std::runtime_error(failure);
    return *server;
}

std::string PgServer::ServerLog() const { return Tail(dir_ + "/server.log", std::string::npos); }

std::string PgServer::Bin(const std::string& tool) const { return bindir_ + "/" + tool; }

// As root, {psql, -X} becomes {runuser, -u, postgres, --, psql, -X}. The "--" stops runuser from
// taking the tool's options for its own.
std::vector<std::string> PgServer::AsServerUser(const std::vector<std::string>& args) const {
    std::vector<std::string> full;
    if (AsRoot()) full = {"runuser", "-u", "postgres", "--"};
    full.insert(full.end(), args.begin(), args.end());
    return full;
}

// Waits for the command and throws with its output unless it exits with 0. Both output files are
// cut to nothing at each start, so they hold the last command only.
void PgServer::Run(const std::vector<std::string>& args, const std::string& what) {
    std::vector<std::string> full = AsServerUser(args);
    std::vector<char*> argv;
    // These pointers lead into the strings of full, which must not change before the spawn.
    for (auto& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its answer apart from its complaints; run from the server's folder, which
    // the postgres user can enter (a test's own folder may be closed to it).
    const std::string log = dir_ + "/command.log", errors = dir_ + "/command.err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The p variant searches PATH, which the bare "runuser" needs.
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error(what + ": cannot run " + full[0] + ": " + std::strerror(rc));
    int status = 0;
    // Without the retry, an interrupted wait would leave status at 0, which reads as a clean exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(what + " failed (" +
                                 (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                                    : "signal " + std::to_string(WTERMSIG(status))) +
                                 "):\n" + Tail(errors) + Tail(log));
}

void PgServer::Psql(const std::string& name, const std::string& sql) { RunScript(name, sql, {}); }

// -A and -t leave bare values, so SELECT 1 gives "1", with "|" between columns. The answer is read
// from Run's output file, before another command replaces it. Trailing line breaks are cut, and
// with them any empty last rows.
std::string PgServer::Query(const std::string& name, const std::string& sql) {
    RunScript(name, sql, {"-A", "-t"});
    std::string out = Tail(dir_ + "/command.log", std::string::npos);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The SQL goes through a numbered file, so it needs no shell quoting and may be of any length. The
// file is made readable to all, since psql may run as postgres. ON_ERROR_STOP turns the first SQL
// error into a failing exit code, which Run throws on; -X skips the user's psqlrc.
void PgServer::RunScript(const std::string& name, const std::string& sql, const std::vector<std::string>& options) {
    const std::string file = dir_ + "/script-" + std::to_string(++scripts_) + ".sql";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << sql;
        if (!out) throw std::runtime_error("cannot write " + file);
    }
    ::chmod(file.c_str(), 0644);
    std::vector<std::string> args{
        Bin("psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", dir_, "-p", std::to_string(port_), "-U", "postgres",
        "-d",        name, "-f", file};
    // Goes in right after the program's path, ahead of the fixed options.
    args.insert(args.begin() + 1, options.begin(), options.end());
    // If this throws, the script stays in the folder until Stop removes it.
    Run(args, "psql");
    ::unlink(file.c_str());
}

// The lock lasts as long as the psql session behind it, and that session lasts while its input
// pipe is open. The returned TableLock holds the pipe, so destroying it lets the lock go. If the
// session sits idle longer than idleSeconds, the server ends it.
std::unique_ptr<PgServer::TableLock> PgServer::LockTable(const std::string& name, const std::string& table,
                                                         int idleSeconds) {
    std::vector<std::string> full = AsServerUser({Bin("psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", dir_, "-p",
                                                  std::to_string(port_), "-U", "postgres", "-d", name});
    std::vector<char*> argv;
    for (auto& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], err[2];
    // Close-on-exec again: a copy of the write end in another child would keep psql from seeing
    // its input end.
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    // The child's pipe ends are closed next. If this process kept err[1], the read below would
    // never see the end of the pipe once psql had died.
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(err[0]);
        throw std::runtime_error("cannot run " + full[0] + ": " + std::strerror(rc));
    }
    // From here the lock owns the pipe and the process, so the throws below also end psql and
    // collect it.
    std::unique_ptr<TableLock> lock(new TableLock);
    lock->input_ = in[1];
    lock->pid_ = pid;
    // psql runs each line as it comes and says "locked" once LOCK returns.
    const std::string script = "SET idle_in_transaction_session_timeout = '" + std::to_string(idleSeconds) +
                               "s';\nBEGIN;\nLOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE;\n\\warn locked\n";
    // \warn prints to standard error, the one output that is read here. If LOCK fails,
    // ON_ERROR_STOP ends psql before that line, and the text collected is the server's error.
    if (::write(in[1], script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
        ::close(err[0]);
        throw std::runtime_error(std::string("cannot write to psql: ") + std::strerror(errno));
    }
    std::string said;
    pollfd p{err[0], POLLIN, 0};
    // The whole text is searched each time, because the word may arrive split over two reads.
    while (said.find("locked\n") == std::string::npos) {
        if (::poll(&p, 1, 60000) <= 0) break;  // a hang guard, never the expected way
        char buf[512];
        const ssize_t n = ::read(err[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, static_cast<size_t>(n));
    }
    ::close(err[0]);
    if (said.find("locked\n") == std::string::npos)
        throw std::runtime_error("psql could not lock " + table + ":\n" + said);
    return lock;
}

// The pipe has to be closed before the wait, or psql would go on waiting for input and this would
// never return.
PgServer::TableLock::~TableLock() {
    if (input_ >= 0) ::close(input_);  // psql ends; the server rolls its transaction back
    int status = 0;
    if (pid_ > 0)
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
}

void PgServer::LoadFundData(const db::FundData& data, const std::string& name) {
    // Sent alone and through the postgres database, since the new one cannot be connected to yet.
    // template0 is the template that allows an encoding and locale of one's own.
    Psql("postgres", "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C';");
    // Tables, rows and rights go into one script. The primary keys make duplicates in the data,
    // such as two prices of a fund on one day, fail the load.
    std::string sql =
        "CREATE TABLE gestora (idgestora integer PRIMARY KEY, nom varchar(255) NOT NULL);\n"
        "CREATE TABLE fons (idfons integer PRIMARY KEY, nom varchar(255) NOT NULL, divisa varchar(10) NOT NULL);\n"
        "CREATE TABLE gestora_fons (gestora integer NOT NULL, fons integer NOT NULL, PRIMARY KEY (gestora, fons));\n"
        "CREATE TABLE divisa (iddivisa varchar(10) PRIMARY KEY);\n"
        "CREATE TABLE historic_fons (fons integer NOT NULL, data date NOT NULL, valor double precision NOT NULL,"
        " PRIMARY KEY (fons, data));\n"
        "CREATE TABLE historic_divises (divisa varchar(10) NOT NULL, data date NOT NULL,"
        " valor double precision NOT NULL, PRIMARY KEY (divisa, data));\n";
    // The rows follow in the script itself, in the order of the table's columns, up to a line with
    // "\.". Fund 7 named A in EUR becomes 7, tab, A, tab, EUR.
    sql += "COPY gestora FROM stdin;\n";
    for (const auto& g : data.managers) sql += std::to_string(g.id) + "\t" + CopyText(g.name) + "\n";
    sql += "\\.\nCOPY fons FROM stdin;\n";
    for (const auto& f : data.funds)
        sql += std::to_string(f.id) + "\t" + CopyText(f.name) + "\t" + CopyText(f.currency) + "\n";
    sql += "\\.\nCOPY gestora_fons FROM stdin;\n";
    for (const auto& f : data.funds)
        for (int32_t g : f.managers) sql += std::to_string(g) + "\t" + std::to_string(f.id) + "\n";
    sql += "\\.\nCOPY divisa FROM stdin;\n";
    for (const auto& c : data.currencies) sql += CopyText(c.id) + "\n";
    sql += "\\.\nCOPY historic_fons FROM stdin;\n";
    for (const auto& f : data.funds)
        for (const auto& q : f.prices) sql += std::to_string(f.id) + "\t" + q.date.Iso() + "\t" + Real(q.value) + "\n";
    sql += "\\.\nCOPY historic_divises FROM stdin;\n";
    for (const auto& c : data.currencies)
        for (const auto& q : c.rates) sql += CopyText(c.id) + "\t" + q.date.Iso() + "\t" + Real(q.value) + "\n";
    sql += "\\.\n";
    // The role may write: read-only has to come from the connection.
    sql += std::string("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO ") + kUser + ";\n";
    // Gathers the planner's statistics now instead of leaving that to autovacuum at some later
    // moment.
    sql += "ANALYZE;\n";
    Psql(name, sql);
}

// Each step checks its own state, so this works on a half-built server and can be called twice.
// The server stops before its folder goes, and the watchdog is let go last, so it still cleans up
// if the program dies midway.
void PgServer::Stop() noexcept {
    if (running_) {
        try {
            // Fast mode disconnects clients instead of waiting for them, so an open TableLock does
            // not hold up the stop.
            Run({Bin("pg_ctl"), "-D", dir_ + "/data", "-m", "fast", "-w", "stop"}, "pg_ctl stop");
        } catch (...) {}
        running_ = false;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    if (watchdog_ >= 0) {
        ::close(watchdog_);  // the watchdog wakes, finds nothing left and ends
        watchdog_ = -1;
        int status = 0;
        // Collects the watchdog, so it is not left as a zombie.
        while (::waitpid(watchdogPid_, &status, 0) < 0 && errno == EINTR) {}
    }
}

}  // namespace merivo::test
