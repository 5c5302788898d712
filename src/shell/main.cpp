// merivo: the desktop application.
#include "shell/modmain.h"

int main(int argc, char** argv) { return merivo::RunDesktop(argc, argv); }
