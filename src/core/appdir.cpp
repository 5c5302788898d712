/*
 * Locates data files and helper programs relative to the application folder or the running
 * executable. A folder set through SetAppFolder redirects the data lookup only; programs are
 * searched from the real executable's folder.
 */
#include "core/appdir.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace merivo {
namespace fs = std::filesystem;
namespace {
std::string g_override;
}

// An empty folder removes the override.
void SetAppFolder(const std::string& folder) { g_override = folder; }

std::string AppFolder() {
    if (!g_override.empty()) return g_override;
    return ExecutableFolder();
}

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the current directory stands in.
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

std::string AppDataFile(const std::string& name) {
    fs::path here = fs::path(AppFolder()) / name;
    std::error_code ec;
    if (fs::exists(here, ec)) return here.string();
    fs::path shared = fs::path(AppFolder()) / ".." / "share" / "merivo" / name;
    if (fs::exists(shared, ec)) return fs::weakly_canonical(shared, ec).string();
    // Found in neither place: the caller still gets the path in the application folder, so a
    // result does not prove the file exists.
    return here.string();
}

std::optional<std::string> FindProgram(const std::string& name) {
    const fs::path here(ExecutableFolder());
    for (const fs::path& p : {here / name, here / ".." / "libexec" / "merivo" / name, here / ".." / "libexec" / name}) {
        std::error_code ec;
        // A directory or a file without execute permission is passed over and the next candidate
        // is tried.
        if (fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0) return fs::weakly_canonical(p, ec).string();
    }
    return std::nullopt;
}

}  // namespace merivo
