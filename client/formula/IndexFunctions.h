// The built-in function table (100 functions sorted by name) and its lookups, the three buffer
// pools of the engine, and the per-call-site caches that let series functions advance bar by bar
// instead of re-evaluating their arguments over a whole window.
#pragma once

#include "formula/IndexTypes.h"

#include <cstdint>

class EBufferPool;

// ---- Table and lookups (names compared without regard to case).
uint32_t GetFunctionCount();
bool GetFunctionByIndex(uint32_t i, IndexFunctionInfo* out);
bool FindFunction(const char* name, IndexFunctionInfo* out);
bool FindFunctionInText(const char* text, uint32_t length, IndexFunctionInfo* out);
IndexFunctionBody GetFunctionBody(const char* name);
IndexFunctionBody GetFunctionBodyInText(const char* text, uint32_t length);
// Position of a name in the table, -1 when it is no function (the slice is longer than 15 bytes,
// or no record matches). Flags and argument counts of a position.
int FindFunctionIndex(const char* text, uint32_t length);
uint32_t GetFunctionFlags(int i);
int32_t GetFunctionMinArgs(int i);
int32_t GetFunctionMaxArgs(int i);

// ---- Buffer pools: created before the program's entry, destroyed at exit.
extern EBufferPool* IndexSeriesPool;     // window rings and crossing pairs
extern EBufferPool* IndexLongSeriesPool; // deviation rings
extern EBufferPool* IndexStatePool;      // recursive and whole-series state
void InitIndexBufferPools();
void FreeIndexBufferPools();

// ---- Call-site caches. Every record begins with this header.
struct IndexCallCache {
    int32_t passId;       // pass of the context that created the record
    uint32_t lastBar;     // last bar the record holds the state for
    IndexCallCache* next; // next record of the same list
    const void* callSite; // the call's first argument object
};

inline constexpr uint32_t kRingSize = 1024;
inline constexpr uint32_t kLongRingSize = 8192;
inline constexpr uint32_t kCrossRingSize = 512;

// Window of SUM, COUNT, MA, WMA, HHV, LLV (series pool).
struct IndexWindowRing : IndexCallCache {
    uint32_t ringPos; // slot of the oldest value
    uint32_t window;  // the window the ring was filled for (0: cumulative, no ring)
    double ring[kRingSize];
    double acc; // running sum, or the cumulative sum, weighted sum or extreme
};
// Window of AVEDEV, DEVSQ, VAR, VARP (long-series pool).
struct IndexLongWindowRing : IndexCallCache {
    uint32_t ringPos;
    uint32_t window;
    double ring[kLongRingSize];
};
// A and B values of CROSS and LONGCROSS (series pool).
struct CrossRingPair : IndexCallCache {
    uint32_t ringPos;
    uint32_t held; // pairs held, at most kCrossRingSize
    uint32_t span; // bars the condition requires at or below B (LONGCROSS's N, at least 1)
    double a[kCrossRingSize];
    double b[kCrossRingSize];
};
// EMA, SMA, DMA, VALUEWHEN, BARSLAST, BARSSINCE (state pool).
struct IndexStateRecord : IndexCallCache {
    double value;
};
enum SarStateCode : int32_t {
    SAR_STATE_DOWN = -2,
    SAR_STATE_DOWN_START = -1,
    SAR_STATE_UP_START = 1,
    SAR_STATE_UP = 2,
};
struct SarState : IndexCallCache {
    int32_t state;
    double extremePoint;
    double accelerationFactor;
    double sar;
};
struct ZigPivot {
    uint32_t bar;
    int32_t price; // raw
};
// ZIG, BACKSET, FILTER: computed once per pass (state pool); the arrays come from the guarded heap.
struct WholeSeriesRecord : IndexCallCache {
    uint8_t* bits; // BACKSET, FILTER: one bit per bar
    uint32_t pivotCount;
    ZigPivot* pivots;
};

// One list of records per cached body.
class IndexCacheList {
public:
    // wholeSeries: the records own guarded-heap arrays (WholeSeriesRecord) freed with them.
    explicit IndexCacheList(EBufferPool** pool, bool wholeSeries = false)
        : pool_(pool), wholeSeries_(wholeSeries) {}
    IndexCacheList(const IndexCacheList&) = delete;
    IndexCacheList& operator=(const IndexCacheList&) = delete;

    // A call from another pass than the listed records': every record goes back to its pool.
    void BeginCall(const IndexCalcContext* ctx) {
        if (head_ && head_->passId != ctx->passId) ReleaseAll();
    }
    IndexCallCache* Find(const void* callSite) const {
        for (IndexCallCache* r = head_; r; r = r->next)
            if (r->callSite == callSite) return r;
        return nullptr;
    }
    // A new record (header filled, lastBar = ctx->bar) appended to the list; null when the pool is
    // empty. The caller fills the family's fields.
    IndexCallCache* Take(const IndexCalcContext* ctx, const void* callSite);
    // Unlinks the record and returns it (with any array it owns) to its pool.
    void Release(IndexCallCache* record);
    void ReleaseAll();
    bool IsEmpty() const { return head_ == nullptr; }
    int Count() const;

private:
    EBufferPool** pool_;
    bool wholeSeries_;
    IndexCallCache* head_ = nullptr;
    IndexCallCache* tail_ = nullptr;
};

// The whole number of an argument: truncated toward zero, saturated, NaN as 0.
int64_t WholeNumber(double v);
// The whole number used as an unsigned 32-bit number.
uint32_t WholeNumberUnsigned(double v);

// Reports, once per pass, that a whole-series body could not get its memory.
void ReportWholeSeriesMemoryError(const IndexCalcContext* ctx);

// The price of a raw bar field.
inline double BarPrice(const IndexCalcContext* ctx, int32_t raw) {
    return static_cast<double>(raw) / static_cast<double>(ctx->priceDivisor);
}

// Number of live records of every cached body, for tests of the cache protocol.
int IndexCacheRecordCount();
