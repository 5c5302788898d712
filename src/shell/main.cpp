// merivo: the desktop application.
#include "core/secrets.h"
#include "shell/desktop.h"

int main(int argc, char** argv) {
    merivo::MakeNonDumpable();
    return merivo::RunDesktop(argc, argv);
}
