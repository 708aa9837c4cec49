/*
 * Compares incoming quotes with the user's alarm limits, sounds the ones that fire and keeps both
 * the list and its fired state on disk. CheckQuote marks an alarm as fired, saves, then puts sound
 * requests into queues that a background thread empties; the mutex lock_ guards those queues and
 * their request pool, not the alarm list. A fired alarm stays silent until its market reaches a
 * later trading day and ArmFiredBefore clears it. Loading looks up markets and securities by name,
 * so the market tables must be filled before a TAlarm is constructed.
 */
#include "Alarm.h"

#include "foundation/DamagedFiles.h"
#include "foundation/UtilData.h"
#include "marketdata/DataAgent.h"
#include "marketdata/StockLookup.h"
#include "platform/Paths.h"
#include "platform/Sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

TAlarm* g_Alarm = nullptr;

namespace {

constexpr char kMagic04[] = "QZAS04";
constexpr char kMagic03[] = "QZAS03";
// Six magic bytes followed by four bytes of switches; the fired-state file has the magic alone,
// hence its header of 6.
constexpr int kHeaderSize = 10;
constexpr char kFiredMagic[] = "QZAH02";
constexpr char kFiredMagic01[] = "QZAH01";
constexpr size_t kFiredHeaderSize = 6;
// Masks the flags on their way to and from the fired-state file, so a stray bit there cannot make
// an alarm count as fired.
constexpr uint32_t kTriggerBits =
    ALARM_PRICE_ABOVE | ALARM_PRICE_BELOW | ALARM_TRADE_VOLUME | ALARM_TOTAL_VOLUME | ALARM_AMOUNT_OR_OI;
// A marker that travels through the sound queues like a path; SoundThread compares against it and
// beeps instead of opening a file.
constexpr char kBeep[] = "BEP";

// Open interest instead of the day amount for these class codes.
bool CountsOpenInterest(int classCode) {
    return (classCode >= 100 && classCode <= 131) || classCode == 201 || classCode == 204;
}

bool SoundFileExists(const char* path) {
    return path[0] && plat::FileExists(plat::ResolvePath(path));
}

// An unset limit is stored as the pattern FF FF FF FF; every NaN read is unset.
float StoredLimit(float v) {
    if (AlarmData::IsSet(v)) return v;
    uint32_t bits = 0xFFFFFFFFu;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The state image written beside a damaged ALARM.SET that is kept as it was read: an entry for each
// alarm of the list (its state now, from listFired, empty when none stands fired), then the entries that
// read found past them (alarms of the file the list could not read, which the user may yet mend). Empty
// when none of them stands fired.
std::string KeptListFiredImage(const std::string& list, const std::string& listFired, const std::string& read) {
    const size_t header = kHeaderSize;
    // Whole records in the list image; a list no longer than its header gives 0 and avoids an
    // unsigned underflow.
    const size_t count = list.size() > header ? (list.size() - header) / sizeof(AlarmFileRecord) : 0;
    std::string out(kFiredMagic, kFiredHeaderSize);
    bool anyFired = false;
    auto add = [&](AlarmFiredRecord f) {
        anyFired |= (f.flags & kTriggerBits) != 0;
        out.append(reinterpret_cast<const char*>(&f), sizeof f);
    };
    for (size_t i = 0; i < count; ++i) {
        AlarmFiredRecord f{};
        // Without a fired image each entry still gets the leading bytes of its alarm record,
        // because LoadList accepts an entry only when those bytes match the record at the same
        // position.
        if (!listFired.empty())
            std::memcpy(&f, listFired.data() + kFiredHeaderSize + i * sizeof f, sizeof f);
        else
            std::memcpy(f.alarm, list.data() + header + i * sizeof(AlarmFileRecord), sizeof f.alarm);
        add(f);
    }
    const bool first = read.size() >= kFiredHeaderSize && read.compare(0, kFiredHeaderSize, kFiredMagic01) == 0;
    const size_t entry = first ? kAlarmFiredRecordSize01 : sizeof(AlarmFiredRecord);
    const size_t readCount = read.size() > kFiredHeaderSize ? (read.size() - kFiredHeaderSize) / entry : 0;
    // Starts where the list ends: with 2 records in the list and 5 entries read, entries 2, 3 and
    // 4 are carried over.
    for (size_t i = count; i < readCount; ++i) {
        AlarmFiredRecord f{}; // an entry of the first layout has no trading day: 0
        std::memcpy(&f, read.data() + kFiredHeaderSize + i * entry, entry);
        add(f);
    }
    return anyFired ? out : std::string();
}

class PlatformSoundPlayer final : public AlarmSoundPlayer {
public:
    // Blocks until the file has been played, so it belongs on the sound thread; SoundThread also
    // measures this call to work out its pause.
    void PlayFile(const char* path) override { plat::PlaySoundFile(path, plat::SoundWait::ToEnd); }
    void Beep(int hz, int ms) override { plat::Beep(hz, ms); }
};

} // namespace

std::unique_ptr<AlarmSoundPlayer> MakePlatformSoundPlayer() {
    return std::make_unique<PlatformSoundPlayer>();
}

AlarmData::AlarmData() {
    // NaN stands for "no limit", which leaves 0 usable as a real limit; a new alarm therefore has
    // nothing to fire on until a limit is set.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    upperPrice = lowerPrice = tradeVolume = totalVolume = amountOrOI = nan;
}

bool AlarmData::HasLimit() const {
    return IsSet(upperPrice) || IsSet(lowerPrice) || IsSet(tradeVolume) || IsSet(totalVolume) ||
           IsSet(amountOrOI);
}

TAlarm::TAlarm(std::unique_ptr<AlarmSoundPlayer> player, AlarmSoundTiming timing)
    : player_(std::move(player)), timing_(timing) {
    // The list is loaded before the thread exists. With a null player no thread starts, and queued
    // requests stay busy until they are cleared.
    Load();
    StartSoundThread();
}

TAlarm::~TAlarm() {
    // The thread must be joined before the members it uses go away; destroying a joinable
    // std::thread would terminate the program. The save afterwards writes changes made since the
    // last one, such as added or removed alarms.
    StopSoundThread();
    Save();
    if (g_Alarm == this) g_Alarm = nullptr;
}

std::string TAlarm::FilePath() {
    // Built from UserDataPath on each call, so the start-up must have set that folder before the
    // first load.
    return plat::ResolvePath(std::string(UserDataPath) + "ALARM.SET");
}

std::string TAlarm::FiredFilePath() {
    return plat::ResolvePath(std::string(UserDataPath) + "ALARMHIT.SET");
}

int TAlarm::AddAlarm(const AlarmData& alarm) {
    // The limit also protects CheckQuote, whose fired array has room for kMaxAlarms indexes;
    // LoadList applies the same cap.
    if (alarms.GetCount() >= kMaxAlarms) return -1;
    AlarmData a = alarm;
    // The copy starts armed whatever state the caller's alarm had. Nothing is written here; the
    // new alarm reaches the file with the next Save.
    a.flags = 0;
    a.triggerTime = plat::SystemTime();
    return alarms.Add(a);
}

bool TAlarm::RemoveAlarm(int index) {
    if (index < 0 || index >= alarms.GetCount()) return false;
    alarms.RemoveAt(index, 1);
    return true;
}

namespace {

// The market's trading day as a number (yyyymmdd of its trade date); 0 while it is not known.
uint32_t TradeDayOf(int market) {
    if (market < 0 || market >= GetMarketCount() || !MarketTable.markets[market]) return 0;
    const DATETIME& d = MarketTable.markets[market]->tradeDate;
    if (d.year <= 0) return 0;
    // The weights make a later day a larger number, so ArmFiredBefore can order days with a plain
    // comparison.
    return static_cast<uint32_t>(d.year * 10000 + d.month * 100 + d.day);
}

} // namespace

// Clears the fired state of one market's alarms that fired before the given day and returns how
// many it cleared. It does not save; both callers do that when the count is not zero.
int TAlarm::ArmFiredBefore(int market, uint32_t day, bool unknownToo) {
    int armed = 0;
    for (int i = 0; i < alarms.GetCount(); ++i) {
        AlarmData& a = At(i);
        if (a.security.market != market || (!a.flags && !a.triggerTime.wYear)) continue;
        // A known day stays fired when it is not earlier: for day 20, an alarm of day 19 is armed
        // and one of day 20 is not. An alarm with day 0 is armed only if unknownToo is set. If the
        // day passed in is itself 0, every known day counts as not earlier.
        if (a.firedDay ? a.firedDay >= day : !unknownToo) continue;
        a.flags = 0;
        a.triggerTime = plat::SystemTime();
        a.firedDay = 0;
        ++armed;
    }
    return armed;
}

// Call it once the market's trade date has moved on; before that, alarms fired on the current day
// compare as equal and stay fired.
int TAlarm::Rearm(int market) {
    // What fired before the day's change, also at a day not known then, belongs to the day before.
    const int armed = ArmFiredBefore(market, TradeDayOf(market), true);
    if (armed) Save();
    return armed;
}

// Returns how many alarms this quote fired. All matching alarms are evaluated first, then there is
// one save, one round of sounds and one callback for the whole group.
int TAlarm::CheckQuote(const STKPTR& stock, const STKQUOTE* quote) {
    if (!quote) return 0;
    // A quote without a last price carries the no-value marker: it reads as 0, and 0 checks nothing.
    const int32_t last = ValueOrZero(static_cast<int32_t>(quote->last));
    if (last == 0) return 0;
    const STKINFO* info = stock.GetInfo();
    if (!info || stock.market >= GetMarketCount() || !MarketTable.markets[stock.market]) return 0;
    const bool countsOI = CountsOpenInterest(MarketTable.markets[stock.market]->ClassCode(info->classIndex));
    // Quotes hold the price as an integer: 12345 with a divisor of 100 is compared as 123.45. A
    // divisor of 0 is taken as 1, as is a volume unit of 0 below.
    const double x = static_cast<double>(last) / (info->divisor ? info->divisor : 1);
    const double dayVolume = quote->volume / (info->volumeUnit ? info->volumeUnit : 1);
    int fired[kMaxAlarms];
    int firedCount = 0;
    for (int i = 0; i < alarms.GetCount(); ++i) {
        AlarmData& a = At(i);
        // Nonzero flags mean it has already fired, so a price that stays beyond its limit does not
        // trigger on every quote.
        if (a.flags || a.security.market != stock.market || a.security.index != stock.index) continue;
        // Several limits can be met by one quote; their bits are combined and the alarm still
        // counts as one trigger.
        uint32_t bits = 0;
        if (AlarmData::IsSet(a.upperPrice) && x >= a.upperPrice) bits |= ALARM_PRICE_ABOVE;
        if (AlarmData::IsSet(a.lowerPrice) && x <= a.lowerPrice) bits |= ALARM_PRICE_BELOW;
        if (AlarmData::IsSet(a.tradeVolume) && quote->lastVolume >= a.tradeVolume) bits |= ALARM_TRADE_VOLUME;
        if (AlarmData::IsSet(a.totalVolume) && dayVolume >= a.totalVolume) bits |= ALARM_TOTAL_VOLUME;
        if (AlarmData::IsSet(a.amountOrOI)) {
            const double v = countsOI ? quote->openInterest : quote->amount;
            if (v >= a.amountOrOI) bits |= ALARM_AMOUNT_OR_OI;
        }
        if (!bits) continue;
        a.flags = bits;
        a.triggerTime = plat::GetLocalTime();
        // May be 0 when the market's day is not known; Rearm then treats the alarm as belonging to
        // the day before, while Load leaves it fired.
        a.firedDay = TradeDayOf(stock.market);
        fired[firedCount++] = i;
    }
    if (!firedCount) return 0;
    // Saved before the sounds and the callback, so the trigger is already recorded if the program
    // ends abruptly afterwards.
    Save();
    // The switch governs the alarms' own sounds; the beep marks every trigger.
    bool needDefault = false;
    if (soundOn) {
        for (int k = 0; k < firedCount; ++k) {
            const AlarmData& a = At(fired[k]);
            if (SoundFileExists(a.soundFile))
                QueueSound(a.soundFile);
            else
                needDefault = true;
        }
    }
    QueueSound(kBeep);
    if (needDefault) QueueSound(kDefaultSound);
    // Runs on the caller's thread with lock_ released, so the handler may call the sound methods.
    if (onTriggered) onTriggered(firedCount);
    return firedCount;
}

// ---- sounds

void TAlarm::QueueSound(const char* text) {
    // A request is free when it has no plays left. The same request is linked into each queue, so
    // it is played once per queue and playsLeft starts at the number of queues.
    std::lock_guard<std::mutex> g(lock_);
    AlarmSoundRequest* r = nullptr;
    for (AlarmSoundRequest& p : pool_)
        if (p.playsLeft < 1) {
            r = &p;
            break;
        }
    if (!r) return; // every request busy: the sound is dropped
    std::snprintf(r->sound, sizeof r->sound, "%s", text);
    r->playsLeft = kQueues;
    for (auto& q : queues_)
        for (AlarmSoundRequest*& slot : q)
            if (!slot) {
                slot = r;
                break;
            }
    wake_.notify_all();
}

void TAlarm::ClearSoundRequests() {
    // Pool and queues are reset under one lock, otherwise a queue could point at a request that is
    // already free. A sound the thread has copied out still plays to its end.
    std::lock_guard<std::mutex> g(lock_);
    for (AlarmSoundRequest& p : pool_)
        p = AlarmSoundRequest();
    for (auto& q : queues_)
        std::fill(std::begin(q), std::end(q), nullptr);
}

int TAlarm::QueuedSounds() const {
    std::lock_guard<std::mutex> g(lock_);
    int n = 0;
    // Each request enters every queue and the first queue is drained first, so this counts sounds
    // still waiting for their first play; pending repeats are not included.
    for (AlarmSoundRequest* slot : queues_[0])
        n += slot != nullptr;
    return n;
}

void TAlarm::StartSoundThread() {
    if (thread_.joinable() || !player_) return;
    // Set before the thread is created, because SoundThread leaves at its first wait if it finds
    // 0.
    run_ = 1;
    thread_ = std::thread([this] {
        plat::SetCurrentThreadIdlePriority();
        SoundThread();
    });
}

void TAlarm::StopSoundThread() {
    if (!thread_.joinable()) return;
    {
        // Changing run_ under the mutex of the wait keeps the thread from missing the wake-up
        // between testing run_ and going to sleep.
        std::lock_guard<std::mutex> g(waitLock_);
        run_ = 0;
    }
    wake_.notify_all();
    // A sound being played is let finish: the thread is never killed.
    thread_.join();
}

// Sleeps up to ms and returns false once a stop was requested. Only run_ becoming 0 ends the wait
// early; other notifications leave it waiting for the rest of the time.
bool TAlarm::WaitMs(int ms) {
    std::unique_lock<std::mutex> g(waitLock_);
    wake_.wait_for(g, std::chrono::milliseconds(ms), [this] { return run_ == 0; });
    return run_ != 0;
}

void TAlarm::SoundThread() {
    if (!WaitMs(timing_.startDelay)) return;
    while (run_) {
        // A private copy of the text: after lock_ is released the request may be cleared or reused
        // while the sound is still playing.
        char sound[260];
        bool took = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Takes the head of the first queue that is not empty. With A and B queued, the first
            // queue gives A, B and the next queue then repeats A, B; a sound added meanwhile
            // enters the first queue too and so comes before those repeats.
            for (auto& q : queues_) {
                if (!q[0]) continue;
                AlarmSoundRequest* r = q[0];
                std::copy(q + 1, q + kPoolSize, q);
                q[kPoolSize - 1] = nullptr;
                std::memcpy(sound, r->sound, sizeof sound);
                sound[sizeof sound - 1] = 0;
                // The last play makes the request free for QueueSound, even though its sound is
                // only about to start.
                --r->playsLeft;
                took = true;
                break;
            }
        }
        if (!took) {
            WaitMs(timing_.idlePoll);
            continue;
        }
        if (!sound[0]) {
            WaitMs(timing_.idlePoll);
        } else if (std::strcmp(sound, kBeep) == 0) {
            player_->Beep(597, 500);
        } else {
            const auto start = std::chrono::steady_clock::now();
            player_->PlayFile(sound);
            const int took = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count());
            // Keeps short sounds apart: with minPlay at 1000, a file that returned after 300 ms is
            // followed by a 700 ms wait. A stop request cuts the wait short.
            if (took < timing_.minPlay) WaitMs(timing_.minPlay - took);
        }
    }
}

// ---- the alarm file

void TAlarm::Load() {
    alarms.Clear();
    loadWarning.clear();
    const std::string path = FilePath(), firedPath = FiredFilePath();
    ReleaseDamagedFile(path);
    ReleaseDamagedFile(firedPath);
    // The fired state kept at the last save: whole entries under the right header, else a damaged file.
    std::string fired;
    bool firedDamaged = false;
    if (plat::FileExists(firedPath) && plat::ReadWholeFile(firedPath, &fired)) {
        const bool current = fired.size() >= kFiredHeaderSize && fired.compare(0, kFiredHeaderSize, kFiredMagic) == 0;
        const bool first = fired.size() >= kFiredHeaderSize && fired.compare(0, kFiredHeaderSize, kFiredMagic01) == 0;
        const size_t entry = first ? kAlarmFiredRecordSize01 : sizeof(AlarmFiredRecord);
        // The header test comes first: for a file shorter than 6 bytes the subtraction would wrap
        // around.
        firedDamaged = !(current || first) || (fired.size() - kFiredHeaderSize) % entry != 0;
    }
    // A damaged state file counts as no state, so its alarms load armed. The text is kept as a
    // member because Save needs the entries beyond the list when the list file is being kept.
    firedRead_ = firedDamaged ? std::string() : fired;
    LoadList(path, firedRead_);
    // An alarm that fired in a trading day its market has left since fires again (the program was not
    // running when the day changed).
    std::vector<int> markets;
    for (int i = 0; i < alarms.GetCount(); ++i)
        if (std::find(markets.begin(), markets.end(), At(i).security.market) == markets.end())
            markets.push_back(At(i).security.market);
    int armed = 0;
    for (int market : markets)
        if (const uint32_t day = TradeDayOf(market)) armed += ArmFiredBefore(market, day, false);
    if (armed && !firedDamaged) Save();
    if (firedDamaged) {
        std::string image;
        // Taken after the list is final, so it is the image Save would produce as long as nothing
        // changes; Save uses that to leave the damaged file alone.
        FileImage(&image);
        const std::string told =
            KeepDamagedFile(firedPath, fired, "格式不对，未能读取其中预警的报警状态", "预警", image);
        ReportDamagedFile(told);
        // Appended, because LoadList may already have put its own warning there.
        loadWarning += (loadWarning.empty() ? "" : "\n") + told;
    }
}

void TAlarm::LoadList(const std::string& path, const std::string& fired) {
    std::string data;
    if (!plat::FileExists(path) || !plat::ReadWholeFile(path, &data)) return;
    int recordSize = 0;
    if (data.size() >= 6 && data.compare(0, 6, kMagic04) == 0)
        recordSize = sizeof(AlarmFileRecord);
    else if (data.size() >= 6 && data.compare(0, 6, kMagic03) == 0)
        recordSize = kAlarmRecordSize03;
    if (recordSize == 0 || data.size() < static_cast<size_t>(kHeaderSize)) {
        loadWarning = KeepDamagedFile(path, data, "格式不对，未能读取其中的预警", "预警", FileImage());
        ReportDamagedFile(loadWarning);
        return;
    }
    // Rounds down to whole records. If a record took 200 bytes, a file of 510 would give 2, and
    // the 100 bytes left over would lead to the damage report at the end.
    const long count = (static_cast<long>(data.size()) - kHeaderSize) / recordSize;
    // A file without a whole record leaves both switches as they were.
    if (count > 0) {
        uint32_t switches = 0;
        std::memcpy(&switches, data.data() + 6, 4);
        soundOn = switches & 1;
        popupOn = switches & 2;
    }
    const size_t firedEntry = fired.size() >= kFiredHeaderSize && fired.compare(0, kFiredHeaderSize, kFiredMagic01) == 0
                                  ? kAlarmFiredRecordSize01
                                  : sizeof(AlarmFiredRecord);
    const size_t firedCount = fired.size() > kFiredHeaderSize ? (fired.size() - kFiredHeaderSize) / firedEntry : 0;
    for (long i = 0; i < std::min<long>(count, kMaxAlarms); ++i) {
        // Zeroed first, since a record of the older layout is shorter and fills only the front
        // part.
        AlarmFileRecord r{};
        std::memcpy(&r, data.data() + kHeaderSize + i * recordSize, recordSize);
        // The text fields come straight from the file, so each is terminated before it is used as
        // a string.
        r.market[sizeof r.market - 1] = 0;
        r.code[sizeof r.code - 1] = 0;
        r.soundFile[sizeof r.soundFile - 1] = 0;
        TMarketData* md = FindMarketDataByName(r.market);
        const STKINFO* info = md ? md->FindStock(r.code) : nullptr;
        // An alarm whose market or code is not found is left out of the list; i still counts its
        // record, which keeps the fired entries below aligned with the file.
        if (!info) continue;
        AlarmData a;
        a.security = STKPTR(info);
        a.upperPrice = r.upperPrice;
        a.lowerPrice = r.lowerPrice;
        a.tradeVolume = r.tradeVolume;
        a.totalVolume = r.totalVolume;
        a.amountOrOI = r.amountOrOI;
        if (recordSize == sizeof(AlarmFileRecord) && SoundFileExists(r.soundFile))
            std::memcpy(a.soundFile, r.soundFile, sizeof a.soundFile);
        // Fired when it was saved, as long as the state was written for this very alarm.
        if (static_cast<size_t>(i) < firedCount) {
            AlarmFiredRecord f{};
            std::memcpy(&f, fired.data() + kFiredHeaderSize + i * firedEntry, firedEntry);
            if (std::memcmp(f.alarm, data.data() + kHeaderSize + i * recordSize, sizeof f.alarm) == 0 &&
                (f.flags & kTriggerBits)) {
                a.flags = f.flags & kTriggerBits;
                a.triggerTime = f.triggerTime;
                a.firedDay = f.tradeDay;
            }
        }
        alarms.Add(a);
    }
    // A file cut inside a record: the whole records are in use, the file waits for the user.
    if ((data.size() - kHeaderSize) % static_cast<size_t>(recordSize) != 0) {
        loadWarning = KeepDamagedFile(path, data, "已损坏，只读取了其中完好的预警", "预警", FileImage());
        ReportDamagedFile(loadWarning);
    }
}

// Builds both files in one pass: a record and its fired entry are added or skipped together, so
// entry n describes record n. The fired image comes back empty when no alarm stands fired.
std::string TAlarm::FileImage(std::string* firedImage) const {
    std::string data(kMagic04, 6);
    std::string fired(kFiredMagic, kFiredHeaderSize);
    bool anyFired = false;
    const uint32_t switches = (soundOn ? 1u : 0u) | (popupOn ? 2u : 0u);
    data.append(reinterpret_cast<const char*>(&switches), 4);
    for (int i = 0; i < alarms.GetCount(); ++i) {
        const AlarmData& a = At(i);
        const STKINFO* info = a.security.GetInfo();
        if (!info || a.security.market >= GetMarketCount() || !MarketTable.markets[a.security.market])
            continue;
        // Zeroing gives the bytes behind short texts a fixed value; the images and the leading
        // bytes copied into the fired entry are compared byte by byte, so leftovers would spoil
        // the match.
        AlarmFileRecord r{};
        std::snprintf(r.market, sizeof r.market, "%s",
                      MarketTable.markets[a.security.market]->ShortName().c_str());
        // The precision bounds the read, so a code that fills its whole array without a
        // terminating zero is handled.
        std::snprintf(r.code, sizeof r.code, "%.*s", static_cast<int>(sizeof info->code), info->code);
        r.upperPrice = StoredLimit(a.upperPrice);
        r.lowerPrice = StoredLimit(a.lowerPrice);
        r.tradeVolume = StoredLimit(a.tradeVolume);
        r.totalVolume = StoredLimit(a.totalVolume);
        r.amountOrOI = StoredLimit(a.amountOrOI);
        std::memcpy(r.soundFile, a.soundFile, sizeof r.soundFile);
        data.append(reinterpret_cast<const char*>(&r), sizeof r);
        AlarmFiredRecord f{};
        std::memcpy(f.alarm, &r, sizeof f.alarm);
        f.flags = a.flags & kTriggerBits;
        if (f.flags) {
            f.triggerTime = a.triggerTime;
            f.tradeDay = a.firedDay;
        }
        anyFired |= f.flags != 0;
        fired.append(reinterpret_cast<const char*>(&f), sizeof f);
    }
    if (firedImage) *firedImage = anyFired ? fired : std::string();
    return data;
}

// Writes the list first and the fired state second; if the list cannot be written it returns false
// and leaves the state file untouched.
bool TAlarm::Save() const {
    std::string fired;
    const std::string data = FileImage(&fired);
    // Nothing changed since a damaged file was loaded: it stays for the user to look at (its whole records
    // are the alarms, so the fired state still goes beside it).
    const bool listKept = KeepsDamagedFile(FilePath(), data);
    if (!listKept && !plat::WriteFileAtomic(FilePath(), data)) return false;
    if (listKept) fired = KeptListFiredImage(data, fired, firedRead_);
    const std::string firedPath = FiredFilePath();
    if (KeepsDamagedFile(firedPath, fired)) return true;
    // No state file means nothing has fired, so an old one is removed; left behind, it could mark
    // alarms as fired again at the next load.
    if (fired.empty()) {
        if (plat::FileExists(firedPath)) std::remove(firedPath.c_str());
        return true;
    }
    return plat::WriteFileAtomic(firedPath, fired);
}
