#pragma once
// A throw-away PostgreSQL server for the ODBC tests: initdb and pg_ctl (as the
// postgres user when the tests run as root) in a temporary folder, listening
// on loopback at a free port, fsync off. It is stopped and its folder removed
// when the object goes, and by a watchdog if the test program dies first.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "db/funddb_writer.h"

namespace merivo::test {

class PgServer {
public:
    // Starts a server; throws std::runtime_error saying why it could not.
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // The one server of this test program, started on first use. Throws (the
    // same reason every time) when it cannot start.
    static PgServer& Shared();

    int port() const { return port_; }
    // What the server has logged so far.
    std::string ServerLog() const;
    // A login role that can read (and write: read-only must come from the
    // connection) every table of the databases loaded below.
    static constexpr const char* kUser = "gestor";
    // Holds ";", "{" and "}" so that connection texts must quote it.
    static constexpr const char* kPassword = "Cl;au{de}prova";

    // Creates database name (UTF-8) with the six fund tables and data.
    void LoadFundData(const db::FundData& data, const std::string& name);
    // Runs SQL as the superuser in database name; throws with psql's output.
    void Psql(const std::string& name, const std::string& sql);
    // Runs a query as the superuser in database name; its rows as psql
    // prints them unaligned, without headings.
    std::string Query(const std::string& name, const std::string& sql);

    // Another session holding table of database name in ACCESS EXCLUSIVE
    // mode from its return (the lock is granted) until the object goes; the
    // server ends the session after idleSeconds, so that a query waiting on
    // it cannot hang a test.
    class TableLock {
    public:
        ~TableLock();
        TableLock(const TableLock&) = delete;
        TableLock& operator=(const TableLock&) = delete;

    private:
        friend class PgServer;
        TableLock() = default;
        int input_ = -1;  // psql's standard input: closing it ends the session
        pid_t pid_ = -1;
    };
    std::unique_ptr<TableLock> LockTable(const std::string& name, const std::string& table, int idleSeconds = 20);

private:
    std::string Bin(const std::string& tool) const;
    std::vector<std::string> AsServerUser(const std::vector<std::string>& args) const;
    void Run(const std::vector<std::string>& argv, const std::string& what);
    void RunScript(const std::string& name, const std::string& sql, const std::vector<std::string>& options);
    void Stop() noexcept;

    std::string dir_, bindir_;
    int port_ = 0;
    bool running_ = false;
    int watchdog_ = -1;  // write end of the pipe the watchdog waits on
    pid_t watchdogPid_ = -1;
    int scripts_ = 0;
};

}  // namespace merivo::test
