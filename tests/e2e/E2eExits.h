// Ends of the program that come from outside it, for the tests of how it meets them (E2eHarness.h).
#pragma once

namespace e2e {

// With Options::xDisplay: the session's X server ends at once (SIGKILL), as a killed or crashed one does.
void EndTheDisplay();

// A run that the program ends itself by exit(status) (as Qt does when its X server is gone), so that no
// verdict is left at its end: called by the script just before, with no failure so far, it leaves the
// verdict that this status passes the run (a failure before the call fails it as usual).
void ExpectTheProgramToExit(int status);

} // namespace e2e
