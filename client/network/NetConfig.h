// Where the quote network finds its settings and what it needs to know of the rest of the program:
// the server files, the user data folder, the command line, the program version, the main frame that
// hears of closed links, and how stored passwords are read.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// .\server.ini of the program folder.
std::string NetServerIni();
// <user>SERVER.INI: the user data folder's server file.
std::string NetUserServerIni();
// ..\cfg\<name>
std::string NetCfgFile(const std::string& name);

void SetNetUserDataPath(const std::string& path); // ends with a path separator
const std::string& NetUserDataPath();

void SetNetCommandLine(const std::vector<std::string>& args); // arguments after the program name
const std::vector<std::string>& NetCommandLine();

void SetNetProgramVersion(uint32_t version); // major * 10,000,000 + minor * 10,000 + build
uint32_t NetProgramVersion();

void SetNetMainFrame(plat::WndHandle wnd);
plat::WndHandle NetMainFrame();

// Turns a stored password value into the clear password; true when the value is a protected one, clear
// then being its password: empty when it does not open (a damaged value is no password; the user types
// it). Values that are not protected are taken as they stand (older versions stored them so).
using PasswordDecoder = std::function<bool(const std::string& stored, std::string* clear)>;
void SetPasswordDecoder(PasswordDecoder decoder);
// Reads a password key into buf (NUL-terminated, at most size - 1 bytes). The caller wipes buf after use.
void NetReadPassword(const char* section, const char* key, const std::string& file, char* buf, uint32_t size);

// The password typed at this session's login (GBK; null forgets it). The login, the push link and
// every re-login use it, so the user's server file keeps a password only when the user asked for it to be
// remembered.
void SetNetSessionPassword(const char* gbk);
// The user's password for the quote servers: the session's when one was typed, else the remembered one
// (<user>SERVER.INI [Server] Password). The caller wipes buf after use.
void NetReadUserPassword(char* buf, uint32_t size);

// Market index -> market code of the market table; until the market store is loaded the index is
// taken as the code.
using MarketCodeFn = std::function<uint16_t(uint8_t marketIndex)>;
void SetMarketCodeFunction(MarketCodeFn fn);
uint16_t NetMarketCode(uint8_t marketIndex);

// Set while the account-verification library is loaded: the login then carries the installation's
// service account (.\server.ini [ServiceAccount] Name and Password) instead of the user's.
void SetServiceAccountMode(bool on);
bool ServiceAccountMode();
// The service account's name (at most 15 characters): the account of the info login in that mode, which
// the push link must name too (its session is that account's).
std::string ServiceAccountName();

// Overwrites memory that held a secret in a way the compiler keeps.
void WipeSecret(void* p, size_t n);
