// HTTP/1.0 GET downloader and the web-news server picker.
#include "HttpGet.h"

#include "NetConfig.h"
#include "foundation/SettingDefaults.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"
#include "platform/Socket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

// Fetches a small file by a blocking HTTP GET, directly or through a proxy, and uses that to find
// a news server that answers. The picker clears the stored URL, takes a server group from the
// network of the last server used, and tries that group's hosts from a random start, then the
// other group's. A download lands in a private temporary file and reaches the target only when it
// is complete and has passed the check, if one is asked for; that target is the same ini file the
// picker reads its hosts from. The mutex guards the proxy source, and the port is atomic, because
// a pick can run on a detached thread.
std::mutex g_mutex;
BrowserProxySource g_proxy;
std::atomic<unsigned short> g_httpPort{80};
// A body far larger than any server list is refused before it is read.
constexpr long long kMaxHttpBody = 1 << 20;

BrowserProxy EnvironmentProxy() {
    BrowserProxy p;
    const char* v = std::getenv("http_proxy");
    if (!v || !*v) return p;
    std::string s = v;
    if (s.rfind("http://", 0) == 0) s = s.substr(7);
    s = s.substr(0, s.find('/'));
    p.enabled = true;
    p.server = s;
    return p;
}

// Dotted text needs no look-up. A name gets three tries with half a second after the first and
// second, so a failing look-up costs at least one second on the calling thread.
bool Resolve(const std::string& host, uint32_t* addr) {
    if (plat::ParseDottedIPv4(host.c_str(), addr)) return true;
    for (int i = 0; i < 3; ++i) {
        if (plat::ResolveIPv4(host.c_str(), addr)) return true;
        if (i < 2) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
}

// Closes the socket and the temporary file and removes the file on every way out.
struct Transfer {
    plat::SocketHandle socket = plat::kInvalidSocket;
    FILE* file = nullptr;
    std::string tempPath;
    // Runs on success too: by then the target has its own copy of the data, so the temporary file
    // goes in either case.
    ~Transfer() {
        if (socket != plat::kInvalidSocket) plat::SockClose(socket);
        if (file) std::fclose(file);
        if (!tempPath.empty()) std::remove(tempPath.c_str());
    }
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string BareHost(std::string entry) {
    entry = Lower(entry);
    if (entry.rfind("http://", 0) == 0) entry = entry.substr(7);
    return entry.substr(0, entry.find('/'));
}

bool IsFullDotted(const std::string& s) {
    uint32_t a = 0;
    return plat::ParseDottedIPv4(s.c_str(), &a) && !plat::ParseDottedIPv4((s + ".1").c_str(), &a);
}

// Counts keys s1, s2 and so on up to the first one missing or empty, so a gap ends the list: with
// s1, s2 and s4 present the result is 2.
int GroupCount(const std::string& ini, const std::string& group) {
    int n = 0;
    for (;; ++n) {
        char key[16];
        std::snprintf(key, sizeof(key), "s%d", n + 1);
        if (plat::IniReadString(group, key, "", ini).empty()) return n;
    }
}

bool TryGroup(const std::string& ini, int network, std::mt19937& rng) {
    char group[16];
    std::snprintf(group, sizeof(group), "Group%d", network);
    int count = GroupCount(ini, group);
    if (count == 0) return false;
    // The random start spreads clients over the servers, and the modulo below wraps round so that
    // each host is tried at most once. With 3 hosts and start 2 the order is s3, s1, s2.
    int start = static_cast<int>(rng() % static_cast<unsigned>(count));
    for (int k = 0; k < count; ++k) {
        char key[16];
        std::snprintf(key, sizeof(key), "s%d", (start + k) % count + 1);
        std::string host = BareHost(plat::IniReadString(group, key, "", ini).substr(0, 255));
        // A successful download may replace the ini file that this loop reads, which is harmless
        // to the loop because it ends on that result.
        if (HttpGetFile(host.c_str(), "webnews.html", ini.c_str(), 10000, true) != 1) continue;
        plat::IniWriteString("News", "URL", host.c_str(), NetCfgFile("Setting.ini"));
        return true;
    }
    return false;
}

} // namespace

void SetBrowserProxySource(BrowserProxySource source) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_proxy = std::move(source);
}

void SetHttpPort(unsigned short port) {
    g_httpPort = port;
}

int HttpGetFile(const char* host, const char* path, const char* target, int timeoutMs, bool check) {
    BrowserProxy proxy;
    {
        // The source is called with the mutex held, so it must not call SetBrowserProxySource
        // itself: the mutex is not recursive.
        std::lock_guard<std::mutex> lock(g_mutex);
        proxy = g_proxy ? g_proxy() : EnvironmentProxy();
    }
    std::string proxyHost;
    int proxyPort = 0;
    size_t colon = proxy.server.find(':');
    // The proxy counts only with both a host and a port from 1 to 65535; otherwise the request
    // goes straight to the host.
    if (proxy.enabled && colon != std::string::npos) {
        proxyHost = proxy.server.substr(0, colon);
        proxyPort = std::atoi(proxy.server.c_str() + colon + 1);
    }
    bool viaProxy = !proxyHost.empty() && proxyPort > 0 && proxyPort < 65536;

    Transfer t;
    t.socket = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_STREAM, 0);
    if (t.socket == plat::kInvalidSocket) return 0;
    plat::SockSetTimeouts(t.socket, timeoutMs, timeoutMs);
    // A host may name its own port ("host:port"); otherwise the plain HTTP port is used.
    std::string hostName = host;
    uint16_t hostPort = g_httpPort.load();
    if (size_t c = hostName.find(':'); c != std::string::npos) {
        const int p = std::atoi(hostName.c_str() + c + 1);
        // Text that is not a number comes out of atoi as 0, so "host:abc" is refused here just
        // like "host:0".
        if (p <= 0 || p > 65535) return 0;
        hostPort = static_cast<uint16_t>(p);
        hostName.resize(c);
    }
    uint32_t addr = 0;
    // Through a proxy only the proxy's name is resolved here; the wanted host travels inside the
    // request line.
    if (!Resolve(viaProxy ? proxyHost : hostName, &addr)) return 0;
    uint16_t port = viaProxy ? static_cast<uint16_t>(proxyPort) : hostPort;
    if (!plat::SockConnect(t.socket, addr, port, timeoutMs)) return 0;

    char request[1024];
    if (viaProxy)
        std::snprintf(
            request, sizeof(request),
            "GET http://%s/%s HTTP/1.0\r\nHost: %s\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; "
            "Windows NT 5.0)\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nProxy-Connection: "
            "Keep-Alive\r\n\r\n",
            host, path, host);
    else
        std::snprintf(request, sizeof(request),
                      "GET /%s HTTP/1.0\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 "
                      "(compatible; MSIE 6.0; Windows NT 5.0)\r\nHost: %s\r\nConnection: Keep-Alive\r\n\r\n",
                      path, host);
    int len = static_cast<int>(std::strlen(request));
    // A partial send counts as a failure; the rest is not sent in a second call.
    if (plat::SockSend(t.socket, request, len) != len) return 0;

    // Each download has a fresh file of its own in the program's private temporary folder.
    const std::string folder = plat::PrivateTempFolder();
    int fd = folder.empty() ? -1 : plat::CreateExclusiveFile(folder, "http-", ".tmp", &t.tempPath);
    if (fd < 0) return 0;
    // After a successful fdopen the stream owns the descriptor and Transfer closes it. After a
    // failed one nothing else would, hence the close below.
    t.file = ::fdopen(fd, "wb");
    if (!t.file) {
        ::close(fd);
        return 0;
    }

    // Holds the whole header while it is being collected, so that the blank line is found even
    // when it is split over two reads. Afterwards each read reuses the buffer from its start.
    char buf[4096];
    int have = 0;
    long long bodyLength = -1, written = 0;
    bool headerDone = false;
    for (;;) {
        // One byte stays free for the terminating zero that the string searches on the header
        // need.
        int room = headerDone ? static_cast<int>(sizeof(buf)) - 1 : 4095 - have;
        if (!headerDone && room <= 0) return 0; // a header this long is not a server list
        int r = plat::SockRecv(t.socket, buf + (headerDone ? 0 : have), room);
        if (r < 0) return 0;
        // A stream that ends before the announced body is an incomplete download, never a success.
        if (r == 0) return 0;
        const char* chunk = buf;
        int chunkLen = r;
        if (!headerDone) {
            have += r;
            buf[have] = 0;
            char* end = std::strstr(buf, "\r\n\r\n");
            if (!end) continue;
            *end = 0;
            if (!std::strstr(buf, " 200 OK")) return 0;
            const char* cl = std::strstr(buf, "Content-Length: ");
            // The number starts 16 characters on, after "Content-Length: ". A reply without that
            // field gives 0 and is refused, since the length is the only way to tell a complete
            // body.
            bodyLength = cl ? std::atoll(cl + 16) : 0;
            if (bodyLength <= 0 || bodyLength > kMaxHttpBody) return 0;
            headerDone = true;
            chunk = end + 4;
            // The read that ends the header may already carry body bytes: with 1000 bytes held and
            // the body starting at offset 204, 796 of them are written now.
            chunkLen = have - static_cast<int>(chunk - buf);
        }
        // Bytes beyond the announced length are dropped.
        if (chunkLen > bodyLength - written) chunkLen = static_cast<int>(bodyLength - written);
        if (chunkLen > 0 &&
            std::fwrite(chunk, 1, static_cast<size_t>(chunkLen), t.file) != static_cast<size_t>(chunkLen))
            return 0;
        written += chunkLen;
        // Completion is judged by the count, not by the server closing, because the request asks
        // for the connection to be kept alive.
        if (written < bodyLength) continue;
        // Closing flushes the last buffered bytes, so a full disk may show only here. The pointer
        // is cleared so that Transfer does not close the stream twice.
        bool flushed = std::fclose(t.file) == 0;
        t.file = nullptr;
        if (!flushed) return 0;
        // A list that fails the check leaves the target as it was, yet the result is 1: the server
        // did deliver a complete body.
        if (check && !CheckNewsServerList(t.tempPath.c_str(), host)) return 1;
        std::string data;
        if (!plat::ReadWholeFile(t.tempPath, &data)) return 0;
        return plat::WriteFileAtomic(plat::ResolvePath(target), data) ? 1 : 0;
    }
}

// Each group present must have at least s1 and nothing but full dotted addresses in its run of
// keys; one bad entry refuses the whole file. The host itself must be a dotted address on the
// list, so a host given by name does not pass.
bool CheckNewsServerList(const char* file, const char* host) {
    std::string text;
    if (!plat::ReadWholeFile(file, &text) || text.size() <= 9) return false;
    std::vector<uint32_t> addresses;
    for (int n = 1; n <= 2; ++n) {
        char group[16];
        std::snprintf(group, sizeof(group), "[Group%d]", n);
        if (text.find(group) == std::string::npos) continue;
        // Cuts the brackets off, because the ini reader takes the bare section name: "[Group1]"
        // becomes "Group1".
        std::string section(group + 1, std::strlen(group) - 2);
        int found = 0;
        for (int k = 1;; ++k) {
            char key[16];
            std::snprintf(key, sizeof(key), "s%d", k);
            std::string v = plat::IniReadString(section, key, "", file).substr(0, 99);
            if (v.empty()) break;
            uint32_t a = 0;
            if (!IsFullDotted(v) || !plat::ParseDottedIPv4(v.c_str(), &a)) return false;
            addresses.push_back(a);
            ++found;
        }
        if (found == 0) return false;
    }
    uint32_t h = 0;
    if (!plat::ParseDottedIPv4(host, &h)) return false;
    return std::find(addresses.begin(), addresses.end(), h) != addresses.end();
}

int PickNewsServer() {
    std::string setting = NetCfgFile("Setting.ini");
    // Cleared first, so that a pick that finds no server leaves an empty URL rather than that of
    // an earlier pick.
    plat::IniWriteString("News", "URL", "", setting);
    std::string serverIni = NetServerIni();
    int last = ReadSetting(kLastServer, serverIni);
    char key[32];
    std::snprintf(key, sizeof(key), "Network%d", last);
    int network = plat::IniReadInt("RIGHT", key, 1, serverIni);
    std::string ini = NetCfgFile("webnews.ini");
    std::mt19937 rng(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char group[16];
    std::snprintf(group, sizeof(group), "Group%d", network);
    // An empty group for this network ends the pick at once; the other group is tried only after
    // this one had hosts and none of them answered.
    if (GroupCount(ini, group) == 0) return 0;
    if (TryGroup(ini, network, rng)) return 0;
    TryGroup(ini, network == 1 ? 2 : 1, rng);
    return 0;
}

void StartPickNewsServer() {
    // Nothing waits for the detached thread or reads its result; the outcome is the URL it stores
    // in the settings.
    std::thread([] { PickNewsServer(); }).detach();
}
