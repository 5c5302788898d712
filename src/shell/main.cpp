// merivo: the desktop application.
#include "core/secrets.h"
#include "shell/modmain.h"

int main(int argc, char** argv) {
    merivo::MakeNonDumpable();
    return merivo::RunDesktop(argc, argv);
}
