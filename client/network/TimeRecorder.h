// Latency recorder: microsecond stamps of numbered nodes along the road of one update, per stream,
// saved as one CSV file per stream.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct STKINFO;

class TimeRecorder {
public:
    struct _NodeTimestamp {
        uint32_t item;
        uint32_t node;
        const STKINFO* stock;
        uint64_t time; // microseconds
    };

    static TimeRecorder* Instance();

    void Stamp(uint32_t stream, bool newItem, uint32_t node) {
        if (recording_) StampSlow(stream, newItem, node);
    }
    void SetItemStock(uint32_t stream, const STKINFO* stock) {
        if (recording_) SetItemStockSlow(stream, stock);
    }
    void Start();
    void Stop() { recording_ = false; }
    void Clear();
    bool IsRecording() const { return recording_; }
    // Writes <folder>\Data_<stream>.csv for every stream; streams whose file cannot be made are skipped.
    void SaveResult(const std::string& folder);

    const std::vector<_NodeTimestamp>* Records(uint32_t stream) const;
    // Test hook: the time of every later stamp (0 restores the clock).
    void SetFixedTime(uint64_t us) { fixedTime_ = us; }

private:
    TimeRecorder() = default;
    void StampSlow(uint32_t stream, bool newItem, uint32_t node);
    void SetItemStockSlow(uint32_t stream, const STKINFO* stock);
    _NodeTimestamp MakeTimestamp(uint32_t item, uint32_t node) const;

    std::map<uint32_t, uint32_t> counters_;
    std::map<uint32_t, std::vector<_NodeTimestamp>> records_;
    bool recording_ = false;
    uint64_t fixedTime_ = 0;
};
