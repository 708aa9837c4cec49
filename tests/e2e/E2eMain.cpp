// Entry of the end-to-end tests. In the staged program process a test's body runs the program itself
// (its entry creates the application), so none is made here; the result leaves through _exit, so that
// the program's global objects are not torn down once more after its entry has returned. The program
// process leaves its verdict for the process that started it, which takes a process ending without one
// as crashed. Under the
// address sanitizer the leak check that _exit would skip runs first (memory still reachable from the
// globals is not a leak).
#include "E2eHarness.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    // The program's restart of itself runs no test.
    if (e2e::NoteAStartByTheProgram(argc)) _exit(0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (e2e::InChild()) e2e::LeaveVerdict(result);
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    _exit(result);
}
