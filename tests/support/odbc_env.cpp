/*
 * Writes a private ODBC configuration into a temporary folder and points the driver manager at it
 * through the environment. Shared() builds it once and has to run before the first ODBC call.
 * AddUserDataSource then extends the user file in place.
 */
#include "support/odbc_env.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace merivo::test {

std::string FindOdbcDriver(const std::string& file) {
    namespace fs = std::filesystem;
    std::vector<std::string> dirs = {"/usr/lib/odbc", "/usr/lib64/odbc", "/usr/local/lib/odbc", "/usr/lib64",
                                     "/usr/local/lib"};
    // With an error code, a folder that cannot be listed ends the loop instead of throwing.
    std::error_code ec;
    // Folders such as /usr/lib/x86_64-linux-gnu go to the front, so their odbc subfolder wins over
    // the fixed list.
    for (const auto& e : fs::directory_iterator("/usr/lib", ec))
        if (e.is_directory(ec) && e.path().filename().string().find("-linux-") != std::string::npos)
            dirs.insert(dirs.begin(), e.path().string() + "/odbc");
    for (const auto& d : dirs)
        if (::access((d + "/" + file).c_str(), R_OK) == 0) return d + "/" + file;
    return {};
}

OdbcEnv::OdbcEnv() {
    // Both drivers are looked up before any file is written or variable set.
    const std::string sqlite = FindOdbcDriver("libsqlite3odbc.so");
    const std::string pg = FindOdbcDriver("psqlodbca.so");
    if (sqlite.empty())
        throw std::runtime_error("the SQLite ODBC driver libsqlite3odbc.so is not installed (libsqliteodbc)");
    if (pg.empty())
        throw std::runtime_error("the PostgreSQL ODBC driver psqlodbca.so is not installed (odbc-postgresql)");
    {
        // Each stream lives in a block so that it is closed, and its text on file, before the
        // variables point there.
        std::ofstream inst(dir_.File("odbcinst.ini"));
        inst << "[" << kSqliteDriver << "]\nDescription=SQLite3 for the tests\nDriver=" << sqlite << "\n\n"
             << "[" << kPgDriver << "]\nDescription=PostgreSQL for the tests\nDriver=" << pg << "\n";
    }
    {
        // User sources, and one system source, as a machine would have both.
        std::ofstream user(dir_.File("user-odbc.ini"));
        user << "[" << kFonsDsn << "]\nDriver=" << kSqliteDriver << "\nDatabase=" << FonsFile() << "\n\n"
             << "[" << kAltresDsn << "]\nDriver=" << kSqliteDriver << "\nDatabase=" << AltresFile() << "\n";
        std::ofstream system(dir_.File("odbc.ini"));
        system << "[" << kPgDsn << "]\nDriver=" << kPgDriver << "\nServername=127.0.0.1\nDatabase=fons\n";
    }
    ::setenv("ODBCSYSINI", dir_.path().c_str(), 1);
    ::setenv("ODBCINI", dir_.File("user-odbc.ini").c_str(), 1);
}

void OdbcEnv::AddUserDataSource(const std::string& name, const std::string& driver,
                                const std::vector<std::pair<std::string, std::string>>& lines) {
    std::ofstream user(dir_.File("user-odbc.ini"), std::ios::app);
    user << "\n[" << name << "]\nDriver=" << driver << "\n";
    for (const auto& [key, value] : lines) user << key << "=" << value << "\n";
    // Flushed by hand because the destructor would swallow a write error.
    if (!user.flush()) throw std::runtime_error("cannot add data source " + name + " to the test's odbc.ini");
}

OdbcEnv& OdbcEnv::Shared() {
    // If the constructor throws, the static stays unset and the next call tries again.
    static OdbcEnv env;
    return env;
}

}  // namespace merivo::test
