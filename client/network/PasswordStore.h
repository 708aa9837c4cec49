// Remembered passwords in the ini files: sealed with a key of the current user, kept in a file that only
// the user can read; clear values written by older versions are still read and can be migrated.
#pragma once

#include <string>

// Where the user's key lives; default $XDG_CONFIG_HOME/xemo/password.key (or ~/.config/xemo/...).
void SetPasswordKeyFile(const std::string& path);
std::string PasswordKeyFile();

// The stored form of a password ("" for ""); empty as well when no key could be made or kept.
std::string ProtectPassword(const std::string& clear);
// True when stored is a sealed value that opened; false for clear values (taken as they stand).
bool UnprotectPassword(const std::string& stored, std::string* clear);
bool IsProtectedPassword(const std::string& stored);

// Writes a password key sealed; false when it could not be sealed (nothing is written in clear).
bool WriteProtectedPassword(const char* section, const char* key, const std::string& clear,
                            const std::string& file);
// Seals a clear value found under section/key; the clear text leaves the file. True when the file
// changed.
bool MigrateClearPassword(const char* section, const char* key, const std::string& file);

// Makes the quote network's password readers open sealed values; one that does not open reads as no
// password.
void InstallPasswordDecoder();
// The user's Server.ini, before anything writes into it: lines that cannot be read and sealed passwords
// that do not open are told, the file is kept beside it by the keeper of damaged files, and they leave it
// (the user types the password again).
void KeepDamagedServerIni(const std::string& file);
