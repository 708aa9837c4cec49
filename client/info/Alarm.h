// Price alarms: the list of alarms, their test against every real-time quote, the alarm sounds played
// on a thread of their own, and the alarm file ALARM.SET in the user data folder.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/MarketData.h"
#include "platform/SysTime.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

enum AlarmFlags : uint32_t {
    ALARM_PRICE_ABOVE = 0x01,
    ALARM_PRICE_BELOW = 0x02,
    ALARM_TRADE_VOLUME = 0x10,
    ALARM_TOTAL_VOLUME = 0x20,
    ALARM_AMOUNT_OR_OI = 0x40,
};

// One alarm. An unset limit holds a NaN.
struct AlarmData {
    STKPTR security;
    uint32_t flags = 0; // trigger bits; 0 while armed
    float upperPrice;
    float lowerPrice;
    float tradeVolume;
    float totalVolume;
    float amountOrOI;
    char soundFile[260] = {}; // empty: the default sound
    plat::SystemTime triggerTime;
    uint32_t firedDay = 0; // the market's trading day it fired in (yyyymmdd of its trade date); 0 unknown

    AlarmData();
    static bool IsSet(float limit) { return limit == limit; }
    bool HasLimit() const;
};

#pragma pack(push, 1)
// One alarm in ALARM.SET, by market short name and security code (GBK).
struct AlarmFileRecord {
    char market[9];
    char code[23];
    float upperPrice;
    float lowerPrice;
    float tradeVolume;
    float totalVolume;
    float amountOrOI;
    char soundFile[260]; // absent in "QZAS03" records
};
// What stays of a fired alarm when the program closes, kept in ALARMHIT.SET beside ALARM.SET (whose records
// carry no trigger state): one entry per record of ALARM.SET, in its order, with the record's first 52
// bytes (market, code and limits) naming the alarm the state belongs to, and the market's trading day it
// fired in ("QZAH02"; the entries of "QZAH01" end before it).
struct AlarmFiredRecord {
    char alarm[52];
    uint32_t flags; // trigger bits; 0 armed
    plat::SystemTime triggerTime;
    uint32_t tradeDay; // yyyymmdd of the market's trade date when it fired
};
#pragma pack(pop)
static_assert(sizeof(AlarmFileRecord) == 312);
static_assert(sizeof(AlarmFiredRecord) == 76);
inline constexpr size_t kAlarmFiredRecordSize01 = 72;
inline constexpr int kAlarmRecordSize03 = 52;

struct AlarmSoundRequest {
    int32_t playsLeft = 0; // free below 1
    char sound[260] = {};  // a file path, or "BEP" for a beep
};

// What the sound thread plays through; tests put a recorder in its place.
class AlarmSoundPlayer {
public:
    virtual ~AlarmSoundPlayer() = default;
    virtual void PlayFile(const char* path) = 0; // to its end
    virtual void Beep(int hz, int ms) = 0;       // returns after ms
};
std::unique_ptr<AlarmSoundPlayer> MakePlatformSoundPlayer();

// The sound thread's pauses (ms): before its first look, between looks at empty queues, the least a
// sound takes.
struct AlarmSoundTiming {
    int startDelay = 1000;
    int idlePoll = 1000;
    int minPlay = 500;
};

class TAlarm {
public:
    static constexpr int kMaxAlarms = 100;
    static constexpr int kPoolSize = 20;
    static constexpr int kQueues = 3;

    // Loads ALARM.SET and starts the sound thread.
    explicit TAlarm(std::unique_ptr<AlarmSoundPlayer> player = MakePlatformSoundPlayer(),
                    AlarmSoundTiming timing = {});
    // Stops the sound thread and saves ALARM.SET.
    ~TAlarm();
    TAlarm(const TAlarm&) = delete;
    TAlarm& operator=(const TAlarm&) = delete;

    // Replaces the list and the switches from ALARM.SET (whole records only). A file without the header
    // of an alarm file, or cut inside a record, is damaged: its bytes are copied beside it (the keeper of
    // damaged files names the copy and tells the user; loadWarning keeps its message), and Save leaves the
    // file as it is until the alarms or their switches change. An alarm that had fired comes back fired, with
    // its trigger time, from ALARMHIT.SET: it fires again only once the user has set it again or its market
    // has begun a later trading day than the one it fired in (so a program started after the night open
    // arms what fired the day before, as Rearm does for a program that runs through it). A state that
    // belongs to other alarms is ignored; one that cannot be read is kept aside as ALARM.SET is (the
    // alarms are then armed).
    void Load();
    // Writes ALARM.SET, and ALARMHIT.SET while an alarm stands fired. While a damaged ALARM.SET is kept
    // as it was read, ALARMHIT.SET keeps the state it had of the alarms past those the list holds.
    bool Save() const;
    // Tests the armed alarms of the security; the number that triggered. What fired is written to the files
    // at once, so that a program that ends without closing keeps it.
    int CheckQuote(const STKPTR& stock, const STKQUOTE* quote);
    int AddAlarm(const AlarmData& alarm);
    bool RemoveAlarm(int index);
    void RemoveAll() { alarms.Clear(); }
    void OnTimer() {}
    // The market's new trading day: its alarms that fired before it are armed again (one that fired in
    // the new day already stays fired); the number armed. The state kept beside the list follows.
    int Rearm(int market);
    void StartSoundThread();
    void StopSoundThread();
    // The stop-sound button: nothing queued plays any more; a sound playing finishes.
    void ClearSoundRequests();

    int Count() const { return alarms.GetCount(); }
    AlarmData& At(int i) { return alarms.GetData()[i]; }
    const AlarmData& At(int i) const { return alarms.GetData()[i]; }
    bool SoundThreadRunning() const { return thread_.joinable(); }
    // Requests waiting in the first queue (tests and the window's status).
    int QueuedSounds() const;

    bool soundOn = true;
    bool popupOn = true;

    // After a quote triggered alarms: the owner refreshes its windows or shows the triggered-alarm
    // window, then rebuilds the subscription.
    std::function<void(int triggered)> onTriggered;

    // What the last Load found wrong with ALARM.SET; empty when nothing.
    std::string loadWarning;

    static std::string FilePath();
    static std::string FiredFilePath();
    static constexpr const char* kDefaultSound = ".\\alarm.wav";

private:
    // The bytes Save writes: ALARM.SET (the magic, the switches and one record per alarm) and
    // ALARMHIT.SET (empty while no alarm stands fired).
    std::string FileImage(std::string* firedImage = nullptr) const;
    // The list and the switches from the alarm file at path, each alarm fired as the state image fired
    // (ALARMHIT.SET's bytes, empty for none) kept it.
    // Arms the market's fired alarms of a trading day before day (also those of an unknown day when
    // unknownToo); the number armed.
    int ArmFiredBefore(int market, uint32_t day, bool unknownToo);
    void LoadList(const std::string& path, const std::string& fired);

    void QueueSound(const char* text);
    void SoundThread();
    bool WaitMs(int ms); // false once the thread is to stop

    EArray<AlarmData> alarms{kMaxAlarms};
    AlarmSoundRequest pool_[kPoolSize];
    AlarmSoundRequest* queues_[kQueues][kPoolSize] = {};
    mutable std::mutex lock_;
    std::mutex waitLock_;
    std::condition_variable wake_;
    std::atomic<int> run_{0};
    std::thread thread_;
    std::unique_ptr<AlarmSoundPlayer> player_;
    AlarmSoundTiming timing_;
    // ALARMHIT.SET as the last Load read it (empty when there was none or it was damaged): while a
    // damaged ALARM.SET is kept as it was, the alarms of it that could not be read keep this state.
    std::string firedRead_;
};

// The one alarm manager, owned by the frame; null until it is created.
extern TAlarm* g_Alarm;
