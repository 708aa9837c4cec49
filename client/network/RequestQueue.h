// The info client's request queue: a ring of 256 requests that merges repeats, keeps at most 15 in
// flight, matches each reply to the oldest request in flight and forgets requests unanswered for 20 s
// (counted from the latest packet of a reply under way); plus the per-market class rights and the
// news-type rights that the login fills.
#pragma once

#include "NetRecords.h"

#include <cstdint>
#include <vector>

class TNormalClnt;

// The info client the queue hands requests to (owned by the main frame or the login thread); null
// while there is none.
extern TNormalClnt* QueueClient;

inline constexpr int kRequestRingSize = 256;
inline constexpr int kMaxInFlight = 15;
inline constexpr uint32_t kRequestExpiryMs = 20000;
inline constexpr uint32_t kRecentAnswerMs = 1000;

inline constexpr uint32_t WM_INFO_NOTIFY = plat::WM_USER + 1600;
inline constexpr uint32_t WM_DOWNLOAD_PROGRESS = plat::WM_USER + 1601;
inline constexpr uint32_t WM_SORT_RESULT = plat::WM_USER + 1505;
inline constexpr uint32_t WM_INFO_MESSAGE = plat::WM_USER + 1509;

// The lists of security keys that REQ_DATA requests own. A request holds a list by its id in the
// parameter D field; the id is released exactly once (sending, replacing, expiring or dropping the
// request), and releasing an id that is no longer held does nothing.
int32_t AttachRequestList(const uint32_t* items, int count);
const std::vector<uint32_t>* FindRequestList(int32_t id);
void ReleaseRequestList(int32_t& id);
int LiveRequestLists();

// The wire type of the reply that answers a queued kind, 0 for a kind the queue does not accept.
uint8_t ReplyTypeOfKind(uint8_t kind);

// True for a reply type that answers queued requests when no request in flight awaits it: such a reply
// was not asked for. Other types (errors, notices, types the queue does not know) are not judged here.
bool IsReplyUnrequested(uint8_t type);

// fresh: an answer that came in the last second is not taken for r (it was made before what r is for).
// False when r could not be taken (a kind the queue does not know, the ring full); a repeat merged with a
// pending request counts as taken.
bool EnqueueRequest(const INFOREQ& r, bool fresh = false);
// 0 when r repeats a pending request or was merged into a queued one, 1 when it must be added.
int IsDuplicateRequest(const INFOREQ& r, bool fresh = false);
void PumpRequests();
// A packet of a reply that spans packets, not its last, arrived: the request it answers (the oldest in
// flight) is not forgotten while its packets keep coming, however long the whole reply takes; it expires
// only when none has come for the expiry time.
void NoteReplyProgress(const PKGHEAD& head);
void CompleteRequest(const PKGHEAD& head);
bool IsTickRequestPending(const char* code, int marketIndex, int held);
bool IsTrendRequestPending(const char* code, int marketIndex);
// Where a trend request of the security stands: none, queued, or sent and awaiting its answer (the ring's
// overdue requests are forgotten first).
inline constexpr int kTrendNone = 0, kTrendQueued = 1, kTrendInFlight = 2;
int TrendRequestOut(const char* code, int marketIndex);
bool IsDetailRequestPending(const char* code, int marketIndex);
bool IsBarRequestPending(const char* code, int marketIndex, int period);
// Sub-mode of the oldest REQ_DATA in flight, or -1 when none.
int FindDataRequestInFlight(uint32_t* cookie, uint32_t* requestNo);
void ResetQueue();

// What the queue holds, for the frame's status and for tests.
struct RequestQueueState {
    int count;    // queued and in flight
    int inFlight; // sent and not yet answered
    int queued;
    int answered; // kept for the repeat rules
};
RequestQueueState GetRequestQueueState();
// The request in flight at position i (0 the oldest), null when none.
const INFOREQ* InFlightRequest(int i);

// Class rights and news rights of the account.
void SetAccountRights(const MARKETRIGHT* rights, int count, const uint8_t* news16);
void ClearAccountRights();
bool HasMarketRight(int marketIndex, int classIndex);
bool IsNewsTypeAllowed(int type);
