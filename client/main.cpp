// The executable's entry hands over to the program's entry unit.
#include "foundation/WinMain.h"

int main(int argc, char* argv[]) {
    return WinMain(argc, argv);
}
