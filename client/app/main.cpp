// The executable's entry: installs the subsystems, then hands over to the program's entry unit with the
// main frame it starts.
#include "Subsystems.h"
#include "WinMain.h"
#include "mainframe/Mainform.h"

int main(int argc, char* argv[]) {
    InstallSubsystems();
    return WinMain(argc, argv, CreateMainFrame);
}
