// Crash reports: on a fatal signal the program writes a text report (signal, time, backtrace) into
// its dump folder, lets a separate process show it, and ends.
#pragma once

#include <string>

namespace plat {

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, for the life of the process.
// folder: where reports go (created when needed); baseName: the program's name in report file names;
// notifyProgram (may be empty): started as "notifyProgram --crash-report <report path>" after the
// report is written; memoryMap: append the process's memory map to the report.
// The process then ends with the signal number as its exit code.
bool InstallCrashReporter(const std::string& folder, const std::string& baseName,
                          const std::string& notifyProgram, bool memoryMap);

// Writes one report for signal sig now: "<folder>/<baseName>_<yyyymmddhhmmss>.txt". Returns its path,
// or an empty string when the file cannot be created.
std::string WriteCrashReport(int sig, const std::string& folder, const std::string& baseName, bool memoryMap);

} // namespace plat
