#pragma once
// The application's own folder: the folder of the running executable, with
// share/merivo beside an installed bin/ as a second place to look.
#include <optional>
#include <string>

namespace merivo {

std::string AppFolder();
// The full path of a data file (localmaster.db, plantilla.rtf, ...): the
// application folder, else ../share/merivo, else the application folder path
// even if the file is not there.
std::string AppDataFile(const std::string& name);
// Tests and tools may point the application folder elsewhere.
void SetAppFolder(const std::string& folder);

// The folder of the running executable, whatever SetAppFolder says.
std::string ExecutableFolder();
// A helper program of the project's own: beside the running executable, else
// in an installed tree's libexec/merivo (or libexec) beside its bin/.
std::optional<std::string> FindProgram(const std::string& name);

}  // namespace merivo
