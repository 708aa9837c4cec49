// The info client: connection (direct, SOCKS4, SOCKS5, HTTP CONNECT, relay), login with redirects,
// request frames, blocking reads during login, and the asynchronous link with its heartbeat.
#pragma once

#include "ESock.h"
#include "FrameReader.h"
#include "LCompressLite.h"
#include "LinkPause.h"
#include "NetRecords.h"
#include "marketdata/MarketData.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Results of ConnectAndLogin, OpenLink, ConnectThroughProxy and Login.
enum : int {
    LINK_OK = 0,
    LINK_NO_SOCKET = 1,
    LINK_FAILED = 2,
    LINK_REFUSED = 3,      // server refused the login, or proxy unreachable
    LINK_AUTH_REFUSED = 4, // proxy or relay refused the authentication
    LINK_REDIRECT = 5,
    LINK_BROKEN = 6, // a reply stalled or broke the protocol: the link is closed, FaultText names the step
};

// Limits on what a server sends: a configuration file's declared size, and how long one reply of a
// blocking exchange may take ([Option] ReplyTimeout of .\server.ini, in milliseconds).
inline constexpr uint32_t kMaxConfigFileSize = 4u << 20;
inline constexpr int kDefaultReplyTimeoutMs = 8000;
// [Option] ReplyTimeout of .\server.ini (the default when missing or not positive).
int ReadReplyTimeoutMs();
// What one login may download: the configuration files it asks for (their count and their bytes), and
// in all the reply bytes of its blocking exchanges (market table, name tables, configuration files,
// blocks, bonds). A file that would pass its bound is refused and the login goes on; a login whose
// replies pass the whole bound ends.
inline constexpr int kMaxLoginConfigFiles = 64;
inline constexpr int64_t kMaxLoginConfigBytes = 16ll << 20;
inline constexpr int64_t kMaxLoginDownloadBytes = 32ll << 20;
// How long the whole login may take, downloads included ([Option] LoginDeadline, in milliseconds).
inline constexpr int kDefaultLoginDeadlineMs = 60000;
// A link on which the server has sent nothing for this long is lost ([Option] LinkSilence, in
// milliseconds); the client's heartbeat asks for an answer well before that.
inline constexpr int kDefaultLinkSilenceMs = 30000;
inline constexpr uint32_t kMaxHeartbeatIntervalMs = 10000;
// The heartbeat interval that goes with a silence limit: a third of it, at most 10 s.
inline uint32_t HeartbeatIntervalFor(int silenceMs) {
    return std::min<uint32_t>(kMaxHeartbeatIntervalMs, static_cast<uint32_t>(std::max(silenceMs, 3)) / 3);
}
// [Option] LinkSilence of .\server.ini (the default when missing or not positive).
int ReadLinkSilenceMs();
// The servers (host:port as the client names them) that have answered a heartbeat on some link of this
// run. A new link to such a server is expected to answer too: its silence counts from the start.
void NoteHeartbeatAnswered(const std::string& server);
bool AnsweredHeartbeatBefore(const std::string& server);

// Proxy kinds of <user>SERVER.INI [ProxyServer] UseProxy.
enum : int { PROXY_NONE = 0, PROXY_SOCKS5 = 1, PROXY_SOCKS4 = 2, PROXY_HTTP = 3 };

// What a login hands to the rest of the program: the shared rights tables, the session id, the expiry.
struct InfoLoginShared {
    MARKETRIGHT classRights[kMaxMarketRights];
    uint8_t newsRights[16];
    uint32_t accountC[50];
    uint16_t accountD[50];
    uint8_t userRights[100];
    uint32_t expiry;
    uint32_t sessionId;
};
InfoLoginShared& InfoLogin();

class TNormalClnt : public ESock {
public:
    TNormalClnt();
    // A client that only opens a link (OpenLink) for another socket object to take over
    // (ESock::TakeSocket), so that every link goes out directly, through the relay channel or through the
    // proxy alike. It leaves the login's shared rights as they are, and its close is not told to the frame.
    struct LinkOpenerOnly {};
    explicit TNormalClnt(LinkOpenerOnly);
    ~TNormalClnt() override;

    int ConnectAndLogin(plat::WndHandle notify);
    int OpenLink(const char* host, uint16_t port, uint32_t* out);
    int ConnectThroughProxy(const char* host, uint16_t port, int proxyType);
    int LoginWithRedirect(plat::WndHandle notify, LOGINRECORD* record);
    int Login(LOGINRECORD* record);
    // The server's speed: the average reply time in ms over [SpeedTest] SpeedTestCount echo requests on a
    // fresh link, or -1 when any probe failed (or none was asked for). A socket that cannot be made or a
    // server that cannot be reached also sets the error text.
    int ProbeSpeed(const char* address, uint16_t port);

    // Bytes the socket took, 0 when everything waits in the send buffer, -1 when refused or failed.
    int SendRequest(INFOREQ& r);
    bool ReadHeader();
    int ReadBody();
    // Copies min(count, maxItems) items and returns 4 + count * itemSize, or -1 when the block runs
    // past the available bytes.
    static int CopyCountedBlock(void* dest, const uint8_t* src, int avail, int itemSize, int maxItems);

    // Blocking receives wait at most until the current reply's time is up; then the link is closed.
    int32_t Recv(void* buffer, int32_t size, int32_t flags = 0) override;
    // Names the exchange that a time-out or a refused reply reports (UTF-8).
    void SetStep(const std::string& utf8);
    // A reply timed out or broke the protocol: the link is closed and FaultText (GBK) says at which step.
    bool LinkFaulted() const { return faulted_; }
    const char* FaultText() const { return faultText_; }
    int ReplyTimeoutMs() const { return replyTimeoutMs_; }

    bool StartAsync();
    bool SendHeartbeat();
    // After the login: a heartbeat is due when the server has sent nothing for the heartbeat interval
    // and none was sent in that time, and the link's first one goes out one interval after the login
    // whatever the server sent; the link is silent (lost) when the server has sent nothing for the
    // silence limit. The client's own sends do not count. The limit holds once the server has answered a
    // heartbeat on this link or on an earlier link of the run (a server that never answers one may stay
    // quiet while the market is); a partly received frame left waiting for the limit is a lost link in
    // any case.
    bool HeartbeatDue(uint32_t now) const;
    bool Silent(uint32_t now) const;
    // The frame's timer looks at the link at every tick, before it asks whether the link is silent: a
    // look after the program stood still reads what waits and sends one heartbeat, and the server's
    // silence counts again once it has had a heartbeat interval to answer (LinkPauseWatch). True when
    // that heartbeat went out.
    bool CatchUpAfterPause(uint32_t now);
    uint32_t LastReceive() const { return lastReceive_; }
    bool HeartbeatAnswered() const { return heartbeatAnswered_; }
    // Replies of the asynchronous link that answered no request in flight: dropped, and counted here.
    uint64_t UnrequestedReplies() const { return unrequested_; }
    // Reply bytes and configuration files the blocking downloads of this login have taken so far.
    int64_t DownloadedBytes() const { return downloadedBytes_; }
    int64_t ConfigBytes() const { return configBytes_; }
    int ConfigFilesAsked() const { return configFilesAsked_; }

    void OnRead(int error) override;
    void OnWrite(int error) override;
    void OnOOB(int) override {}
    void OnAccept(int) override {}
    void OnConnect(int) override {}
    void OnClose(int error) override;

    // The info link's frame reader over the receive buffer; false closes the link.
    bool AnalyzeInfoHead();

    // A complete reply body (decompressed when it was compressed); a negative result fails the reader.
    virtual int DispatchReply(const PKGHEAD& head, const uint8_t* body, int length);
    // Empties the request queue before each login exchange.
    virtual void ResetRequestQueue();

    // ---- Blocking downloads of the login (login thread, before StartAsync).
    int DownloadSystemFiles(plat::WndHandle notify);
    int DownloadMarketTable();
    // The markets' status and clocks. On a reconnect they are set on the UI thread (a message posted there
    // after this call comes after them), and a market whose trading day the reply would move on keeps its
    // clock and day: the push link meets the new day and runs its steps.
    int RequestMarketStatus(bool checkNameTables, bool reconnect);
    int DownloadNameTable(int marketIndex);
    int DownloadFinance(int marketIndex);
    bool DownloadConfigStep(plat::WndHandle notify, const char* name, int step);
    bool DownloadConfigFile(const char* name, const char* folder);
    void DownloadListedFiles(plat::WndHandle notify, const char* listFile, int firstStep);
    bool SyncBlocks();
    bool DownloadBlockTypes();
    bool DownloadBlockIndex(int type);
    int DownloadBlockMembers(int type, uint32_t id, uint8_t* batch, int batchCount, bool last, bool flush);
    bool DownloadBondsInfo();
    bool DownloadBondValue(int marketCode);
    // 0 current (or the user declined the update), 1 updater started, 2 it failed to start, -1 link failure.
    int CheckVersion();
    // Newest version the server announced at the last check (0 when none).
    uint32_t NewestVersion() const { return newestVersion_; }

    // ---- Queued data requests (UI thread, after StartAsync).
    // False only when a request for the same bar file is under way, so none was made.
    bool RequestBars(int marketIndex, int securityIndex, bool force, int period, int minutes, bool older,
                     uint32_t cookie);
    void RequestTicks(int marketIndex, int securityIndex, uint32_t cookie);
    void RequestTrend(int marketIndex, int securityIndex, uint32_t cookie);
    // The day's trend asked again after a gap in the push stream: an answer of the last second does not
    // stand for it (it was made before the trades the gap cut), a queued request does. False, and nothing
    // asked, while a trend request of the security is out: its answer may have been made before the gap,
    // so the caller asks again once it is in.
    bool RequestTrendAfterGap(int marketIndex, int securityIndex, uint32_t cookie);
    void RequestDetail(int marketIndex, int securityIndex, int count, uint32_t cookie);
    void RequestHistoryTrend(int marketIndex, int securityIndex, uint32_t day, uint32_t cookie);
    void RequestWeight(int marketIndex, int securityIndex, uint32_t cookie);
    void RequestData(uint32_t requestNo, int dataCode, int countOrBlock, const uint32_t* list,
                     plat::WndHandle caller, int subMode);
    void RequestWebMessages(int kind, int subMode);
    void RequestSystemMessages() { RequestWebMessages(1, 0); }
    void RequestRealtimeMessages(bool all) { RequestWebMessages(2, all ? 1 : 2); }
    void RequestSlowNetworkNotice() { RequestWebMessages(3, 0); }
    void RequestPasswordChange(const char* newPassword);
    void RequestNameTable(int marketIndex, const NTBLHEAD* header);
    void RequestTradeCodes(int marketIndex);
    void RequestBondValue(int marketIndex);
    // kind 8 bars, 12 weights. period in / first time out, force in / last time out.
    bool GetBarRequestRange(int kind, STKPTR stock, const std::string& path, uint32_t* periodFirst,
                            uint32_t* forceLast, bool older);

    // The last failure or server message (GBK).
    const char* GetErrorText() const { return errorText_; }
    const LOGINRECORD& GetLoginRecord() const { return record_; }
    bool IsAsync() const { return async_ != 0; }
    uint16_t GetSequence() const { return sequence_; }
    const PKGHEAD& CurrentHead() const { return frames_.head; }
    const uint8_t* CurrentBody() const { return body_; }
    int CurrentBodyLength() const { return bodyLength_; }
    int SendCount() const { return sendCount_; }
    const MARKETRIGHT* ClassRights() const { return classRights_; }
    const uint8_t* NewsRights() const { return newsRights_; }

protected:
    void SetError(const char* utf8);
    void SetErrorGbk(const char* gbk, size_t maxLen);
    int BuildBody(INFOREQ& r, uint8_t* body, int cap, uint8_t* wireType);
    int FlushSendBuffer();
    bool RecvExact(void* buf, int len);
    int DecodeBody(const PKGHEAD& head, const uint8_t* body, int len, const uint8_t** out, int* outLen);
    void TakeOverLoginRecord(const LOGINRECORD& record);
    int Handshake(const void* request, int length, int answerMax);
    // Starts the time of the next reply.
    void ArmReplyTimer();
    // Closes the link for good with "<what>：<step>" as the fault text.
    void LinkFault(const char* whatUtf8);
    // The reply order of a packet on the asynchronous link; false when the packet is refused (logged).
    bool AcceptAsyncPacket(const PKGHEAD& head, const uint8_t* body, int length);

    // Set by the thread that logs in once the link's state is whole; the frame's timer reads it first and
    // looks at nothing else of a link that is not yet asynchronous.
    std::atomic<uint8_t> async_{0};
    FrameState frames_;
    uint8_t sendBuffer_[kSendBufferSize]{};
    int32_t sendCount_ = 0;
    uint16_t sequence_ = 0;
    uint8_t decompressed_[kDecompressCapacity + 2]{};
    std::unique_ptr<LCompressLite> lzw_;
    const uint8_t* body_ = nullptr;
    int32_t bodyLength_ = 0;
    char errorText_[256]{};
    LOGINRECORD record_{};
    MARKETRIGHT classRights_[kMaxMarketRights]{};
    uint8_t newsRights_[16]{};
    // The member batch that the next REQ_BLOCK_MEMBERS carries.
    const uint8_t* memberBatch_ = nullptr;
    int memberBatchBytes_ = 0;
    uint32_t newestVersion_ = 0;
    int replyTimeoutMs_ = kDefaultReplyTimeoutMs;
    bool linkOpenerOnly_ = false; // closes quietly: the frame hears nothing of it
    int64_t replyDeadline_ = 0; // steady milliseconds; 0 while no reply is awaited
    std::string step_;
    int64_t loginDeadline_ = 0; // steady milliseconds; 0 while no login runs
    int64_t downloadedBytes_ = 0;
    int configFilesAsked_ = 0;
    int64_t configBytes_ = 0;
    int silenceMs_ = kDefaultLinkSilenceMs;
    uint32_t lastReceive_ = 0;   // tick of the last byte from the server on the asynchronous link
    uint32_t lastHeartbeat_ = 0; // tick of the last heartbeat sent
    bool heartbeatAnswered_ = false; // the server has answered a heartbeat on the asynchronous link
    bool heartbeatSent_ = false;     // a heartbeat went out on the asynchronous link
    bool expectAnswers_ = false;     // the server answered heartbeats on an earlier link of the run
    LinkPauseWatch pause_;           // the program's own pauses, seen by the frame's timer
    std::string server_;             // host:port of the login
    uint64_t unrequested_ = 0;
    bool faulted_ = false;
    char faultText_[256]{};
    ReplyOrder blockingOrder_;
    ReplyOrder asyncOrder_;
    // The security (and day) that the open multi-packet reply writes to: later packets must name it too.
    std::string replyKey_;
    // The private file that collects the packets of a sort or ranking result.
    std::string sortFile_;
    // Bar files asked for the days after their last bar that the calendar has closed: the open of the session
    // each was last asked in, and of the one whose answer came (UI thread).
    struct BarsAsked {
        PACKTIME asking = 0, answered = 0;
    };
    std::map<std::string, BarsAsked> barsAskedSince_;

private:
    bool AskTrend(int marketIndex, int securityIndex, uint32_t cookie, bool afterGap);
    int BuildDataBody(INFOREQ& r, uint8_t* p);
    bool ReadReply(); // header and body of the next packet of a blocking reply, in turn and within limits
    int HandleTrend(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleDetail(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleBars(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleWeight(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleTicks(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleHistoryTrend(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleTradeCodes(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleNameTable(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleTakeOver(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleSortData(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleWebMessages(const PKGHEAD& h, const uint8_t* b, int n);
    int HandleBonds(const PKGHEAD& h, const uint8_t* b, int n);
};
