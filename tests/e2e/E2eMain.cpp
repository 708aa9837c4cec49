// Entry of the end-to-end tests. In the staged program process a test's body runs the program itself
// (its entry creates the application), so none is made here; the result leaves through _exit, so that
// the program's global objects are not torn down once more after its entry has returned.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(result);
}
