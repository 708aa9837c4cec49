// The executable's entry hands over to the program's entry unit with the main frame it starts.
#include "foundation/WinMain.h"
#include "mainframe/Mainform.h"

int main(int argc, char* argv[]) {
    return WinMain(argc, argv, CreateMainFrame);
}
