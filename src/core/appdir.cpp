#include "core/appdir.h"

#include <filesystem>
#include <system_error>

namespace merivo {
namespace fs = std::filesystem;
namespace {
std::string g_override;
}

void SetAppFolder(const std::string& folder) { g_override = folder; }

std::string AppFolder() {
    if (!g_override.empty()) return g_override;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

std::string AppDataFile(const std::string& name) {
    fs::path here = fs::path(AppFolder()) / name;
    std::error_code ec;
    if (fs::exists(here, ec)) return here.string();
    fs::path shared = fs::path(AppFolder()) / ".." / "share" / "merivo" / name;
    if (fs::exists(shared, ec)) return fs::weakly_canonical(shared, ec).string();
    return here.string();
}

}  // namespace merivo
