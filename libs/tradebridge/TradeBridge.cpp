// The trader library: the broker's client library that the terminal loads at run time. It logs the
// investor in to the trading server named by its own settings (TradeBridge.ini beside it), sends each
// request over the trading link, and posts every answer, order report, fill and link change to the
// window given to TradeInitialize as (type, status, data), through the posting the program exports.
// Event data is the library's until it comes back through TraderDllFree; what is outstanding is counted.
#include "VtKernel.h"
#include "VtWire.h"
#include "trading/connection/TraderEntries.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#define TB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ---- Settings

struct ServerEntry {
    std::string name, host;
    int port = 0;
};

struct Settings {
    std::string name = "\xc4\xa3\xc4\xe2\xc6\xda\xbb\xf5"; // 模拟期货
    std::string shortName = "XEMO";
    int kind = 0;
    int version = kTraderDllVersion;
    int connectTimeoutMs = 5000;
    int reconnectTries = 5;
    int reconnectDelayMs = 1000;
    int heartbeatMs = 1000;     // a heartbeat goes out when nothing else went out for this long
    int linkTimeoutMs = 5000;   // silence this long from the server: the link is lost
    int answerTimeoutMs = 3000; // the longest an order insert waits for the front's answer
    int tempFiles = 32;                  // temporary files of form-file events kept at most ...
    int64_t tempBytes = 16 * 1024 * 1024; // ... and their bytes at most (the newest is always kept)
    std::vector<ServerEntry> servers;
};

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string LibraryFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// TradeBridge.ini: [System] Name, ShortName, Kind, Version, ConnectTimeoutMs, ReconnectTries,
// ReconnectDelayMs, HeartbeatMs, LinkTimeoutMs, AnswerTimeoutMs, TempFiles, TempBytes; [Server0], [Server1], ...: Name, Address,
// Port. Texts are GBK.
Settings LoadSettings() {
    Settings s;
    std::ifstream in(LibraryFolder() + "/TradeBridge.ini");
    std::string line, section;
    ServerEntry* server = nullptr;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            server = nullptr;
            if (section.rfind("Server", 0) == 0) {
                s.servers.emplace_back();
                server = &s.servers.back();
            }
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (section == "System") {
            if (key == "Name") s.name = value;
            if (key == "ShortName") s.shortName = value;
            if (key == "Kind") s.kind = std::atoi(value.c_str());
            if (key == "Version") s.version = std::atoi(value.c_str());
            if (key == "ConnectTimeoutMs") s.connectTimeoutMs = std::atoi(value.c_str());
            if (key == "ReconnectTries") s.reconnectTries = std::atoi(value.c_str());
            if (key == "ReconnectDelayMs") s.reconnectDelayMs = std::atoi(value.c_str());
            if (key == "HeartbeatMs") s.heartbeatMs = std::atoi(value.c_str());
            if (key == "LinkTimeoutMs") s.linkTimeoutMs = std::atoi(value.c_str());
            if (key == "AnswerTimeoutMs") s.answerTimeoutMs = std::atoi(value.c_str());
            if (key == "TempFiles") s.tempFiles = std::atoi(value.c_str());
            if (key == "TempBytes") s.tempBytes = std::atoll(value.c_str());
        } else if (server) {
            if (key == "Name") server->name = value;
            if (key == "Address") server->host = value;
            if (key == "Port") server->port = std::atoi(value.c_str());
        }
    }
    // Every wait of the link is bounded, whatever the file says.
    s.connectTimeoutMs = std::clamp(s.connectTimeoutMs, 100, 60000);
    s.heartbeatMs = std::clamp(s.heartbeatMs, 20, 60000);
    s.linkTimeoutMs = std::clamp(s.linkTimeoutMs, 2 * s.heartbeatMs, 300000);
    s.answerTimeoutMs = std::clamp(s.answerTimeoutMs, 100, 60000);
    s.reconnectTries = std::clamp(s.reconnectTries, 0, 1000);
    s.reconnectDelayMs = std::clamp(s.reconnectDelayMs, 0, 60000);
    s.tempFiles = std::clamp(s.tempFiles, 1, 10000);
    s.tempBytes = std::clamp<int64_t>(s.tempBytes, 0, int64_t(1) << 32);
    if (s.servers.empty())
        s.servers.push_back({"\xb1\xbe\xb5\xd8\xbd\xbb\xd2\xd7\xd5\xbe", "127.0.0.1", 13795}); // 本地交易站
    return s;
}

const Settings& Config() {
    static const Settings settings = LoadSettings();
    return settings;
}

// ---- Event data: blocks handed to the program, counted until they come back.

std::mutex g_dataMutex;
std::unordered_set<void*> g_outstanding;

void* NewData(size_t size) {
    void* p = std::calloc(1, size + 1); // one zero byte more: texts always end
    if (!p) return nullptr;
    std::lock_guard<std::mutex> lock(g_dataMutex);
    g_outstanding.insert(p);
    return p;
}

void ReleaseData(void* p) {
    if (!p) return;
    {
        std::lock_guard<std::mutex> lock(g_dataMutex);
        // A block that is not ours (or came back already) is left alone.
        if (g_outstanding.erase(p) == 0) return;
    }
    std::free(p);
}

void DroppedMessage(uintptr_t, intptr_t lParam) {
    ReleaseData(reinterpret_cast<void*>(lParam));
}

// ---- Session state

struct Exchange {
    std::string id;
    bool closeToday = false;
};

std::mutex g_mutex; // the session fields below
XemoPostMessageFn g_post = nullptr;
uintptr_t g_window = 0;
uint32_t g_message = 0;
int g_serverIndex = 0;
std::string g_account, g_password, g_dynamic, g_newPassword;
std::string g_tempFolder;
std::string g_investorName, g_investorId;
int g_tradeDate = 0;
uint32_t g_token = 0;
std::vector<Exchange> g_exchanges;
std::atomic<int> g_nextRef{1};
std::atomic<int> g_link{-1};
std::atomic<bool> g_loggedIn{false};
std::atomic<bool> g_linkUp{false}; // the current link carries the session and the server is heard
std::atomic<bool> g_stopping{false};
std::atomic<int64_t> g_lastHeard{0}, g_lastSent{0}; // steady milliseconds
// Every socket the library holds (the session's link and one being opened to resume it), so that a logout
// can end the traffic of each; guarded with the stopping flag, so that no socket is taken on after it.
std::mutex g_linkMutex;
std::vector<int> g_sockets;
std::atomic<uint32_t> g_reqId{0};
std::atomic<int> g_fileSeq{0};
std::thread g_io;
std::mutex g_sendMutex;
std::mutex g_waitMutex;
std::condition_variable g_wake;
// The answers of order inserts, by request number, kept only for an insert that waits for its own.
struct Answer {
    uint16_t status = 0;
    std::string text;
};
std::mutex g_answerMutex;
std::condition_variable g_answered;
std::unordered_set<uint32_t> g_awaited;
std::vector<std::pair<uint32_t, Answer>> g_answers;

// A program that ends without logging out still ends the link's thread first.
void StopAndShutAll();
struct EndAtExit {
    ~EndAtExit() {
        if (!g_io.joinable()) return;
        StopAndShutAll();
        g_io.join();
    }
} g_endAtExit;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes a socket into the library's keeping; false (the caller closes it) once a logout has begun.
bool Own(int socket) {
    std::lock_guard<std::mutex> lock(g_linkMutex);
    if (g_stopping) return false;
    g_sockets.push_back(socket);
    return true;
}

void Disown(int socket) {
    if (socket < 0) return;
    {
        std::lock_guard<std::mutex> lock(g_linkMutex);
        g_sockets.erase(std::remove(g_sockets.begin(), g_sockets.end(), socket), g_sockets.end());
    }
    VtClose(socket);
}

// Sets the stopping flag: every wait of the link's thread ends at its next turn, and no socket is taken on.
void SetStopping() {
    {
        std::scoped_lock lock(g_linkMutex, g_waitMutex, g_answerMutex);
        g_stopping = true;
    }
    g_wake.notify_all();
    g_answered.notify_all();
}

// Ends the traffic of every socket held: a wait on any of them returns at once.
void ShutAll() {
    std::lock_guard<std::mutex> lock(g_linkMutex);
    for (int socket : g_sockets)
        VtShutdown(socket);
}

void StopAndShutAll() {
    SetStopping();
    ShutAll();
}

// The link is down: an insert waiting for its answer stops waiting.
void LinkDown() {
    {
        std::lock_guard<std::mutex> lock(g_answerMutex);
        g_linkUp = false;
    }
    g_answered.notify_all();
}

void Wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

void Post(int type, int status, intptr_t lParam, bool isData) {
    uintptr_t w = (static_cast<uintptr_t>(status & 0xFFFF) << 16) | static_cast<uintptr_t>(type & 0xFFFF);
    bool sent = g_post && g_post(g_window, g_message, w, lParam, isData ? &DroppedMessage : nullptr) != 0;
    if (!sent && isData) ReleaseData(reinterpret_cast<void*>(lParam));
}

void PostText(int type, int status, const std::string& text) {
    if (text.empty()) {
        Post(type, status, 0, false);
        return;
    }
    void* p = NewData(text.size());
    if (p) std::memcpy(p, text.data(), text.size());
    Post(type, status, reinterpret_cast<intptr_t>(p), p != nullptr);
}

// ---- Temporary files of form-file events: tb<pid>_<n>.txt in the session's temporary folder. The program
// takes (reads and deletes) those it waits for; the rest are bounded in number and bytes, the oldest going
// first, and go with the session's end. Those of processes that have ended go at the next initialize.

std::mutex g_tempMutex;
std::deque<std::pair<std::string, int64_t>> g_tempFiles; // this process's, oldest first, with their sizes

bool ExistingFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The pid in a name "tb<pid>_<n>.txt", or 0 for any other name.
int TempFileOwner(const char* name) {
    int pid = 0, seq = 0, used = 0;
    if (std::sscanf(name, "tb%d_%d.txt%n", &pid, &seq, &used) != 2 || name[used] != 0 || pid <= 0) return 0;
    return pid;
}

// Deletes the files of the folder that belong to pid (0: to processes that have ended).
void RemoveTempFilesOf(const std::string& folder, int pid) {
    DIR* d = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const int owner = TempFileOwner(e->d_name);
        if (owner == 0) continue;
        const bool ended = ::kill(owner, 0) != 0 && errno == ESRCH;
        if (pid ? owner == pid : (owner != getpid() && ended)) ::unlink((folder + "/" + e->d_name).c_str());
    }
    ::closedir(d);
}

// A new file joins the bound: files the program took are forgotten, then the oldest go while there are too
// many or too many bytes; the newest stays, since its event names it.
void KeepTempFile(const std::string& path, int64_t size) {
    std::lock_guard<std::mutex> lock(g_tempMutex);
    int64_t bytes = 0;
    for (auto it = g_tempFiles.begin(); it != g_tempFiles.end();) {
        if (!ExistingFile(it->first)) {
            it = g_tempFiles.erase(it);
            continue;
        }
        bytes += it->second;
        ++it;
    }
    g_tempFiles.emplace_back(path, size);
    bytes += size;
    const Settings& c = Config();
    while (g_tempFiles.size() > 1 &&
           (static_cast<int>(g_tempFiles.size()) > c.tempFiles || bytes > c.tempBytes)) {
        ::unlink(g_tempFiles.front().first.c_str());
        bytes -= g_tempFiles.front().second;
        g_tempFiles.pop_front();
    }
}

// The session ends: every temporary file of this process goes.
void RemoveOwnTempFiles(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_tempMutex);
    for (const auto& f : g_tempFiles)
        ::unlink(f.first.c_str());
    g_tempFiles.clear();
    RemoveTempFilesOf(folder, getpid());
}

// Writes a text into the library's temporary folder; the file's path, or empty.
std::string WriteTemp(const std::string& text) {
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        folder = g_tempFolder;
    }
    if (folder.empty()) return std::string();
    char name[64];
    std::snprintf(name, sizeof(name), "/tb%d_%d.txt", static_cast<int>(getpid()), ++g_fileSeq);
    std::string path = folder + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::string();
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        unlink(path.c_str());
        return std::string();
    }
    KeepTempFile(path, static_cast<int64_t>(text.size()));
    return path;
}

const char kTempFailedText[] =
    "\xd0\xb4\xc1\xd9\xca\xb1\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc\xa1\xa3"; // 写临时文件失败。

// One event frame of the server into the event's data, posted.
void PostEvent(const vt::FrameHead& h, const char* body) {
    int type = h.kind - vt::kEventBase, status = h.status;
    std::string data = body && h.length ? std::string(body, h.length) : std::string();
    if (data.empty()) {
        Post(type, status, h.value, false);
        return;
    }
    auto form = static_cast<vt::EventForm>(static_cast<uint8_t>(data[0]));
    std::string payload = data.substr(1);
    switch (form) {
    case vt::FORM_NONE:
        Post(type, status, h.value, false);
        return;
    case vt::FORM_BYTES:
    case vt::FORM_INT:
        if (payload.empty()) {
            Post(type, status, 0, false);
            return;
        }
        [[fallthrough]];
    case vt::FORM_TEXT:
        PostText(type, status, payload);
        return;
    case vt::FORM_FILE: {
        std::string path = WriteTemp(payload);
        if (path.empty())
            PostText(type, status ? status : 1, kTempFailedText);
        else
            PostText(type, status, path);
        return;
    }
    case vt::FORM_FILE_BYTES: {
        vt::Reader r(payload);
        std::string text = r.Str();
        std::string_view rest = r.Rest();
        std::string path = WriteTemp(text);
        if (path.empty()) {
            PostText(type, status ? status : 1, kTempFailedText);
            return;
        }
        std::string out = path;
        out.push_back('\0');
        out.append(rest.data(), rest.size());
        PostText(type, status, out);
        return;
    }
    case vt::FORM_FLAGS_FILE: {
        std::string flags = payload.substr(0, 32);
        flags.resize(32, '\0');
        std::string text = payload.size() > 32 ? payload.substr(32) : std::string();
        std::string out = flags;
        if (!text.empty()) out += WriteTemp(text);
        PostText(type, status, out);
        return;
    }
    case vt::FORM_NOTICE_FILE: {
        // The notice goes where the program reads it: .\BrokerNote.txt of its folder.
        FILE* f = std::fopen("BrokerNote.txt", "wb");
        bool ok = f && std::fwrite(payload.data(), 1, payload.size(), f) == payload.size();
        if (f) ok = std::fclose(f) == 0 && ok;
        if (ok)
            Post(type, status, 0, false);
        else
            PostText(type, 1, kTempFailedText);
        return;
    }
    }
    Post(type, status, 0, false);
}

void TakeSession(const char* body, uint32_t length) {
    vt::Reader r(std::string_view(body ? body : "", body ? length : 0));
    uint32_t token = r.U32();
    std::string id = r.Str(), name = r.Str();
    int date = r.I32(), next = r.I32();
    uint32_t n = r.U32();
    std::vector<Exchange> exchanges;
    for (uint32_t i = 0; i < n && r.Ok() && i < 64; ++i) {
        Exchange x;
        x.id = r.Str();
        x.closeToday = r.U8() != 0;
        exchanges.push_back(x);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_token = token;
    g_investorId = id;
    g_investorName = name;
    g_tradeDate = date;
    g_exchanges = exchanges;
    if (next > g_nextRef) g_nextRef = next;
    g_loggedIn = true;
}

int SendFrameAs(uint32_t reqId, uint16_t kind, const std::string& body) {
    std::string frame = vt::Frame(kind, 0, 0, reqId, body);
    std::lock_guard<std::mutex> lock(g_sendMutex);
    int link = g_link.load();
    if (link < 0) return -1;
    if (VtSend(link, frame.data(), static_cast<uint32_t>(frame.size())) != 0) return -2;
    g_lastSent = NowMs();
    return 0;
}

int SendFrame(uint16_t kind, const std::string& body) {
    return SendFrameAs(++g_reqId, kind, body);
}

// A request of a logged-in session: 0 sent, -1 not logged in, -2 the link is down or failed.
int Request(uint16_t kind, const std::string& body) {
    if (!g_loggedIn) return -1;
    if (!g_linkUp) return -2;
    return SendFrame(kind, body);
}

bool SleepUnlessStopping(int ms) {
    std::unique_lock<std::mutex> lock(g_waitMutex);
    return !g_wake.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_stopping.load(); });
}

// Reads frames until the link ends; true when the session goes on (a resumable loss), false when it is over.
// While the session is up it sends a heartbeat whenever nothing else went out for a heartbeat's time, and
// a server that stays silent for the link time-out has lost the link: its socket is shut.
bool ReadLink(bool* answered) {
    const Settings& c = Config();
    const int tick = std::clamp(c.heartbeatMs / 2, 10, 250);
    const int link = g_link.load();
    g_lastHeard = NowMs();
    for (;;) {
        if (g_stopping) return false;
        const int64_t now = NowMs();
        if (now - g_lastHeard > c.linkTimeoutMs) {
            VtShutdown(link);
            return g_loggedIn && !g_stopping;
        }
        if (g_linkUp && now - g_lastSent >= c.heartbeatMs && SendFrame(vt::REQ_HEARTBEAT, std::string()) != 0)
            return g_loggedIn && !g_stopping;
        vt::FrameHead h;
        char* body = nullptr;
        int r = VtReceiveFrame(link, &h, &body, tick, c.linkTimeoutMs);
        if (r == 0) continue;
        if (r < 0) return g_loggedIn && !g_stopping;
        g_lastHeard = NowMs();
        if (h.kind == vt::NOTICE_SESSION) {
            // The facts again on a link that carries the session: the server has moved it to a new trading
            // day. The program hears it as the session taken up again, as after a resume, and takes up the
            // new day's books.
            const bool renewed = g_linkUp && g_loggedIn;
            TakeSession(body, h.length);
            g_linkUp = true;
            if (renewed) Post(2, 0, 1, false);
        } else if (h.kind == vt::NOTICE_SESSION_ENDED) {
            VtFreeBody(body);
            if (g_loggedIn && !g_stopping) {
                g_loggedIn = false;
                Post(30, 0, 0, false); // the trading connection has dropped
            }
            return false;
        } else if (h.kind == vt::NOTICE_ANSWER) {
            {
                std::lock_guard<std::mutex> lock(g_answerMutex);
                if (g_awaited.count(h.reqId))
                    g_answers.emplace_back(h.reqId,
                                           Answer{h.status, std::string(body ? body : "", body ? h.length : 0)});
            }
            g_answered.notify_all();
        } else if (h.kind >= vt::kEventBase) {
            int type = h.kind - vt::kEventBase;
            if (type == 9) *answered = true;
            if (type == 9 && h.status != 0) g_loggedIn = false;
            if (type == 14) {
                std::lock_guard<std::mutex> lock(g_mutex);
                if (h.status == 0 && h.value == 0 && !g_newPassword.empty()) {
                    Wipe(g_password);
                    g_password = g_newPassword;
                }
                Wipe(g_newPassword);
            }
            PostEvent(h, body);
        }
        VtFreeBody(body);
    }
}

bool Resume(const ServerEntry& server) {
    int link = VtOpen(server.host.c_str(), server.port, Config().connectTimeoutMs);
    if (link < 0) return false;
    if (!Own(link)) {
        VtClose(link);
        return false;
    }
    uint32_t token;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        token = g_token;
    }
    vt::Writer w;
    w.U32(token);
    std::string frame = vt::Frame(vt::REQ_RESUME, 0, 0, ++g_reqId, w.Data());
    vt::FrameHead h;
    char* body = nullptr;
    // The whole answer must come within the connect time-out.
    if (VtSend(link, frame.data(), static_cast<uint32_t>(frame.size())) != 0 ||
        VtReceive(link, &h, &body, Config().connectTimeoutMs) != 1 || h.kind != vt::NOTICE_SESSION ||
        g_stopping) {
        VtFreeBody(body);
        Disown(link);
        return false;
    }
    TakeSession(body, h.length);
    VtFreeBody(body);
    int old;
    {
        std::lock_guard<std::mutex> lock(g_sendMutex);
        old = g_link.exchange(link);
        g_lastSent = NowMs();
    }
    Disown(old);
    g_lastHeard = NowMs();
    g_linkUp = true;
    return true;
}

void IoThread(ServerEntry server, std::string loginBody) {
    const char kConnectFailed[] =
        "\xc1\xac\xbd\xd3\xbd\xbb\xd2\xd7\xb7\xfe\xce\xf1\xc6\xf7\xca\xa7\xb0\xdc\xa1\xa3"; // 连接交易服务器失败。
    int link = VtOpen(server.host.c_str(), server.port, Config().connectTimeoutMs);
    if (link < 0) {
        PostText(9, 1, kConnectFailed);
        return;
    }
    if (!Own(link)) {
        VtClose(link);
        return;
    }
    g_link = link;
    g_lastHeard = g_lastSent = NowMs();
    Post(3, g_serverIndex, 0, false);
    if (SendFrame(vt::REQ_LOGIN, loginBody) != 0) {
        PostText(9, 1, kConnectFailed);
        return;
    }
    bool answered = false;
    for (;;) {
        bool goOn = ReadLink(&answered);
        LinkDown();
        if (g_stopping) return;
        if (!answered) {
            PostText(9, 1,
                     "\xd3\xeb\xbd\xbb\xd2\xd7\xb7\xfe\xce\xf1\xc6\xf7\xb5\xc4\xc1\xac\xbd\xd3\xd2\xd1\xb6"
                     "\xcf\xbf\xaa\xa1\xa3"); // 与交易服务器的连接已断开。
            return;
        }
        if (!goOn) return;
        // The link was lost while logged in: say so, and try to take the session up again.
        Post(2, 0, -1, false);
        bool back = false;
        for (int i = 0; i < Config().reconnectTries && !back; ++i) {
            if (!SleepUnlessStopping(Config().reconnectDelayMs)) return;
            back = Resume(server);
        }
        if (g_stopping) return;
        if (!back) {
            g_loggedIn = false;
            Post(30, 0, 0, false);
            return;
        }
        Post(2, 0, 1, false);
    }
}

template <size_t N> void CopyOut(char* out, const std::string& s) {
    if (!out) return;
    size_t n = std::min(s.size(), N - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

std::string S(const char* s) {
    return s ? std::string(s) : std::string();
}

#ifndef TRADEBRIDGE_NO_BANK
std::string BankBytes(const CXemoTransferBankField* bank) {
    CXemoTransferBankField b{};
    if (bank) b = *bank;
    return std::string(reinterpret_cast<const char*>(&b), sizeof(b));
}
#endif

int TradeInitializeImpl(uintptr_t window, uint32_t message, int serverIndex, const char* account,
                        const char* password, const char* dynamicPassword, const char* consignPath);
void TradeFinalizeImpl();

} // namespace

// ---------------------------------------------------------------------------------------------------
// Entry points

TB_EXPORT int GetTraderDllVersion() {
    return Config().version;
}

TB_EXPORT void GetNameOfTradeSystem(char* name) {
    CopyOut<kTradeSystemNameSize>(name, Config().name);
}

TB_EXPORT int GetShortNameOfTradeSystem(char* shortName) {
    CopyOut<kTradeShortNameSize>(shortName, Config().shortName);
    return Config().kind;
}

TB_EXPORT int GetServerCount() {
    return static_cast<int>(Config().servers.size());
}

namespace {
void ServerNameImpl(int index, char* name, int size) {
    if (!name || size <= 0) return;
    std::string s = index >= 0 && index < GetServerCount() ? Config().servers[index].name : std::string();
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(name, s.data(), n);
    name[n] = 0;
}

int TradeInitializeImpl(uintptr_t window, uint32_t message, int serverIndex, const char* account,
                        const char* password, const char* dynamicPassword, const char* consignPath) {
    if (!account || !*account || !password || !consignPath) return TRADEINIT_REFUSED;
    if (serverIndex < 0 || serverIndex >= GetServerCount()) return TRADEINIT_FAILED;
    if (!g_post) g_post = reinterpret_cast<XemoPostMessageFn>(dlsym(RTLD_DEFAULT, kPostMessageEntry));
    if (!g_post) return TRADEINIT_INTERNAL;
    TradeFinalizeImpl(); // one session at a time
    // The temporary folder beside the settings file the program named, private to the user.
    std::string folder = consignPath;
    size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    for (char& c : folder)
        if (c == '\\') c = '/';
    folder += "/tradebridge.tmp";
    mkdir(folder.c_str(), 0700);
    RemoveTempFilesOf(folder, 0);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_window = window;
        g_message = message;
        g_serverIndex = serverIndex;
        g_account = account;
        g_password = password;
        g_dynamic = S(dynamicPassword);
        g_tempFolder = folder;
        g_investorId.clear();
        g_investorName.clear();
        g_exchanges.clear();
        g_token = 0;
    }
    g_stopping = false;
    g_loggedIn = false;
    vt::Writer w;
    w.Str(account).Str(password).Str(S(dynamicPassword)).I32(serverIndex).I32(Config().version);
    std::string body = w.Take();
    g_io = std::thread(IoThread, Config().servers[serverIndex], body);
    Wipe(body);
    return 0;
}

void TradeFinalizeImpl() {
    if (g_io.joinable()) {
        // Stopping first: the link's end that the logout brings about is no loss to report.
        const bool logout = g_loggedIn && g_linkUp;
        SetStopping();
        if (logout) SendFrame(vt::REQ_LOGOUT, std::string());
        ShutAll();
        g_io.join();
    }
    {
        std::lock_guard<std::mutex> lock(g_sendMutex);
        g_link = -1;
    }
    {
        std::lock_guard<std::mutex> lock(g_linkMutex);
        for (int socket : g_sockets)
            VtClose(socket);
        g_sockets.clear();
    }
    g_loggedIn = false;
    g_linkUp = false;
    std::lock_guard<std::mutex> lock(g_mutex);
    RemoveOwnTempFiles(g_tempFolder);
    Wipe(g_password);
    Wipe(g_dynamic);
    Wipe(g_newPassword);
    g_token = 0;
}
} // namespace

#ifdef TRADEBRIDGE_OLD_NAMES
TB_EXPORT void GetTradeServerName(int index, char* name, int size) {
    ServerNameImpl(index, name, size);
}
TB_EXPORT int Initialize(uintptr_t window, uint32_t message, int serverIndex, const char* account,
                         const char* password, const char* dynamicPassword, const char* consignPath) {
    return TradeInitializeImpl(window, message, serverIndex, account, password, dynamicPassword, consignPath);
}
TB_EXPORT void Finalize() {
    TradeFinalizeImpl();
}
#else
TB_EXPORT void GetServerName(int index, char* name, int size) {
    ServerNameImpl(index, name, size);
}
TB_EXPORT int TradeInitialize(uintptr_t window, uint32_t message, int serverIndex, const char* account,
                              const char* password, const char* dynamicPassword, const char* consignPath) {
    return TradeInitializeImpl(window, message, serverIndex, account, password, dynamicPassword, consignPath);
}
TB_EXPORT void TradeFinalize() {
    TradeFinalizeImpl();
}
#endif

TB_EXPORT void TraderDllFree(void* data) {
    ReleaseData(data);
}

// Blocks handed out and not returned yet (for the tests of the program's side).
TB_EXPORT int TraderDllOutstanding() {
    std::lock_guard<std::mutex> lock(g_dataMutex);
    return static_cast<int>(g_outstanding.size());
}

TB_EXPORT void GetTradeDate(char* date) {
    if (!date) return;
    int d;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        d = g_tradeDate;
    }
    if (d == 0) {
        time_t t = time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        d = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    }
    std::snprintf(date, kTradeDateSize, "%d", d);
}

TB_EXPORT void GetInvestor(char* name, char* investorId, char* password) {
    std::lock_guard<std::mutex> lock(g_mutex);
    CopyOut<kInvestorNameSize>(name, g_investorName);
    CopyOut<kInvestorIdSize>(investorId, g_investorId);
    CopyOut<kTradePasswordSize>(password, g_password);
}

TB_EXPORT int QuerySettlementInfo(const char* date, int kind, int atLogin) {
    vt::Writer w;
    w.Str(S(date)).I32(kind).I32(atLogin);
    return Request(vt::REQ_SETTLEMENT, w.Data());
}

TB_EXPORT int SettlementInfoConfirm() {
    return Request(vt::REQ_SETTLEMENT_CONFIRM, std::string());
}

TB_EXPORT int QueryContract() {
    return Request(vt::REQ_CONTRACTS, std::string());
}

TB_EXPORT int QueryTradingAccount(const char* date, int flag) {
    vt::Writer w;
    w.Str(S(date)).I32(flag);
    return Request(vt::REQ_ACCOUNT, w.Data());
}

TB_EXPORT int QueryInvestorPosition(int flag) {
    vt::Writer w;
    w.I32(flag);
    return Request(vt::REQ_POSITIONS, w.Data());
}

TB_EXPORT int QueryTrade(const char* from, const char* to, int flag) {
    vt::Writer w;
    w.Str(S(from)).Str(S(to)).I32(flag);
    return Request(vt::REQ_TRADES, w.Data());
}

TB_EXPORT int QueryOrder(int flag) {
    vt::Writer w;
    w.I32(flag);
    return Request(vt::REQ_ORDERS, w.Data());
}

TB_EXPORT int QuerySingleOrder(const char* orderRef) {
    vt::Writer w;
    w.Str(S(orderRef));
    return Request(vt::REQ_SINGLE_ORDER, w.Data());
}

TB_EXPORT int ChangePassword(int kind, const char* oldPassword, const char* newPassword) {
    if (!oldPassword || !newPassword) return -3;
    vt::Writer w;
    w.I32(kind).Str(oldPassword).Str(newPassword);
    int r = Request(vt::REQ_PASSWORD, w.Data());
    if (r == 0 && kind == 0) {
        // A re-login uses the new trading password once the server has taken it.
        std::lock_guard<std::mutex> lock(g_mutex);
        Wipe(g_newPassword);
        g_newPassword = newPassword;
    }
    return r;
}

TB_EXPORT int QueryMaxOrderVolume(const char* contract, const char* exchange, double price, char direction,
                                  char offset, char hedge) {
    if (!contract) return -3;
    vt::Writer w;
    w.Str(contract).Str(S(exchange)).F64(price).U8(direction).U8(offset).U8(hedge);
    return Request(vt::REQ_MAX_VOLUME, w.Data());
}

TB_EXPORT int QueryInvestorPositionDetail() {
    return Request(vt::REQ_POSITION_DETAIL, std::string());
}

// The insert waits for the trading front's answer: an order the front refuses at once (its market is not
// open) comes back refused here, with the front's text in the caller's text buffer; an order it takes is
// reported, filled or refused by the exchange later, through events. An order is sent only over a link that
// is up and has been heard lately; without an answer in time (or with the link lost meanwhile) its outcome
// is unknown and the call says so: it never counts as taken.
TB_EXPORT int OrderInsert(const char* contract, const char* exchange, double price, int32_t volume,
                          char direction, char offset, char hedge, char priceType, char* orderRef, char* text) {
    static const char kNotLoggedIn[] =
        "\xce\xb4\xb5\xc7\xc2\xbc\xbd\xbb\xd2\xd7\xb7\xfe\xce\xf1\xc6\xf7\xa3\xac\xce\xaf\xcd\xd0\xce\xb4\xb7\xa2"
        "\xb3\xf6\xa1\xa3"; // 未登录交易服务器，委托未发出。
    static const char kLinkDown[] =
        "\xd3\xeb\xbd\xbb\xd2\xd7\xb7\xfe\xce\xf1\xc6\xf7\xb5\xc4\xc1\xac\xbd\xd3\xd2\xd1\xd6\xd0\xb6\xcf\xa3\xac"
        "\xce\xaf\xcd\xd0\xce\xb4\xb7\xa2\xb3\xf6\xa1\xa3"; // 与交易服务器的连接已中断，委托未发出。
    static const char kUnanswered[] =
        "\xce\xaf\xcd\xd0\xd2\xd1\xb7\xa2\xb3\xf6\xa3\xac\xb5\xab\xce\xb4\xca\xd5\xb5\xbd\xbd\xbb\xd2\xd7\xb7\xfe"
        "\xce\xf1\xc6\xf7\xb5\xc4\xd3\xa6\xb4\xf0\xa3\xac\xce\xaf\xcd\xd0\xd7\xb4\xcc\xac\xce\xb4\xd6\xaa\xa3\xac"
        "\xc7\xeb\xb2\xe9\xbf\xb4\xce\xaf\xcd\xd0\xc1\xd0\xb1\xed\xa1\xa3"; // 委托已发出，但未收到交易服务器的应答，委托状态未知，请查看委托列表。
    auto say = [text](std::string_view s) {
        if (!text) return;
        const size_t n = std::min(s.size(), static_cast<size_t>(kOrderTextSize - 1));
        std::memcpy(text, s.data(), n);
        text[n] = 0;
    };
    if (!contract || !*contract) return ORDER_BAD_ARGUMENT;
    if (!g_loggedIn) {
        say(kNotLoggedIn);
        return ORDER_NOT_LOGGED_IN;
    }
    // A link that is down, or silent for longer than two heartbeats' answers take, gets no order.
    const Settings& c = Config();
    const int64_t quiet = std::max(2 * c.heartbeatMs, 1000);
    if (!g_linkUp || NowMs() - g_lastHeard > quiet) {
        say(kLinkDown);
        return ORDER_LINK_DOWN;
    }
    char ref[kOrderRefSize];
    std::snprintf(ref, sizeof(ref), "%d", g_nextRef++);
    if (orderRef) std::memcpy(orderRef, ref, sizeof(ref));
    vt::Writer w;
    w.Str(ref).Str(contract).Str(S(exchange)).F64(price).I32(volume).U8(direction).U8(offset).U8(hedge);
    w.U8(priceType).Str(S(text));
    const uint32_t id = ++g_reqId;
    std::unique_lock<std::mutex> lock(g_answerMutex);
    g_awaited.insert(id);
    lock.unlock();
    const int sent = SendFrameAs(id, vt::REQ_ORDER_INSERT, w.Data());
    lock.lock();
    Answer answer;
    bool answered = false;
    auto mine = [&] {
        return std::find_if(g_answers.begin(), g_answers.end(), [&](const auto& a) { return a.first == id; });
    };
    if (sent == 0)
        g_answered.wait_for(lock, std::chrono::milliseconds(c.answerTimeoutMs),
                            [&] { return mine() != g_answers.end() || g_stopping || !g_linkUp; });
    if (auto it = mine(); it != g_answers.end()) {
        answer = std::move(it->second);
        g_answers.erase(it);
        answered = true;
    }
    g_awaited.erase(id);
    lock.unlock();
    if (sent != 0) {
        say(kLinkDown);
        return ORDER_LINK_DOWN;
    }
    if (!answered) {
        say(kUnanswered);
        return ORDER_UNANSWERED;
    }
    if (answer.status == 0) return 0;
    say(answer.text);
    return answer.status;
}

TB_EXPORT int OrderAction(const CXemoOrderField* order, const char* text) {
    if (!order) return -3;
    vt::Writer w;
    w.Raw(order, sizeof(*order)).Str(S(text));
    return Request(vt::REQ_ORDER_ACTION, w.Data());
}

TB_EXPORT int QueryBrokerNotice() {
    return Request(vt::REQ_BROKER_NOTICE, std::string());
}

TB_EXPORT int ProcessCloseToday(const char* exchange) {
    if (!exchange) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Exchange& x : g_exchanges)
        if (x.id == exchange) return x.closeToday ? 1 : 0;
    return 0;
}

TB_EXPORT int QuerySinglePosition(const char* contract, char direction, char hedge, int flag) {
    if (!contract) return -3;
    vt::Writer w;
    w.Str(contract).U8(direction).U8(hedge).I32(flag);
    return Request(vt::REQ_SINGLE_POSITION, w.Data());
}

TB_EXPORT int QueryMoneyHistory(const char* from, const char* to) {
    vt::Writer w;
    w.Str(S(from)).Str(S(to));
    return Request(vt::REQ_MONEY_HISTORY, w.Data());
}

TB_EXPORT int QueryTradeStatistics(const char* from, const char* to) {
    vt::Writer w;
    w.Str(S(from)).Str(S(to));
    return Request(vt::REQ_TRADE_STATISTICS, w.Data());
}

TB_EXPORT int GetExchangeID(int index, char* exchange) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!exchange || index < 0 || index >= static_cast<int>(g_exchanges.size())) return -1;
    CopyOut<kExchangeIdSize>(exchange, g_exchanges[index].id);
    return 0;
}

TB_EXPORT int CheckUserSendHttpReq(const char*) {
    return 0;
}

#ifndef TRADEBRIDGE_NO_BANK
TB_EXPORT int QueryBank() {
    return Request(vt::REQ_BANKS, std::string());
}

TB_EXPORT int QueryBankAccount(const CXemoTransferBankField* bank) {
    if (!bank) return -3;
    return Request(vt::REQ_BANK_ACCOUNT, BankBytes(bank));
}

TB_EXPORT int QueryFutureToBankLimit(const char* bankId, const char* branchId) {
    vt::Writer w;
    w.Str(S(bankId)).Str(S(branchId));
    return Request(vt::REQ_TRANSFER_LIMIT, w.Data());
}

TB_EXPORT int QueryBankBalance(const CXemoTransferBankField* bank, const char* bankText,
                               const char* fundsPassword, const char* bankPassword) {
    if (!bank) return -3;
    vt::Writer w;
    w.Raw(BankBytes(bank).data(), sizeof(CXemoTransferBankField)).Str(S(bankText)).Str(S(fundsPassword));
    w.Str(S(bankPassword));
    return Request(vt::REQ_BANK_BALANCE, w.Data());
}

TB_EXPORT int QueryBankTransferDetail(const CXemoTransferBankField* bank, const char* bankText) {
    vt::Writer w;
    w.Raw(BankBytes(bank).data(), sizeof(CXemoTransferBankField)).Str(S(bankText));
    return Request(vt::REQ_TRANSFER_DETAIL, w.Data());
}

namespace {
int Transfer(uint16_t kind, const CXemoTransferBankField* bank, const char* bankText,
             const char* fundsPassword, const char* bankPassword, double amount) {
    if (!bank) return -3;
    vt::Writer w;
    w.Raw(BankBytes(bank).data(), sizeof(CXemoTransferBankField)).Str(S(bankText)).Str(S(fundsPassword));
    w.Str(S(bankPassword)).F64(amount);
    return Request(kind, w.Data());
}
} // namespace

TB_EXPORT int TransferBankToFuture(const CXemoTransferBankField* bank, const char* bankText,
                                   const char* fundsPassword, const char* bankPassword, double amount) {
    return Transfer(vt::REQ_BANK_TO_FUTURE, bank, bankText, fundsPassword, bankPassword, amount);
}

TB_EXPORT int TransferFutureToBank(const CXemoTransferBankField* bank, const char* bankText,
                                   const char* fundsPassword, const char* bankPassword, double amount) {
    return Transfer(vt::REQ_FUTURE_TO_BANK, bank, bankText, fundsPassword, bankPassword, amount);
}

TB_EXPORT int QueryCFMMC() {
    return Request(vt::REQ_CFMMC, std::string());
}
#endif

// The exports have the shapes the program binds.
#ifndef TRADEBRIDGE_OLD_NAMES
static_assert(std::is_same_v<decltype(&TradeInitialize), TradeInitializeFn>);
static_assert(std::is_same_v<decltype(&GetServerName), GetServerNameFn>);
#endif
static_assert(std::is_same_v<decltype(&GetInvestor), GetInvestorFn>);
static_assert(std::is_same_v<decltype(&OrderInsert), OrderInsertFn>);
static_assert(std::is_same_v<decltype(&OrderAction), OrderActionFn>);
static_assert(std::is_same_v<decltype(&QueryMaxOrderVolume), QueryMaxOrderVolumeFn>);
