// The quote server list of .\Server.ini and the helpers the login window and the server dialogs share.
#include "ServerList.h"

#include "platform/Ini.h"
#include "platform/Socket.h"
#include "platform/SysTime.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>

namespace {

// The key is built from a pattern and the entry's number, so "svraddr%d" with 3 reads svraddr3 of
// [RIGHT]. A missing key gives def. ReadNum and WriteKey form their keys the same way.
std::string ReadKey(const std::string& file, const char* fmt, int n, const char* def = "") {
    char key[32];
    std::snprintf(key, sizeof(key), fmt, n);
    return plat::IniReadString("RIGHT", key, def, file);
}

int ReadNum(const std::string& file, const char* fmt, int n, int def) {
    char key[32];
    std::snprintf(key, sizeof(key), fmt, n);
    return plat::IniReadInt("RIGHT", key, def, file);
}

void WriteKey(plat::IniEdit& edit, const char* fmt, int n, const std::string& value) {
    char key[32];
    std::snprintf(key, sizeof(key), fmt, n);
    edit.Write("RIGHT", key, value.c_str());
}

// Zeroes the whole field and copies at most size - 1 bytes, so the result is terminated however
// long src is. size must be at least 1, as size - 1 is unsigned.
void CopyField(char* dst, size_t size, const std::string& src) {
    std::memset(dst, 0, size);
    std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
}

// Julian day number of a yyyymmdd date. January and February count as the end of the year before,
// which puts the leap day last: 20240229 gives 2460370 and 20240301 gives 2460371.
long DayNumber(int ymd) {
    int y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
    int yy = m < 3 ? y - 1 : y;
    return ((m < 3) * 1836 + 153 * m - 457) / 5 + (yy / 100 * 146097L) / 4 + (yy % 100) * 1461L / 4 + d +
           1721119;
}

} // namespace

// These patterns are formatted twice: the first pass puts in the field width, turning "%%s%%%ddms"
// with 12 into "%s%12dms", and the second puts in the company and the speed.
const SpeedPatterns kSettingsPatterns = {"%%s%%%ds测试失败", "%%s%%%ddms  较慢", "%%s%%%ddms  一般",
                                         "%%s%%%ddms  很快"};
const SpeedPatterns kSpeedTestPatterns = {"%%s%%%ds  测试失败", "%%s%%%ddms    较慢", "%%s%%%ddms    一般",
                                          "%%s%%%ddms    很快"};

// entries must have room for kMaxServers. Reading stops at the first gap, so an entry's place in
// the array is also its number in the file, on which ReadSpeeds and WriteSpeeds rely.
int ReadServerList(const std::string& serverIni, ServerEntry* entries) {
    int count = 0;
    for (int n = 0; n < kMaxServers; ++n) {
        std::string address = ReadKey(serverIni, "svraddr%d", n);
        std::string company = ReadKey(serverIni, "company%d", n);
        if (address.empty() || company.empty()) break;
        ServerEntry& e = entries[count++];
        std::memset(&e, 0, sizeof(e));
        e.network = static_cast<uint16_t>(ReadNum(serverIni, "Network%d", n, 1));
        e.port = static_cast<uint16_t>(ReadNum(serverIni, "svrport%d", n, 13792));
        CopyField(e.address, sizeof(e.address), address);
        CopyField(e.company, sizeof(e.company), company);
        CopyField(e.loginServer, sizeof(e.loginServer), ReadKey(serverIni, "login%d", n));
        e.loginPort = static_cast<uint16_t>(ReadNum(serverIni, "loginport%d", n, 0));
        CopyField(e.relayServer, sizeof(e.relayServer), ReadKey(serverIni, "GC%d", n));
        e.relayPort = static_cast<uint16_t>(ReadNum(serverIni, "GCPort%d", n, 0));
    }
    return count;
}

bool IsListedServerAddress(const std::string& serverIni, uint32_t addr) {
    // Zero is refused at once, because it is also the value that listed starts from.
    if (addr == 0) return false;
    ServerEntry entries[kMaxServers];
    const int count = ReadServerList(serverIni, entries);
    for (int i = 0; i < count; ++i) {
        uint32_t listed = 0;
        const char* host = entries[i].address;
        // Dotted text is parsed without a lookup; a host name is resolved, which can block. An
        // entry that gives no address is passed over.
        if ((plat::ParseDottedIPv4(host, &listed) || plat::ResolveIPv4(host, &listed)) && listed == addr)
            return true;
    }
    return false;
}

void ReadSpeeds(const std::string& serverIni, ServerEntry* entries, int count) {
    for (int n = 0; n < count; ++n)
        entries[n].speed = ReadNum(serverIni, "Speed%d", n, 0);
}

void WriteSpeeds(const std::string& serverIni, const ServerEntry* entries, int count) {
    plat::IniEdit edit(serverIni); // one write of the file
    for (int n = 0; n < count; ++n) {
        // A negative speed is not written, so the value already in the file stays.
        if (entries[n].speed < 0) continue;
        WriteKey(edit, "Speed%d", n, std::to_string(entries[n].speed));
    }
    edit.Commit();
}

void WriteServerList(const std::string& serverIni, const ServerEntry* entries, int count) {
    plat::IniEdit edit(serverIni); // one write of the file, none when the list is the one it holds
    // Clearing the section first removes entries beyond the new list's end. The Speed keys go with
    // it and are not written back here, so speeds worth keeping need a WriteSpeeds afterwards.
    edit.Write("RIGHT", nullptr, nullptr);
    // Stops where ReadServerList would stop, at the first entry without an address or a company.
    for (int n = 0; n < count && entries[n].address[0] && entries[n].company[0]; ++n) {
        const ServerEntry& e = entries[n];
        WriteKey(edit, "svraddr%d", n, e.address);
        WriteKey(edit, "company%d", n, e.company);
        WriteKey(edit, "Network%d", n, std::to_string(e.network));
        WriteKey(edit, "svrport%d", n, std::to_string(e.port));
        WriteKey(edit, "login%d", n, e.loginServer);
        WriteKey(edit, "loginport%d", n, std::to_string(e.loginPort));
        WriteKey(edit, "GC%d", n, e.relayServer);
        WriteKey(edit, "GCPort%d", n, std::to_string(e.relayPort));
    }
    edit.Commit();
}

// Speed 0 means not measured and gives the bare company; 1 to 49 is fast, 50 to 99 average, 100 to
// 1999 slow, and 2000 up or negative failed. With an 8-byte company, width 20 and speed 75, the
// number is right-aligned in 12 columns.
std::string FormatSpeedResult(const std::string& company, int speed, int width, const SpeedPatterns& p) {
    if (speed == 0) return company;
    int field = width - static_cast<int>(company.size());
    if (field < 0) field = 0;
    const char* pattern = p.fast;
    if (speed >= 2000 || speed < 0)
        pattern = p.failed;
    else if (speed >= 100)
        pattern = p.slow;
    else if (speed >= 50)
        pattern = p.average;
    char fmt[96], out[256];
    std::snprintf(fmt, sizeof(fmt), plat::Utf8ToGbk(pattern).c_str(), field);
    // The failed pattern has a string as its second field, so an empty string fills the column
    // where the others print a number.
    if (pattern == p.failed)
        std::snprintf(out, sizeof(out), fmt, company.c_str(), "");
    else
        std::snprintf(out, sizeof(out), fmt, company.c_str(), speed);
    return out;
}

std::string FormatTesting(const std::string& company, int width, const char* pattern) {
    int field = width - static_cast<int>(company.size());
    char fmt[96], out[256];
    std::snprintf(fmt, sizeof(fmt), plat::Utf8ToGbk(pattern).c_str(), field < 0 ? 0 : field);
    std::snprintf(out, sizeof(out), fmt, company.c_str(), "");
    return out;
}

// Repeatedly picks the lowest speed not yet queued, with attempts = 1 as the mark. Speeds 80, 0,
// 30, 2001 with start 0 queue 1 and then 2: the unmeasured entry comes first and 2001 is left out.
void TryOrder::Build(ServerEntry* entries, int count, int start) {
    queue_.clear();
    start_ = start;
    for (int i = 0; i < count; ++i)
        entries[i].attempts = 0;
    for (;;) {
        int best = -1;
        for (int i = 0; i < count; ++i) {
            if (i == start || entries[i].attempts != 0 || entries[i].speed >= 2001) continue;
            // The strict comparison leaves a tie with the lower index.
            if (best < 0 || entries[i].speed < entries[best].speed) best = i;
        }
        if (best < 0) return;
        entries[best].attempts = 1;
        queue_.push_back(best);
    }
}

int TryOrder::Next() {
    if (queue_.empty()) return -1;
    int i = queue_.front();
    queue_.pop_front();
    return i;
}

// Characters beyond size - 1 are dropped, but the source is still followed to its "|", so the next
// field starts in the right place. "  ab |cd" gives "ab" and returns "cd"; at the end of the text
// it gives an empty field and the same position.
const char* NextPipeField(const char* source, char* buf, int size) {
    const char* p = source;
    int n = 0;
    while (*p && *p != '|') {
        if (n < size - 1) buf[n++] = *p;
        ++p;
    }
    while (n > 0 && buf[n - 1] == ' ')
        --n;
    buf[n] = 0;
    int lead = 0;
    while (buf[lead] == ' ')
        ++lead;
    // The ranges overlap, hence memmove; the extra byte is the terminator.
    if (lead) std::memmove(buf, buf + lead, static_cast<size_t>(n - lead + 1));
    return *p == '|' ? p + 1 : p;
}

int TodayYmd() {
    plat::SystemTime t = plat::GetLocalTime();
    return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

// Zero or negative dates also give 0. From 20240228 to 20240301 is 2 days, the leap day included.
int DaysBetweenYmd(int from, int to) {
    if (from <= 0 || to <= from) return 0;
    return static_cast<int>(DayNumber(to) - DayNumber(from));
}
