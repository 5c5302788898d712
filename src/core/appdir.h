#pragma once
// The application's own folder: the folder of the running executable, with
// share/merivo beside an installed bin/ as a second place to look.
#include <string>

namespace merivo {

std::string AppFolder();
// The full path of a data file (localmaster.db, plantilla.rtf, ...): the
// application folder, else ../share/merivo, else the application folder path
// even if the file is not there.
std::string AppDataFile(const std::string& name);
// Tests and tools may point the application folder elsewhere.
void SetAppFolder(const std::string& folder);

}  // namespace merivo
