// Settings locations and hooks of the quote network.
#include "NetConfig.h"

#include "marketdata/StockLookup.h"
#include "platform/Ini.h"

#include <cstring>
#include <mutex>

namespace {

// Holds the quote network's process-wide settings and reads its passwords. A user password comes
// from the session when one was set, otherwise from the user's ini file, where the installed
// decoder may turn the stored text into clear text. The mutex guards the user path, the decoder
// and the session password while they are set or used to read a password.
std::mutex g_mutex;
std::string g_userPath;
std::vector<std::string> g_args;
uint32_t g_version = 10000000;
plat::WndHandle g_mainFrame = 0;
PasswordDecoder g_decoder;
MarketCodeFn g_marketCode;
bool g_serviceAccount = false;
std::string g_sessionPassword;
bool g_haveSessionPassword = false;

} // namespace

std::string NetServerIni() {
    return ".\\server.ini";
}

std::string NetUserServerIni() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_userPath + "Server.ini";
}

std::string NetCfgFile(const std::string& name) {
    return "..\\cfg\\" + name;
}

void SetNetUserDataPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_userPath = path;
}

const std::string& NetUserDataPath() {
    return g_userPath;
}

void SetNetCommandLine(const std::vector<std::string>& args) {
    g_args = args;
}
const std::vector<std::string>& NetCommandLine() {
    return g_args;
}

void SetNetProgramVersion(uint32_t version) {
    g_version = version;
}
uint32_t NetProgramVersion() {
    return g_version;
}

void SetNetMainFrame(plat::WndHandle wnd) {
    g_mainFrame = wnd;
}
plat::WndHandle NetMainFrame() {
    return g_mainFrame;
}

void SetPasswordDecoder(PasswordDecoder decoder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_decoder = std::move(decoder);
}

void NetReadPassword(const char* section, const char* key, const std::string& file, char* buf,
                     uint32_t size) {
    if (!buf || size == 0) return;
    std::string stored = plat::IniReadString(section, key, "", file);
    std::string clear;
    PasswordDecoder decoder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        decoder = g_decoder;
    }
    // Both choices are existing strings, so the reference makes no third copy of the password, and
    // the two wipes below cover both. They must come after the copy into buf.
    const std::string& use = decoder && decoder(stored, &clear) ? clear : stored;
    // One byte is kept for the NUL: with size 16, a 20-byte password is cut to 15 bytes.
    size_t n = std::min<size_t>(use.size(), size - 1);
    std::memcpy(buf, use.data(), n);
    buf[n] = 0;
    WipeSecret(stored.data(), stored.size());
    WipeSecret(clear.data(), clear.size());
}

void SetNetSessionPassword(const char* gbk) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The old bytes are wiped first, because a shorter new value would leave the tail of the old
    // one in the buffer.
    WipeSecret(g_sessionPassword.data(), g_sessionPassword.size());
    g_sessionPassword.assign(gbk ? gbk : "");
    g_haveSessionPassword = gbk != nullptr;
}

void NetReadUserPassword(char* buf, uint32_t size) {
    if (!buf || size == 0) return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The flag, not the length, decides: an empty session password still hides the remembered
        // one.
        if (g_haveSessionPassword) {
            size_t n = std::min<size_t>(g_sessionPassword.size(), size - 1);
            std::memcpy(buf, g_sessionPassword.data(), n);
            buf[n] = 0;
            return;
        }
    }
    // The lock must be released by here, since NetUserServerIni takes the same non-recursive
    // mutex.
    NetReadPassword("Server", "Password", NetUserServerIni(), buf, size);
}

void SetMarketCodeFunction(MarketCodeFn fn) {
    g_marketCode = std::move(fn);
}

uint16_t NetMarketCode(uint8_t marketIndex) {
    if (g_marketCode) return g_marketCode(marketIndex);
    if (marketIndex < GetMarketCount()) return static_cast<uint16_t>(GetMarketCode(marketIndex));
    return marketIndex;
}

void SetServiceAccountMode(bool on) {
    g_serviceAccount = on;
}
bool ServiceAccountMode() {
    return g_serviceAccount;
}

std::string ServiceAccountName() {
    std::string name = plat::IniReadString("ServiceAccount", "Name", "", NetServerIni());
    if (name.size() > 15) name.resize(15);
    return name;
}

void WipeSecret(void* p, size_t n) {
    if (!p || !n) return;
    // Writing through volatile keeps the compiler from dropping stores to memory that is not read
    // again.
    volatile auto* v = static_cast<volatile unsigned char*>(p);
    while (n--)
        *v++ = 0;
}
