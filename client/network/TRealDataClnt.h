// The push client: connection and login to the push server, heartbeat and subscription, and the
// receive side that turns record streams into quote updates, ring entries and notifications.
#pragma once

#include "ESock.h"
#include "LinkPause.h"
#include "PushReader.h"
#include "PushRecords.h"
#include "foundation/EArray.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Records the client refused, by reason (diagnostics and tests).
struct PushRecordStats {
    uint64_t records = 0;      // records handed to a handler
    uint64_t updates = 0;      // security updates written to the store and the ring
    uint64_t shortRecords = 0; // declared length below what the type needs
    uint64_t badLength = 0;    // declared length not the type's length
    uint64_t truncated = 0;    // a record running past the end of its frame body
    uint64_t unknownType = 0;  // types the client does not know
    uint64_t unknownStock = 0; // market or security not in the store
    uint64_t badFrames = 0;    // frames that closed the link
};

// Process-wide choice of the body decompressor: 0 none yet, 1 LZW, 2 zlib.
int GetDecompressChoice();
void SetDecompressChoice(int choice);

class TRealDataClnt : public ESock {
public:
    TRealDataClnt();
    ~TRealDataClnt() override;

    // account: 16 bytes (zero-padded). True when connected, logged in and selecting events.
    bool ConnectAndLogin(const char* account);
    // The two halves of ConnectAndLogin. Open connects and sends the login on any thread; what the server
    // sends waits in the socket until StartReceiving (the UI thread) selects the link's events.
    bool Open(const char* account);
    bool StartReceiving();
    bool SendHeartbeat();
    // The main frame's timer sends a heartbeat after 10000 ms without activity on the link, and when the
    // server has sent nothing for the heartbeat interval and no heartbeat went out in that time; the
    // link's first one goes out one interval after the link started, however many quotes came. The push
    // server drops a link on which the client has sent nothing for a minute: a link busy with quotes that
    // has sent nothing for kKeepAliveMs sends one too, so that a pause of the program of up to 40 s
    // leaves it standing.
    bool HeartbeatDue(uint32_t now) const;
    // StartReceiving has made the link whole: the frame's timer may send on it.
    bool Receiving() const { return receiving_; }
    static constexpr uint32_t kHeartbeatSilenceMs = 10000;
    static constexpr uint32_t kKeepAliveMs = 20000;
    // The server has sent nothing for the silence limit ([Option] LinkSilence): the link is lost, whatever
    // the client itself sent. The limit holds once the server has answered a heartbeat on this link or on
    // an earlier link of the run (a server that never answers one may stay quiet while the market is); a
    // partly received frame left waiting for the limit is a lost link in any case.
    bool Silent(uint32_t now) const;
    // The frame's timer looks at the link at every tick, before it asks whether the link is silent: a
    // look after the program stood still takes the frames that wait and sends one heartbeat, and the
    // server's silence counts again once it has had a heartbeat interval to answer (LinkPauseWatch).
    // True when that heartbeat went out.
    bool CatchUpAfterPause(uint32_t now);
    bool HeartbeatAnswered() const { return heartbeatAnswered_; }
    // The tick of the last bytes from the server.
    uint32_t LastReceive() const;
    // Takes ownership of list (market fields hold market indexes; at most 256 entries).
    int Subscribe(EArray<STKMS>* list, int newCount);
    static void ConvertMarketCodes(PUSHSUBENTRY* entries, int count);

    void OnRead(int error) override;
    void OnWrite(int error) override;
    void OnOOB(int) override {}
    void OnAccept(int) override {}
    void OnConnect(int) override {}
    void OnClose(int error) override;
    // Closes the socket without the link's close notice (its owner drops it, or a cancel); the reading
    // thread ends first.
    void Close() override;
    // Also cuts the link that Open is opening.
    void Cut() override;
    void OnQueued() override { TakeQueuedFrames(); }

    // Bytes from memory through the link's reading side on this thread (while the reading thread does not
    // run): the complete frames at the front are cut and opened as the reading thread would, then applied.
    // The bytes used, or -1 when a frame was refused (counted and told as on the link) or a handler closed
    // the link.
    int Feed(const uint8_t* bytes, int count);
    // One whole frame with its plain body: false when the link must be closed.
    bool ApplyFrame(const PKGHEAD& head, const uint8_t* body, int length);
    int DispatchRecords(uint8_t frameType, const uint8_t* body, int length);

    int OnQuoteRecord(const uint8_t* body, int length, uint8_t type);
    int OnTradeRecord(const uint8_t* body, int length);
    int OnStaticRecord(const uint8_t* body, int length);
    int OnExtendedRecord(const uint8_t* body, int length);
    int OnWebMessageRecord(const uint8_t* body, int length);
    int OnServerTimeRecord(const uint8_t* body, int length);
    int OnMarketStateRecord(const uint8_t* body, int length);
    int OnNoticeRecord(const uint8_t* body, int length);

    uint32_t GetLastActivity() const { return lastActivity_; }
    bool IsSlowNetwork() const { return slowNetwork_ != 0; }
    const EArray<STKMS>* GetSubscription() const { return subscription_.get(); }
    const char* GetPushErrorText() const { return errorText_; }
    int PendingCount() const { return pendingCount_; }
    // Bytes received that do not make a whole frame yet.
    int ReceivedCount() const;
    const PushRecordStats& Stats() const { return stats_; }
    // The session id this client logged in with (that of the info login).
    uint32_t SessionId() const { return sessionId_; }
    void SetSessionId(uint32_t id) { sessionId_ = id; }

    // The link's reading thread (StartReceiving starts it): it receives, cuts the frames and opens their
    // bodies; ready() is called on it when frames wait. TakeQueuedFrames, on the UI thread, applies the
    // waiting frames in order: the frames applied, or -1 when the link was closed (the server ended it, or
    // a frame was refused).
    bool StartReadingThread(std::function<void()> ready);
    // The reading side, also for feeding bytes from memory on a thread of the caller's (PushReader::Cut).
    PushReader& Reader();
    bool ReadingThreadRunning() const { return reader_ && reader_->Running(); }
    int TakeQueuedFrames();

    // Test hook: queue bytes without sending.
    bool QueueForTest(const void* data, int length);

private:
    // Connects to the push server by the info client's connection path (directly, through the relay
    // channel or through the proxy, as the user's settings say) and takes the link over.
    bool OpenLink(const std::string& address, uint16_t port);
    int SendPending(const void* data, int length);
    bool ProcessHeader(const PKGHEAD& head);
    // A frame the client cannot read: counted, told in the error text, and the link closed.
    void RefuseFrame(bool unreadable);
    struct QuoteReadEnd;
    // Security of a record: market by code, security by code (through the answers of the last records,
    // else the market's code hash).
    bool FindStock(uint16_t marketCode, const char* code21, int* marketIndex, int* stockIndex);
    bool FindStockByHash(uint16_t marketCode, const char* code21, int* marketIndex, int* stockIndex);
    bool LocateRecordStock(uint16_t marketCode, const char* code21, int* marketIndex, int* stockIndex);
    bool FindMarketIndex(uint16_t marketCode, int* marketIndex);
    // Writes the security's ring slot and sends the notification (the class from its STKINFO).
    void Notify(int marketIndex, uint8_t classIndex, int stockIndex, uint32_t flags, uint32_t kind);
    template <int Levels, bool WithSettle> int ApplyQuote(const uint8_t* body, int length, uint8_t type);
    void PostData(uint32_t wParam, intptr_t lParam);
    // DATA_SERVER_TIME to the frame, which reads the newest time with TakeServerTime.
    void PostServerTime(intptr_t minutes);
    void ApplyServerTime(int marketIndex, uint32_t ymd, uint32_t hms);
    void TraceQuote(const char* code, uint32_t last, double volume);
    bool IsLatencyStock(int marketIndex, const char* code) const;

    char traceCode_[21]{};
    uint16_t latencyMarket_ = 7000;
    char latencyCode_[21]{};
    uint8_t send_[kSendBufferSize]{};
    int32_t pendingCount_ = 0;
    uint32_t slowNoticeTime_ = 0;
    uint32_t lastActivity_ = 0;
    uint32_t lastReceive_ = 0;       // the link's start (its reading thread keeps the last bytes' tick)
    uint32_t lastHeartbeat_ = 0;     // the last heartbeat sent
    uint32_t lastSent_ = 0;          // the last bytes the socket took
    LinkPauseWatch pause_;           // the program's own pauses, seen by the frame's timer
    bool heartbeatAnswered_ = false; // the server has answered a heartbeat on this link
    bool heartbeatSent_ = false;     // a heartbeat went out on this link
    bool expectAnswers_ = false;     // the server answered heartbeats on an earlier link of the run
    std::string server_;             // host:port of the link
    int silenceMs_ = 30000;
    // Set once StartReceiving has made the link's state whole (whichever thread runs it); the frame's timer
    // reads it first and leaves a link that is still logging in alone.
    std::atomic<bool> receiving_{false};
    uint32_t slowNetwork_ = 0;
    std::unique_ptr<EArray<STKMS>> subscription_;
    char errorText_[256]{};
    uint32_t sessionId_ = 0;
    bool restartNoticePosted_ = false;
    uint32_t closes_ = 0;
    PushRecordStats stats_;
    int lastMarketIndex_ = 0;
    struct CodeCacheEntry;
    static constexpr int kCodeCacheSize = 1024;
    std::unique_ptr<CodeCacheEntry[]> codeCache_;
    std::unique_ptr<PushReader> reader_;
    PushReader::Items taken_;
    bool taking_ = false;    // TakeQueuedFrames is applying taken_
    bool takeAgain_ = false; // and was called again meanwhile
    uint32_t events_ = 0;    // the socket events the link selects
    // The link Open is opening, which a cut from another thread reaches too.
    std::mutex openingMutex_;
    ESock* opening_ = nullptr;
};
