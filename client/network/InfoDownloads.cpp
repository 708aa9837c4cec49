// The info client's blocking downloads at login: market table, market states, name tables, trading
// codes, finance, configuration files, blocks, bonds and the version check.
#include "InfoDownloads.h"

#include "InfoFiles.h"
#include "NetConfig.h"
#include "TNormalClnt.h"
#include "foundation/BaseLib.h"
#include "foundation/SettingDefaults.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/MarketSettings.h"
#include "marketdata/StockLookup.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/UiThread.h"
#include "platform/Window.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <strings.h>

namespace {

// Each download here fills an INFOREQ, sends it and reads reply packets one by one into the
// client's shared frames_.head, body_ and bodyLength_, so one exchange has to be read to its end
// before the next begins. What arrives goes into files of the cfg folder, into a market's own
// folder or into the market records in memory. The market table comes first, because accepting and
// placing option files depends on the mkinfo.cfg it writes. Local version stamps travel with
// several requests, and index or temporary files replace the old ones only after the data they
// describe has been read.
constexpr int kWireMarket = 1782;
// The sizes belong together: a 54-byte head and 32 class slots of 54 bytes make 54 + 32 * 54 =
// 1782 bytes for one market.
constexpr int kWireHead = 54;
constexpr int kWireClass = 54;
constexpr int kNameRecord = 52;
// One entry of a block request: a type byte, the four-byte block id and two zero bytes, as
// DownloadBlockMembers lays them out.
constexpr int kMemberEntry = 7;
constexpr const char* kCfgFolder = "..\\cfg";

// The static lives inside the function so that it is constructed on first use, whatever the order
// in which other static objects start. Until SetUpdateConsent fills it, it is empty, which
// CheckVersion takes as a refusal.
UpdateConsentFn& Consent() {
    static UpdateConsentFn fn;
    return fn;
}

// A downloaded option file goes only into the data folder of a market that the market table just
// downloaded lists, so a server cannot name a folder of its choosing: the market's short name as the
// table writes it, or empty.
std::string ListedMarketFolder(const std::string& name) {
    std::string data;
    // The cast below needs the full structure, so a missing or short table lists no market at all.
    if (!ReadFileData(NetCfgFile("mkinfo.cfg"), &data) || data.size() < sizeof(MKINFO_FILE)) return {};
    const auto* table = reinterpret_cast<const MKINFO_FILE*>(data.data());
    // Only the low byte of the count is used, and the clamp keeps the loop inside the markets
    // array.
    const int count = std::min<int>(table->count & 0xFF, kMaxMarkets);
    for (int i = 0; i < count; ++i) {
        std::string shortName = ShortNameOf(table->markets[i]);
        if (!shortName.empty() && plat::AsciiEqualNoCase(shortName, name)) return shortName;
    }
    return {};
}

// The message is queued, so a download does not wait for the window to draw its progress. A null
// window simply gets no steps.
void PostStep(plat::WndHandle wnd, int step) {
    if (wnd) plat::PostMessage(wnd, WM_LOGIN_STEP, 0, step);
}

// packetIndex counts from zero: index 2 of 3 packets gives 3 >= 3. A packet with a count of zero
// also counts as the last, so a loop that relies on this ends.
bool IsLastPacket(const PKGHEAD& h) {
    return h.packetIndex + 1 >= h.packetCount;
}

// The last byte is overwritten first, so strlen cannot run past a field that arrived without a
// terminator; a field filled to its last byte loses that byte. The size must be at least 1.
void CutTrailingBlanks(char* text, size_t size) {
    text[size - 1] = '\0';
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
}

// A missing file gives an empty string and a short one gives what it has, so callers compare the
// length with n before they use the bytes as a stamp.
std::string ReadFilePrefixText(const std::string& path, size_t n) {
    std::string data;
    if (!ReadFileData(path, &data)) return std::string();
    return data.substr(0, n);
}

// yyyymmddhh (UTC) as Unix seconds.
int64_t DateStampToUnix(uint32_t date) {
    // For 2024031507 the divisions give year 2024, month 3, day 15 and hour 7; tm wants the year
    // less 1900 and the month from zero, hence 124 and 2. timegm reads the fields as UTC, where
    // mktime would apply the local zone.
    std::tm tm{};
    tm.tm_year = static_cast<int>(date / 1000000) - 1900;
    tm.tm_mon = static_cast<int>(date / 10000 % 100) - 1;
    tm.tm_mday = static_cast<int>(date / 100 % 100);
    tm.tm_hour = static_cast<int>(date % 100);
    return static_cast<int64_t>(timegm(&tm));
}

} // namespace

void SetUpdateConsent(UpdateConsentFn fn) {
    Consent() = std::move(fn);
}

bool IsDownloadableConfigFile(std::string_view name) {
    static const char* const kAllowed[] = {
        "sysdnlst.ini", "daylight.ini", "holiday.ini", "exwkday.ini",  "forfur.ini",
        "forex.ini",    "hs300w.ini",   "usrmkt.dat",  "mktcfgEx.ini", "FridayEx.ini",
        "TimeZone.ini", "hldy.ini",     "hldyex.ini",  "NewsType.ini", "webnews.ini",
    };
    // Path tricks are ruled out before any comparison, since the name later becomes part of a file
    // path.
    if (!IsSafeFileName(name)) return false;
    for (const char* a : kAllowed)
        if (plat::AsciiEqualNoCase(name, a)) return true;
    // The option definitions of a market the market table lists: <market>_option.xml, which becomes
    // that market's option.xml. No other name has a use.
    constexpr std::string_view kOption = "_option.xml";
    // The length test uses <= so that the bare suffix, with no market before it, is refused.
    if (name.size() <= kOption.size() ||
        !plat::AsciiEqualNoCase(name.substr(name.size() - kOption.size()), kOption))
        return false;
    const std::string market(name.substr(0, name.size() - kOption.size()));
    // A further underscore is refused because DownloadListedFiles splits the name at underscores:
    // a_b_option.xml would give market a and target name b. The market must also be in the
    // mkinfo.cfg on disk at this moment.
    return market.find('_') == std::string::npos && !ListedMarketFolder(market).empty();
}

// Records are matched by their first two bytes and the text of up to 21 characters after them;
// bytes behind that text's terminator do not count. A match is overwritten in place, anything else
// is appended, so a key repeated within one batch ends up once with its last contents. With empty
// set, the old file is ignored. recordSize must cover the 23 key bytes.
bool MergeRecordFile(const std::string& path, const uint8_t* records, int count, int recordSize, bool empty) {
    std::string data;
    if (!empty) ReadFileData(path, &data);
    // With 117-byte records, a file of 300 bytes is cut to 234. Without the cut, appended records
    // would start off the record grid and later searches would miss them.
    data.resize(data.size() / recordSize * recordSize); // only whole records are kept
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = records + static_cast<size_t>(i) * recordSize;
        bool found = false;
        for (size_t off = 0; off + recordSize <= data.size(); off += recordSize) {
            const char* e = data.data() + off;
            if (std::memcmp(e, r, 2) == 0 && strncmp(e + 2, reinterpret_cast<const char*>(r + 2), 21) == 0) {
                std::memcpy(data.data() + off, r, recordSize);
                found = true;
                break;
            }
        }
        if (!found) data.append(reinterpret_cast<const char*>(r), recordSize);
    }
    return WriteFileData(path, data);
}

// Only a failed market table stops this sequence, with 2. The results of the later steps are not
// passed on: the old files then remain in use and 0 is returned. A table download that brought
// nothing new returns 0, not a negative number, and so passes as well.
int TNormalClnt::DownloadSystemFiles(plat::WndHandle notify) {
    PostStep(notify, 1);
    if (DownloadMarketTable() < 0) {
        SetError("市场信息下载失败");
        return 2;
    }
    // DownloadConfigStep also returns true when a file was refused or the server had none, so the
    // list counts only if it really is on disk.
    bool listed = DownloadConfigStep(notify, "sysdnlst.ini", 2) &&
                  plat::FileExists(plat::ResolvePath(NetCfgFile("sysdnlst.ini")));
    if (!listed) {
        static const char* const kFixed[] = {"daylight.ini", "holiday.ini",  "exwkday.ini",
                                             "forfur.ini",   "forex.ini",    "hs300w.ini",
                                             "usrmkt.dat",   "mktcfgEx.ini", "FridayEx.ini"};
        int step = 3;
        // The nine names take steps 3 to 11, just below the 12 posted for the blocks.
        for (const char* name : kFixed)
            DownloadConfigStep(notify, name, step++);
    } else {
        // Listed files are numbered from 14 on, clear of 12 and 13, although they are fetched
        // before those two steps are posted.
        DownloadListedFiles(notify, "..\\cfg\\sysdnlst.ini", 14);
    }
    PostStep(notify, 12);
    SyncBlocks();
    PostStep(notify, 13);
    if (ConfigureMgr::Instance()->GetInt(kEnableBonds) > 0) DownloadBondsInfo();
    // This runs after the downloads so that it sees the files they may have replaced.
    LoadHolidayIni();
    return 0;
}

// Returns the number of markets written, 0 when the reply brought no table and the local file
// stays as it is, or -1 when the exchange, the first packet's contents or the write failed.
int TNormalClnt::DownloadMarketTable() {
    SetStep("更新mkinfo.cfg");
    INFOREQ r{};
    r.kind = REQ_MKINFO;
    const std::string file = NetCfgFile("mkinfo.cfg");
    std::string stamp = ReadFilePrefixText(file, 8);
    // The eight bytes at the start of the local file go back to the server as its version, split
    // over c and d. With the setting on, or with a short or missing file, both stay zero.
    if (ConfigureMgr::Instance()->GetInt(kDownEach) == 0 && stamp.size() == 8) {
        std::memcpy(&r.c, stamp.data(), 4);
        std::memcpy(&r.d, stamp.data() + 4, 4);
    }
    if (SendRequest(r) < 0) return -1;
    std::string data;
    uint8_t version[8] = {};
    int count = 0;
    for (bool first = true;; first = false) {
        if (!ReadReply()) return -1;
        if (frames_.head.type != 60) break;
        const uint8_t* b = body_;
        int n = bodyLength_;
        // Only the first packet carries the ten leading bytes, eight of version and two of count;
        // the later ones continue the market records directly, and a record may run across two
        // packets.
        if (first) {
            if (n < 10) return -1;
            std::memcpy(version, b, 8);
            count = std::min<int>(Get16(b + 8), kMaxMarkets);
            if (count == 0) return -1;
            b += 10;
            n -= 10;
        }
        // The data never grow past count * kWireMarket, so the subtraction cannot wrap and surplus
        // bytes are dropped.
        size_t room = static_cast<size_t>(count) * kWireMarket - data.size();
        data.append(reinterpret_cast<const char*>(b), std::min<size_t>(room, static_cast<size_t>(n)));
        if (IsLastPacket(frames_.head)) break;
    }
    if (data.empty() || count <= 0) return 0;
    auto image = std::make_unique<MKINFO_FILE>();
    std::memset(image.get(), 0, sizeof(MKINFO_FILE));
    std::memcpy(image->stamp, version, 8);
    // Only complete records count: 4000 bytes received for three markets hold two whole ones (3564
    // bytes), and the table is written with a count of 2.
    int whole = static_cast<int>(data.size() / kWireMarket);
    image->count = static_cast<uint16_t>(std::min(count, whole));
    for (int i = 0; i < image->count; ++i) {
        const uint8_t* w =
            reinterpret_cast<const uint8_t*>(data.data()) + static_cast<size_t>(i) * kWireMarket;
        uint8_t* rec = reinterpret_cast<uint8_t*>(&image->markets[i]);
        // The head is copied as 54 bytes although the classes are written from offset 43 on, so
        // the first class replaces the last 11 of them. The head must therefore be copied before
        // the classes.
        std::memcpy(rec, w, kWireHead);
        int classes = std::min<int>(Get16(rec + 37), kMaxClasses);
        // The order must be ascending. Targets are 53 bytes apart, at 43, 96, 149 and so on, while
        // 54 bytes are copied; the next class then puts its own first byte back in place. The last
        // possible slot copies only sizeof(STKCLASS), so nothing behind the array is touched.
        for (int k = 0; k < classes; ++k) // each 54-byte class record overlaps the next one's first byte
            std::memcpy(rec + 43 + 53 * k, w + kWireHead + kWireClass * k,
                        k + 1 < kMaxClasses ? kWireClass : sizeof(STKCLASS));
        // Both fields are reset in every slot, so no value from the wire record survives in them.
        for (int k = 0; k < kMaxClasses; ++k) {
            image->markets[i].classes[k].currentIndex = 0;
            image->markets[i].classes[k].totalMinutes = 0;
        }
        std::memcpy(image->markets[i].ext, "qz", 3);
    }
    // The full structure is written even for a few markets, the rest being zero;
    // ListedMarketFolder rejects a file shorter than that.
    if (!WriteFileData(file,
                       std::string_view(reinterpret_cast<const char*>(image.get()), sizeof(MKINFO_FILE))))
        return -1;
    return image->count;
}

namespace {

void ApplyMarketStates(const std::vector<MARKETSTATE>& states, bool checkNameTables, bool reconnect) {
    for (const MARKETSTATE& s : states) {
        int index = GetMarketIndex(static_cast<int16_t>(s.marketCode));
        if (index >= GetMarketCount() || !MarketTable.markets[index]) continue;
        TMarketData& md = *MarketTable.markets[index];
        // The status is taken over even when the clock below is left alone, be it for an
        // impossible date or for a day that changed during a reconnect.
        md.status = s.status;
        DATETIME dt{};
        dt.FromYmdHms(s.date, s.time);
        // Night markets count the hours after midnight on to 47.
        const bool valid =
            dt.year > 0 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= 31 && dt.hour < 48;
        // A trading day that moved on while the links were down begins where the push link's time record
        // meets it, as in a program online through the change: the quotes take the new reference, the
        // panes, ticks and trends start the day and the market's fired alarms are armed again. Moved here,
        // the push link would find the day already begun and none of that would happen.
        if (valid && !(reconnect && md.tradeDate.year > 0 && md.tradeDate < md.TradeDateAt(dt))) {
            md.SetMarketTime(&dt);
            md.UpdateTradeDate();
        }
        if (!checkNameTables) continue;
        NTBLHEAD head{};
        std::string data;
        // A missing or short file leaves the head zeroed, which differs from any state with a
        // non-zero version or total and so marks the table stale. The flag is only set here, not
        // cleared.
        if (ReadFileData(md.DataFile("ntblhead"), &data) && data.size() >= sizeof(head))
            std::memcpy(&head, data.data(), sizeof(head));
        if (head.versionA != s.versionA || head.versionB != s.versionB || head.total != s.total)
            md.nameTableStale = 1;
    }
}

} // namespace

// Returns how many states were received, including those of markets that are not loaded, or -1 on
// failure. All states are collected first, so a link that breaks halfway changes no market.
int TNormalClnt::RequestMarketStatus(bool checkNameTables, bool reconnect) {
    SetStep("更新市场状态");
    INFOREQ r{};
    r.kind = REQ_MARKET_STATUS;
    if (SendRequest(r) < 0) return -1;
    std::vector<MARKETSTATE> states;
    for (bool first = true;; first = false) {
        if (!ReadReply()) return -1;
        if (frames_.head.type != 61) break;
        int n = bodyLength_ / static_cast<int>(sizeof(MARKETSTATE));
        if (first && n == 0) return -1;
        for (int i = 0; i < n; ++i) {
            // Each state is copied out because the packet body gives no guarantee of the alignment
            // a MARKETSTATE needs.
            MARKETSTATE s;
            std::memcpy(&s, body_ + i * sizeof(MARKETSTATE), sizeof(s));
            states.push_back(s);
        }
        if (IsLastPacket(frames_.head)) break;
    }
    // The markets' clocks and days belong to the UI thread, which the push link's time records move too: a
    // reconnect (on the login's or the re-login's thread, while the push link may still run) hands what it
    // read over to it, ahead of the message that says the login is done.
    if (reconnect)
        plat::PostToUiThread([states, checkNameTables] { ApplyMarketStates(states, checkNameTables, true); });
    else
        ApplyMarketStates(states, checkNameTables, false);
    return static_cast<int>(states.size());
}

// Rebuilds the market's securities in memory, then writes nametbl, ntblhead and, where the market
// keeps trading codes, nametble. Returns the number of securities, or -1 when a precondition, the
// link or a check fails. An error reply gives 0, which DownloadNameTable of InfoMarketDownloader
// still counts as success.
int TNormalClnt::DownloadNameTable(int marketIndex) {
    if (marketIndex < 0 || marketIndex >= GetMarketCount() || !MarketTable.markets[marketIndex]) return -1;
    TMarketData& md = *MarketTable.markets[marketIndex];
    if (!md.stkInfo || md.DataFolder().empty()) return -1;
    SetStep("同步 " + plat::GbkToUtf8(FieldText(md.info.name, sizeof(md.info.name))) + " 代码表");
    INFOREQ r{};
    r.kind = REQ_NAME_TABLE;
    r.market = static_cast<uint16_t>(marketIndex);
    std::string head = ReadFilePrefixText(md.DataFile("ntblhead"), 6);
    // The six bytes are the stored versionA and versionB, sent in the same fields that the
    // follow-up requests use further down.
    if (ConfigureMgr::Instance()->GetInt(kDownEach) == 0 && head.size() == 6) {
        std::memcpy(&r.e, head.data(), 4);
        std::memcpy(&r.g, head.data() + 4, 2);
    }
    r.i = md.capacity;
    // The contracts the files kept under each code were fetched for, checked against the new table's.
    const std::map<std::string, std::string> before = StoredTradeCodes(md);
    // From here on md.count is both the number of records received and the place for the next one,
    // so it must start at zero.
    md.count = 0;
    NTBLHEAD last{};
    bool gotHeader = false;
    // Each pass sends one request and the inner loop reads its packets. A table too large for one
    // reply is fetched by further requests that start where the last accepted packet ended.
    for (;;) {
        if (SendRequest(r) < 0) return -1;
        bool more = true;
        while (more) {
            if (!ReadReply()) return -1;
            if (frames_.head.type == INFO_TYPE_ERROR) {
                if (bodyLength_ > 3)
                    SetErrorGbk(reinterpret_cast<const char*>(body_ + 3),
                                static_cast<size_t>(bodyLength_ - 3));
                return 0;
            }
            if (frames_.head.type != 51 || bodyLength_ < static_cast<int>(sizeof(NTBLHEAD))) break;
            NTBLHEAD h;
            std::memcpy(&h, body_, sizeof(h));
            // The announced count is held against the bytes that came: 104 bytes after the header
            // carry two 52-byte records, so a count of 3 is refused before anything is copied.
            int inBody = (bodyLength_ - static_cast<int>(sizeof(h))) / kNameRecord;
            if (h.count > inBody) {
                LogNetRefusal("name-table reply counts more records than it carries");
                break;
            }
            // A reply without records ends the download before any file is written, so the stored
            // table and its version stay as they are.
            if (h.count == 0) return md.count;
            std::string why;
            // The reply must fit what is already held. A refusal returns before the files are
            // written, so a mixed table never reaches the disk from here.
            if (!NameTableReplyFits(h.first, h.count, h.total, md.count, &why)) {
                LogNetRefusal(why);
                return -1;
            }
            last = h;
            gotHeader = true;
            // The capacity limits the copy, so md.count cannot pass the end of stkInfo.
            int fit = std::min<int>(h.count, md.capacity - md.count);
            for (int i = 0; i < fit; ++i) {
                STKINFO& s = md.stkInfo[md.count + i];
                // The wire record fills only the first 52 bytes; clearing the entry first keeps
                // values of an earlier security out of the remaining fields.
                std::memset(&s, 0, sizeof(s));
                std::memcpy(&s, body_ + sizeof(h) + static_cast<size_t>(i) * kNameRecord, kNameRecord);
                s.marketIndex = static_cast<uint8_t>(marketIndex);
            }
            md.count = static_cast<uint16_t>(md.count + fit);
            // Reading stops when the capacity cut the packet, the table is complete or the reply
            // has ended.
            more = fit == h.count && md.count < h.total && !IsLastPacket(frames_.head);
        }
        if (!gotHeader || last.first + last.count >= last.total || md.count >= md.capacity) break;
        // The version and total of the last header go along with the next start position: after a
        // packet with first 400 and count 100 of 1200, the next request asks from 500.
        r.e = static_cast<int32_t>(last.versionA);
        r.g = last.versionB;
        r.h = static_cast<uint16_t>(last.first + last.count);
        r.j = last.total;
    }
    // No usable header means no record was stored either, so only the index is brought in line
    // with the empty table.
    if (!gotHeader) {
        md.IndexCodes();
        return md.count;
    }
    // Blanks are cut before IndexCodes runs, so that the index is built from the same trimmed
    // codes that later lookups use.
    for (int i = 0; i < md.count; ++i) {
        STKINFO& s = md.stkInfo[i];
        s.marketIndex = static_cast<uint8_t>(marketIndex);
        s.securityIndex = static_cast<uint16_t>(i);
        CutTrailingBlanks(s.code, sizeof(s.code));
        CutTrailingBlanks(s.name, sizeof(s.name));
    }
    md.IndexCodes();
    MakePath(plat::ResolvePath(md.DataFolder()).c_str());
    WriteFileData(md.DataFile("nametbl"),
                  std::string_view(reinterpret_cast<const char*>(md.stkInfo), md.count * sizeof(STKINFO)));
    last.total = md.count; // the header counts what the table holds
    // The header follows the table: if the program ends between the two writes, the old version
    // remains on disk and the market still compares as stale.
    WriteFileData(md.DataFile("ntblhead"),
                  std::string_view(reinterpret_cast<const char*>(&last), sizeof(last)));
    if (md.tradeCodes) {
        INFOREQ t{};
        t.kind = REQ_TRADE_CODES;
        t.market = static_cast<uint16_t>(marketIndex);
        if (SendRequest(t) < 0) return -1;
        for (;;) {
            if (!ReadReply()) return -1;
            if (frames_.head.type == 34 && bodyLength_ > 6) {
                // After six leading bytes come 42-byte records: 21 bytes of security code, then 21
                // of trading code. A body of 90 bytes holds two.
                int n = (bodyLength_ - 6) / 42;
                for (int i = 0; i < n; ++i) {
                    const char* rec = reinterpret_cast<const char*>(body_ + 6 + i * 42);
                    std::string code = FieldText(rec, 21);
                    // The lookup relies on the IndexCodes call above; codes that the new table
                    // does not hold are skipped.
                    int idx = md.FindCodeIndex(code.c_str());
                    if (idx < 0 || idx >= md.count) continue;
                    std::memcpy(md.tradeCodes[idx].code, rec + 21, 21);
                    md.tradeCodes[idx].code[20] = '\0';
                }
            }
            // Packets of another type are passed over rather than ending the loop, so the reply is
            // read to its last packet.
            if (IsLastPacket(frames_.head)) break;
        }
        WriteFileData(md.DataFile("nametble"), std::string_view(reinterpret_cast<const char*>(md.tradeCodes),
                                                                md.count * sizeof(STKTRADECODE)));
        // The earlier contracts were collected at the top, before the stored trading codes were
        // overwritten, because the comparison needs both sets.
        SetAsideBarsOfEndedContracts(md, before);
    }
    return md.count;
}

// Returns -1 for an unloaded market or a broken link. A reply of another type or under nine bytes
// gives 0, leaving the figures as far as they had been filled.
int TNormalClnt::DownloadFinance(int marketIndex) {
    if (marketIndex < 0 || marketIndex >= GetMarketCount() || !MarketTable.markets[marketIndex]) return -1;
    TMarketData& md = *MarketTable.markets[marketIndex];
    SetStep("同步 " + plat::GbkToUtf8(FieldText(md.info.name, sizeof(md.info.name))) + " 财务数据");
    INFOREQ r{};
    r.kind = REQ_FINANCE;
    r.market = static_cast<uint16_t>(marketIndex);
    r.c = static_cast<int32_t>(md.marketTime.ToPackTime());
    if (SendRequest(r) < 0) return -1;
    for (bool first = true;; first = false) {
        if (!ReadReply()) return -1;
        if (frames_.head.type != 14 || bodyLength_ < 9) return 0;
        // Nine leading bytes come with the first packet only. Each record is a two-byte security
        // index and 32 bytes of figures, so a first body of 77 bytes carries two.
        int off = first ? 9 : 0;
        for (; off + 34 <= bodyLength_; off += 34) {
            uint16_t idx = Get16(body_ + off);
            // The bound is the capacity, which is what the array is indexed by. Skipped records do
            // not stop the reading, so the exchange still runs to its last packet.
            if (!md.finance || idx >= md.capacity) continue;
            std::memcpy(&md.finance[idx], body_ + off + 2, 32);
        }
        if (IsLastPacket(frames_.head)) break;
    }
    return 0;
}

bool TNormalClnt::DownloadConfigStep(plat::WndHandle notify, const char* name, int step) {
    PostStep(notify, step);
    return DownloadConfigFile(name, kCfgFolder);
}

// True means that the login can go on, not that a new file is there: it is also returned for a
// refused name, a full quota, a current local file and a failed write. False reports a broken link
// or a reply that does not hold together.
bool TNormalClnt::DownloadConfigFile(const char* name, const char* folder) {
    // Only the files the program expects from the server, and only into ..\cfg.
    if (!name || !folder || !plat::AsciiEqualNoCase(folder, kCfgFolder) || !IsDownloadableConfigFile(name)) {
        LogNetRefusal(std::string("configuration file refused: ") + (name ? name : ""));
        return true;
    }
    // One login asks for a bounded number of files, whatever the server's list says.
    if (configFilesAsked_ >= kMaxLoginConfigFiles) {
        LogNetRefusal(std::string("configuration file ") + name + " refused: more than " +
                      std::to_string(kMaxLoginConfigFiles) + " files in one login");
        return true;
    }
    // The file is counted before the request is sent, so failed attempts use up the quota too.
    ++configFilesAsked_;
    SetStep(std::string("更新配置文件 ") + name);
    // The data go straight to a temporary file beside the target, which replaces the target only when
    // the file is complete: the old file stays until then and nothing is held in memory.
    const std::string target = std::string(folder) + "\\" + name;
    plat::AtomicFile out;
    bool writeFailed = false;
    INFOREQ r{};
    r.kind = REQ_CFG_FILE;
    std::snprintf(r.fileName, sizeof(r.fileName), "%s", name);
    if (SendRequest(r) < 0) return false;
    // held is the number of bytes accepted so far, and zero marks the first reply, which fixes the
    // total and the date for the whole file.
    uint32_t held = 0, total = 0, date = 0;
    // The rest of a reply that is not taken is read and dropped, so that the next exchange starts in step.
    auto refuse = [&](const std::string& why) {
        LogNetRefusal("configuration file " + std::string(name) + " refused: " + why);
        while (blockingOrder_.Open())
            if (!ReadReply()) break;
        return false;
    };
    for (;;) {
        if (!ReadReply()) return false;
        // The data start at byte 48, after a head with the file size at 32 and the date at 36.
        // Checking the length here also keeps the unsigned subtraction below from wrapping.
        if (frames_.head.type != 206 || bodyLength_ < 48) return refuse("not a file reply");
        uint32_t declared = Get32(body_ + 32);
        if (held == 0) {
            total = declared;
            date = Get32(body_ + 36);
        }
        uint32_t n = static_cast<uint32_t>(bodyLength_ - 48);
        if (held == 0 && (n == 0 || total == 0)) {
            while (blockingOrder_.Open())
                if (!ReadReply()) return false;
            return true; // the local file is current, or the server has none
        }
        if (total > kMaxConfigFileSize)
            return refuse(std::to_string(total) + " bytes, over the limit of " +
                          std::to_string(kMaxConfigFileSize));
        // The file must fit in what the login's configuration files may still take.
        if (held == 0 && configBytes_ + static_cast<int64_t>(total) > kMaxLoginConfigBytes) {
            // The result of refuse is dropped on purpose: a file over the login's budget is only
            // left out, and the login fails only if draining the reply broke the link.
            refuse(std::to_string(total) + " bytes, over what this login may still download (" +
                   std::to_string(std::max<int64_t>(0, kMaxLoginConfigBytes - configBytes_)) + ")");
            return !faulted_;
        }
        if (declared != total) return refuse("its size changed during the download");
        // held is below total here, so the difference cannot wrap, while held + n might. With 60
        // of 100 bytes held, 41 more are refused.
        if (n > total - held) return refuse("reply longer than its size");
        // The temporary file is opened only once data have passed the checks, so a refused or
        // current file leaves nothing behind.
        if (!writeFailed && !out.IsOpen()) {
            MakeFolderOf(target);
            writeFailed = !out.Open(plat::ResolvePath(target));
        }
        // After a failed write the replies are still read and counted, which keeps the connection
        // in step; only the commit is skipped.
        if (!writeFailed) writeFailed = !out.Write(body_ + 48, n);
        held += n;
        configBytes_ += n;
        if (held >= total) break;
        // When a reply ends before the file does, a new request names the position reached, the
        // total and the date. With 40000 of 100000 bytes held, a is 40000 and c is 100000.
        if (!IsLastPacket(frames_.head)) continue;
        if (n == 0) return false; // a reply that brings nothing more would loop for ever
        r = INFOREQ{};
        r.kind = REQ_CFG_FILE;
        std::snprintf(r.fileName, sizeof(r.fileName), "%s", name);
        r.a = static_cast<int32_t>(held);
        r.c = static_cast<int32_t>(total);
        r.e = static_cast<int32_t>(date);
        if (SendRequest(r) < 0) return false;
    }
    while (blockingOrder_.Open())
        if (!ReadReply()) return false;
    // A file that could not be written leaves the old one; the download itself went well.
    if (writeFailed || !out.Commit()) return true;
    // The file takes the server's date instead of the time of the download.
    SetFileMTime(target, DateStampToUnix(date));
    return true;
}

void TNormalClnt::DownloadListedFiles(plat::WndHandle notify, const char* listFile, int firstStep) {
    for (const std::string& key : plat::IniKeyNames("SYSCFG", listFile)) {
        std::string value = plat::IniReadString("SYSCFG", key, "", listFile);
        // The list itself is skipped because it has just been fetched; long names and names that
        // could leave the folder are passed over.
        if (value.size() >= 32 || plat::AsciiEqualNoCase(value, "sysdnlst.ini") || !IsSafeFileName(value)) continue;
        // The key supplies the progress number: key 5 posts step 19, and a key that does not begin
        // with a number posts 14. A failure does not stop the remaining files.
        DownloadConfigStep(notify, value.c_str(), firstStep + std::atoi(key.c_str()));
        std::vector<std::string> parts;
        size_t start = 0;
        // Splitting at underscores turns SH_option.xml into SH and option.xml, while holiday.ini
        // stays in one part and needs no moving.
        for (;;) {
            size_t u = value.find('_', start);
            parts.push_back(value.substr(start, u == std::string::npos ? std::string::npos : u - start));
            if (u == std::string::npos) break;
            start = u + 1;
        }
        if (parts.size() < 2 || !plat::AsciiEqualNoCase(parts.back(), "option.xml")) continue;
        if (!IsSafeFileName(parts[0]) || !IsSafeFileName(parts[1])) continue;
        // The folder name is taken from the market table rather than from the listed name, so its
        // spelling matches the table's.
        const std::string folder = ListedMarketFolder(parts[0]);
        if (folder.empty()) continue;
        const std::string from = NetCfgFile(value);
        std::string data;
        if (!ReadFileData(from, &data)) continue;
        const std::string to = MarketUserPath() + "data\\" + folder + "\\" + parts[1];
        // The downloaded copy is removed only once the market's own file has been written.
        if (WriteFileData(to, data)) RemoveFile(from);
    }
}

// True says that the reply was read to its end, not that the index was stored: a reply of another
// type or a short one leaves the existing BlockType.idx.
bool TNormalClnt::DownloadBlockTypes() {
    INFOREQ r{};
    r.kind = REQ_BLOCK_TYPES;
    if (SendRequest(r) < 0 || !ReadReply()) return false;
    if (frames_.head.type == 113 && bodyLength_ >= 37)
        WriteFileData(NetCfgFile("Block\\BlockType.idx"),
                      std::string_view(reinterpret_cast<const char*>(body_), bodyLength_));
    // Any further packets of an unexpected multi-packet reply are read and dropped.
    while (!IsLastPacket(frames_.head))
        if (!ReadReply()) return false;
    return true;
}

// The index goes to a .tmp name because SyncBlocks still has to compare it with the old one before
// it may take its place.
bool TNormalClnt::DownloadBlockIndex(int type) {
    INFOREQ r{};
    r.kind = REQ_BLOCK_INDEX;
    r.a = type;
    if (SendRequest(r) < 0 || !ReadReply()) return false;
    if (frames_.head.type == 114 && bodyLength_ >= 9) {
        char name[64];
        std::snprintf(name, sizeof(name), "Block\\Block%d.idx.tmp", type);
        WriteFileData(NetCfgFile(name), std::string_view(reinterpret_cast<const char*>(body_), bodyLength_));
    }
    while (!IsLastPacket(frames_.head))
        if (!ReadReply()) return false;
    return true;
}

// Collects block entries and requests them ten at a time. It returns the new number of waiting
// entries while the batch is filling, 0 once the batch was sent and its files written, and -1 on
// failure; the caller passes the result back in as batchCount. With flush, no entry is added and
// what waits is sent. The batch needs room for ten entries.
int TNormalClnt::DownloadBlockMembers(int type, uint32_t id, uint8_t* batch, int batchCount, bool last,
                                      bool flush) {
    if (!flush) {
        uint8_t* e = batch + batchCount * kMemberEntry;
        e[0] = static_cast<uint8_t>(type);
        std::memcpy(e + 1, &id, 4);
        e[5] = e[6] = 0;
        ++batchCount;
    }
    if (batchCount == 0 || (batchCount < 10 && !last && !flush)) return batchCount;
    // The buffer is the caller's and is lent only for the time of SendRequest; the pointer is
    // cleared straight after, before the error check, so that no later request finds it.
    memberBatch_ = batch;
    memberBatchBytes_ = batchCount * kMemberEntry;
    INFOREQ r{};
    r.kind = REQ_BLOCK_MEMBERS;
    r.i = static_cast<uint16_t>(memberBatchBytes_);
    int sent = SendRequest(r);
    memberBatch_ = nullptr;
    memberBatchBytes_ = 0;
    if (sent < 0) return -1;
    // Member files may cross packet borders, so the bodies are joined before they are split into
    // files.
    std::string data;
    for (;;) {
        if (!ReadReply()) return -1;
        if (frames_.head.type != 111 || bodyLength_ < 7) return -1;
        data.append(reinterpret_cast<const char*>(body_), bodyLength_);
        if (IsLastPacket(frames_.head)) break;
    }
    size_t off = 0;
    while (off + 7 <= data.size()) {
        const uint8_t* f = reinterpret_cast<const uint8_t*>(data.data()) + off;
        // A file is seven leading bytes, with its count at offset 5, and 23 bytes for each member:
        // three members make 7 + 69 = 76.
        size_t len = 7 + 23u * Get16(f + 5);
        if (off + len > data.size()) break; // a truncated last file is not written
        char name[48];
        // The name is built from the number alone, so the reply cannot lead the write out of the
        // Block folder.
        std::snprintf(name, sizeof(name), "Block\\%u.dat", Get32(f + 1));
        WriteFileData(NetCfgFile(name), std::string_view(reinterpret_cast<const char*>(f), len));
        off += len;
    }
    return 0;
}

// Compares, for each block type, the new index with the stored one and fetches only blocks that
// changed. The new index is stored after all its members arrived, so a sync that breaks off keeps
// the old index and finds the same blocks outdated next time.
bool TNormalClnt::SyncBlocks() {
    SetStep("更新板块设置");
    MakePath(plat::ResolvePath(NetCfgFile("Block")).c_str());
    if (!DownloadBlockTypes()) return false;
    std::string types;
    if (!ReadFileData(NetCfgFile("Block\\BlockType.idx"), &types) || types.size() < 4) return false;
    // Records of 37 bytes follow four leading bytes; the first byte of each is the block type.
    for (size_t off = 4; off + 37 <= types.size(); off += 37) {
        int type = static_cast<uint8_t>(types[off]);
        if (!DownloadBlockIndex(type)) return false;
        char idx[64], tmpName[64];
        std::snprintf(idx, sizeof(idx), "Block\\Block%d.idx", type);
        std::snprintf(tmpName, sizeof(tmpName), "Block\\Block%d.idx.tmp", type);
        std::string oldIndex, newIndex;
        ReadFileData(NetCfgFile(idx), &oldIndex);
        // One entry needs 9 + 25 = 34 bytes, so anything shorter has nothing to compare and every
        // block counts as new.
        if (oldIndex.size() <= 33) oldIndex.clear();
        if (!ReadFileData(NetCfgFile(tmpName), &newIndex)) return false;
        std::vector<uint32_t> wanted;
        // An entry holds the block id at its start and the version in its last four bytes, at
        // offset 21 of 25.
        for (size_t e = 9; e + 25 <= newIndex.size(); e += 25) {
            uint32_t id = Get32(reinterpret_cast<const uint8_t*>(newIndex.data()) + e);
            uint32_t ver = Get32(reinterpret_cast<const uint8_t*>(newIndex.data()) + e + 21);
            bool current = false;
            for (size_t o = 9; o + 25 <= oldIndex.size(); o += 25)
                if (Get32(reinterpret_cast<const uint8_t*>(oldIndex.data()) + o) == id)
                    current = Get32(reinterpret_cast<const uint8_t*>(oldIndex.data()) + o + 21) == ver;
            char dat[48];
            std::snprintf(dat, sizeof(dat), "Block\\%u.dat", id);
            // An equal version is not enough: a member file too short for its seven leading bytes
            // is fetched again.
            if (FileSizeOf(NetCfgFile(dat)) < 7) current = false;
            if (!current) wanted.push_back(id);
        }
        uint8_t batch[10 * kMemberEntry];
        int n = 0;
        for (size_t i = 0; i < wanted.size(); ++i) {
            // Passing last for the final id sends a batch that is not full: 23 wanted blocks go
            // out as 10, 10 and 3.
            n = DownloadBlockMembers(type, wanted[i], batch, n, i + 1 == wanted.size(), false);
            if (n < 0) return false;
        }
        // Sends entries still waiting; with none left it returns at once without a request.
        if (DownloadBlockMembers(type, 0, batch, n, false, true) < 0) return false;
        if (WriteFileData(NetCfgFile(idx), newIndex)) RemoveFile(NetCfgFile(tmpName));
    }
    return true;
}

namespace {
// Reads bond replies of one type into a record file until the last packet.
bool ReadBondReplies(TNormalClnt& c, uint8_t type, int headSize, int recordSize, const std::string& path,
                     bool empty, const std::function<bool()>& readReply) {
    // Only the first packet with records may start from an empty file. Were that repeated for
    // later packets, each would wipe out the records of the one before.
    bool first = true;
    for (;;) {
        if (!readReply()) return false;
        const PKGHEAD& h = c.CurrentHead();
        if (h.type != type) return true;
        if (c.CurrentBodyLength() > headSize) {
            int n = (c.CurrentBodyLength() - headSize) / recordSize;
            MergeRecordFile(path, c.CurrentBody() + headSize, n, recordSize, empty && first);
            first = false;
        }
        if (IsLastPacket(h)) return true;
    }
}
} // namespace

bool TNormalClnt::DownloadBondsInfo() {
    if (ConfigureMgr::Instance()->GetInt(kEnableBonds) == 0) return true;
    SetStep("更新债券信息");
    const std::string path = NetCfgFile("BondsInfo.dat");
    // The old list is emptied before the request, so bonds no longer listed do not linger; if the
    // exchange then fails, the file stays empty.
    WriteFileData(path, std::string_view());
    INFOREQ r{};
    r.kind = REQ_BONDS_INFO;
    if (SendRequest(r) < 0) return false;
    // Replies have 28 leading bytes and 117-byte records: a body of 262 bytes holds two.
    return ReadBondReplies(*this, 121, 28, 117, path, true, [this] { return ReadReply(); });
}

bool TNormalClnt::DownloadBondValue(int marketCode) {
    if (ConfigureMgr::Instance()->GetInt(kEnableBonds) == 0) return true;
    SetStep("更新债券数据");
    INFOREQ r{};
    r.kind = REQ_BOND_VALUE;
    r.b = 1;
    r.market = static_cast<uint16_t>(marketCode);
    if (SendRequest(r) < 0) return false;
    // These records are merged into the existing file, because each call asks for one market and
    // must keep the values of the others.
    return ReadBondReplies(*this, 123, 24, 59, NetCfgFile("BondValue.dat"), false,
                           [this] { return ReadReply(); });
}

// Returns -1 when the exchange failed, 0 when there is nothing to do or the user did not agree, 1
// when the updater was started and 2 when it is missing or did not start.
int TNormalClnt::CheckVersion() {
    SetStep("检查版本信息");
    INFOREQ r{};
    r.kind = REQ_VERSION_CHECK;
    if (SendRequest(r) < 0 || !ReadReply()) return -1;
    if (frames_.head.type != 70 || bodyLength_ < 4) return 0;
    newestVersion_ = Get32(body_);
    std::string text = ReadFilePrefixText(".\\version.txt", 11);
    // strtoul stops at the first character that is no digit. A missing version file reads as 0, so
    // any non-zero server version then counts as newer.
    uint32_t local = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    if (local >= newestVersion_) return 0;
    // The updater of the program folder runs only when the user agreed; nothing the server sent names it.
    if (!Consent() || !Consent()(newestVersion_, local)) return 0;
    std::string updater = plat::ResolvePath(".\\VARar.exe");
    if (!plat::FileExists(updater)) return 2;
    return plat::StartProcess(updater, {"-Silently", "-runbyxemo"}) ? 1 : 2;
}

// ---- The loader's downloader.

InfoMarketDownloader::InfoMarketDownloader(TNormalClnt* client) : client_(client) {}

// The name tables are checked here, which marks stale ones, and without the reconnect flag the
// states are applied on the calling thread before this returns.
void InfoMarketDownloader::RequestMarketStatus() {
    if (client_) client_->RequestMarketStatus(true, false);
}

// Any result from zero up is success, so a market for which the server sent no records does not
// count as failed.
bool InfoMarketDownloader::DownloadNameTable(TMarketData& market) {
    return client_ && client_->DownloadNameTable(market.marketIndex) >= 0;
}

bool InfoMarketDownloader::DownloadFinance(TMarketData& market) {
    return client_ && client_->DownloadFinance(market.marketIndex) >= 0;
}

void InfoMarketDownloader::DownloadBondValue(int marketCode) {
    if (client_) client_->DownloadBondValue(marketCode);
}

void InfoMarketDownloader::OnDownloadFailed() {
    failed_ = true;
}
