// Market loading from mkinfo.cfg, name tables and snapshots, online or offline.
#include "marketdata/DataIO.h"

#include "foundation/BaseLib.h"
#include "foundation/SettingDefaults.h"
#include "marketdata/BondData.h"
#include "marketdata/MarketSettings.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

// Builds the market table from mkinfo.cfg and then fills each market's securities, from files on
// disk or through the info client. InfoDownloader decides the path: when it is null the name
// tables and the last snapshots are read locally, otherwise stale or absent tables are downloaded
// first. LoadMarkets fixes the order: version check, market records, market objects, status
// request, tables, and last the version stamp. Problems that can be tolerated go to a shared
// warning list, while the others end the load with false.
MarketDownloader* InfoDownloader = nullptr;

namespace {

constexpr const char* kMkInfoFile = "..\\cfg\\mkinfo.cfg";
constexpr const char* kDataRoot = "..\\data";
// Lies inside the data folder, so setting that folder aside takes the stamp along with it.
constexpr const char* kVersionFile = "..\\data\\ver.id";

std::vector<std::string>& WarningList() {
    static std::vector<std::string> list;
    return list;
}

// The arguments are long, so each number in the format must be %ld; a result over 255 bytes is cut
// off.
std::string Format(const char* fmt, long a, long b = 0, long c = 0) {
    char buf[256];
    std::snprintf(buf, sizeof(buf), fmt, a, b, c);
    return buf;
}

bool ReadFile(const std::string& path, std::string* data) {
    if (path.empty()) return false;
    return plat::ReadWholeFile(plat::ResolvePath(path), data);
}

void Post(plat::WndHandle wnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (wnd) plat::PostMessage(wnd, msg, w, l);
}

// A record read from the file is made safe to index: counts within their arrays, texts ended.
void SanitizeMarket(MKINFO& m, int index) {
    // The class count is used as a loop bound over a fixed array, so it is cut before anything
    // walks the classes.
    if (m.classCount > kMaxClasses) {
        AddLoadWarning(
            Format("mkinfo.cfg：市场 %ld 列有 %ld 个交易时段类别，只保留前 32 个", index, m.classCount));
        m.classCount = kMaxClasses;
    }
    for (STKCLASS& k : m.classes) {
        if (k.segmentCount > kMaxSegments) k.segmentCount = kMaxSegments;
        k.name[sizeof(k.name) - 1] = '\0';
    }
    m.name[sizeof(m.name) - 1] = '\0';
}

// Turns HHMM values into minutes of the day: 930 becomes 9 * 60 + 30 = 570. It must run once per
// record read, since a second pass would convert minutes again, and after SanitizeMarket, whose
// limits bound both loops.
void ConvertMinutes(MKINFO& m) {
    m.openMinute = static_cast<uint16_t>(MinutesOfHhmm(m.openMinute));
    m.closeMinute = static_cast<uint16_t>(MinutesOfHhmm(m.closeMinute));
    for (int c = 0; c < m.classCount; ++c) {
        STKCLASS& k = m.classes[c];
        for (int s = 0; s < k.segmentCount; ++s) {
            k.segmentStart[s] = static_cast<uint16_t>(MinutesOfHhmm(k.segmentStart[s]));
            k.segmentEnd[s] = static_cast<uint16_t>(MinutesOfHhmm(k.segmentEnd[s]));
        }
    }
}

// Index of the market record with that code, before the markets are built; 255 when none.
int GetMarketIndexOfInfo(int code) {
    // The first record with the code wins. 255 cannot be a real index, because at most 128 markets
    // are loaded.
    for (int i = 0; i < MarketTable.count; ++i)
        if (MarketTable.info[i].marketCode == code) return i;
    return 255;
}

// Ends the text before measuring it, so a field filled to its last byte cannot run on into the
// next one. The size must be at least 1.
void CutTrailingBlanks(char* text, size_t size) {
    text[size - 1] = '\0';
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
}

} // namespace

void AddLoadWarning(const std::string& text) {
    WarningList().push_back(text);
}

const std::vector<std::string>& TDataIO::Warnings() {
    return WarningList();
}

// Starts from an empty table and reports the outcome through loadState, as a constructor returns
// nothing: error becomes -1 when LoadMarkets fails.
TDataIO::TDataIO(plat::WndHandle notify) {
    MarketTable.loadState.loading = 1;
    MarketTable.loadState.error = 0;
    DeleteAllMarkets();
    MarketTable.count = 0;
    std::memset(MarketTable.info, 0, sizeof(MarketTable.info));
    ClearFuturesMarketList();
    if (!LoadMarkets(true, notify)) MarketTable.loadState.error = -1;
}

TDataIO::~TDataIO() {
    DeleteAllMarkets();
}

// Fails only when the file cannot be read. A file of the wrong length still yields its complete
// records, with a warning.
bool TDataIO::ReadMarketInfo() {
    std::string data;
    if (!ReadFile(kMkInfoFile, &data)) {
        AddLoadWarning("无法读取 mkinfo.cfg，未载入任何市场");
        return false;
    }
    constexpr size_t kSize = sizeof(MKINFO_FILE);
    if (data.size() != kSize)
        AddLoadWarning(
            Format("mkinfo.cfg 长 %ld 字节（应为 %ld 字节），只使用其中完整的市场记录",
                   static_cast<long>(data.size()), static_cast<long>(kSize)));
    // The records follow a 10-byte header. Integer division drops a cut-off tail, so a header with
    // two and a half records gives 2.
    size_t records =
        data.size() < 10 ? 0 : std::min<size_t>((data.size() - 10) / sizeof(MKINFO), kMaxMarkets);
    int count = data.size() < 10 ? 0 : static_cast<uint8_t>(data[8]);
    if (count > kMaxMarkets) {
        AddLoadWarning(Format("mkinfo.cfg 列有 %ld 个市场，最多载入 128 个", count));
        count = kMaxMarkets;
    }
    if (static_cast<size_t>(count) > records) {
        AddLoadWarning(Format("mkinfo.cfg 列有 %ld 个市场，但只有 %ld 条完整记录", count,
                              static_cast<long>(records)));
        // The smaller of the listed and the complete records counts, so no market is built from
        // bytes the file lacks.
        count = static_cast<int>(records);
    }
    // Entries past the last record read as zero instead of keeping values from an earlier load.
    std::memset(MarketTable.info, 0, sizeof(MarketTable.info));
    if (records > 0) std::memcpy(MarketTable.info, data.data() + 10, records * sizeof(MKINFO));
    MarketTable.count = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        SanitizeMarket(MarketTable.info[i], i);
        ConvertMinutes(MarketTable.info[i]);
    }
    return true;
}

bool TDataIO::LoadMarkets(bool deleteExisting, plat::WndHandle notify) {
    WarningList().clear();
    // Comes before any table is read, so files of an older data version are moved away and not
    // loaded.
    if (IsDataVersionOld(kVersionFile, DATA_VERSION)) SetDataFolderAside(kDataRoot);
    if (deleteExisting) DeleteAllMarkets();
    ReferMgr().Load();
    WorkdayMgr().Load();
    if (!ReadMarketInfo()) return false;
    ClearFuturesMarketList();
    // Needs the market records just read, as it turns market codes into indexes through them.
    LoadContractMapPriority();
    // The market clocks start from the program's clock; a loader run before it was set uses the system's.
    if (CurrentDateTime == 0) SetCurrentTimeFromSystem();
    for (int i = 0; i < MarketTable.count; ++i) {
        std::unique_ptr<TMarketData> md;
        try {
            md = std::make_unique<TMarketData>(i, &MarketTable.info[i]);
        } catch (const std::exception&) {
            AddLoadWarning(Format("市场 %ld 无法建立", i));
            Post(notify, WM_LOGIN_FAILED, 0, 0);
            return false;
        }
        if (md->error) AddLoadWarning(Format("市场 %ld：无法分配数据表", i));
        // A market whose tables could not be allocated is still installed, which keeps the indexes
        // in line with MarketTable.info; loading then skips its null tables.
        MarketTable.markets[i] = std::move(md);
        MarketTable.markets[i]->InitMarketTime();
        MarketTable.markets[i]->UpdateTradeDate();
    }
    // Placed between the two loops: the markets must exist to receive their state, and the stale
    // flag must be known before LoadTables chooses between file and download.
    if (InfoDownloader) InfoDownloader->RequestMarketStatus();
    for (int i = 0; i < MarketTable.count; ++i) {
        TMarketData& md = *MarketTable.markets[i];
        bool downloadWhenStale = true;
        // For these two markets a stale table is fetched only when the kDownEach setting is 1;
        // other markets fetch it whenever it is stale.
        if (md.marketCode == MARKET_SH || md.marketCode == MARKET_SZ)
            downloadWhenStale = ConfigureMgr::Instance()->GetInt(kDownEach) == 1;
        if (downloadWhenStale) Post(notify, WM_MARKET_LOADED, MarketTable.count, i);
        if (!md.LoadTables(true, downloadWhenStale)) {
            // Eight two-byte characters and the ending zero make 17 bytes. The text is on the heap
            // because a posted message is handled after this function has returned; it is freed
            // here only when there is no window to post to.
            char* text = new char[17];
            std::memcpy(text, "\xcf\xc2\xd4\xd8\xca\xd0\xb3\xa1\xd0\xc5\xcf\xa2\xca\xa7\xb0\xdc",
                        17); // 下载市场信息失败
            if (notify)
                Post(notify, WM_LOGIN_FAILED, reinterpret_cast<plat::WParam>(text), 0);
            else
                delete[] text;
            return false;
        }
    }
    LoadBondReferenceData();
    // Stamped only after every market has loaded, so a load that failed midway does not mark an
    // old folder as current.
    WriteDataVersion(kVersionFile, DATA_VERSION);
    MarketTable.loadState.loading = 0;
    return true;
}

// Brings in the name table first, since its record count limits how much of the snapshots is used.
// Online it ends after the optional bond request; the quote and finance snapshots are read only
// offline.
bool TMarketData::LoadTables(bool nameTable, bool downloadWhenStale) {
    if (nameTable) {
        bool haveFile =
            !DataFile("nametbl").empty() && plat::FileExists(plat::ResolvePath(DataFile("nametbl")));
        // The local file is used when offline, or when it exists and is either fresh or not to be
        // replaced. With a client and no file the table is downloaded whatever downloadWhenStale
        // says.
        if (!InfoDownloader || (haveFile && (!downloadWhenStale || !nameTableStale))) {
            LoadNameTable();
        } else if (!DownloadTables()) {
            return false;
        } else {
            LoadNameTable();
        }
    }
    nameTableStale = 0;
    if (InfoDownloader) {
        if (ConfigureMgr::Instance()->GetInt(kEnableBonds) > 0 && NeedsBondInfo())
            InfoDownloader->DownloadBondValue(marketCode);
        return true;
    }
    ReadSnapshot(quotes, sizeof(STKQUOTE), "real");
    for (int i = 0; quotes && i < count; ++i) // a file of before knows no raise of this run
        quotes[i].time &= ~kQuoteTimeRaised;
    if (finance) ReadSnapshot(finance, sizeof(STKFINANCE), "Finance");
    return true;
}

// A missing file leaves the target untouched without a warning. Records are matched to securities
// by position alone, so at most count of them are copied.
void TMarketData::ReadSnapshot(void* target, size_t recordSize, const char* stem) {
    std::string data;
    if (!target || !ReadFile(DataFile(stem), &data)) return;
    // A length that is not a whole number of records rejects the entire snapshot, unlike the name
    // table, which keeps its complete records.
    if (data.size() % recordSize != 0) {
        AddLoadWarning(ShortName() + "：" + stem + " 快照长度不是整数条记录，已忽略");
        return;
    }
    size_t n = std::min<size_t>(data.size() / recordSize, count);
    std::memcpy(target, data.data(), n * recordSize);
}

void TMarketData::LoadNameTable() {
    std::string data;
    if (!stkInfo || !ReadFile(DataFile("nametbl"), &data)) return;
    const std::string name = ShortName();
    size_t records = data.size() / sizeof(STKINFO);
    if (data.size() % sizeof(STKINFO) != 0)
        AddLoadWarning(name + "：代码表以不完整的记录结束，已载入其中 " + std::to_string(records) + " 条完整记录");
    // Securities beyond the allocated capacity are dropped.
    size_t n = std::min<size_t>(records, capacity);
    // The file's records are what there is to browse offline; a header that disagrees only asks for a
    // fresh table at the next login.
    std::string head;
    if (ReadFile(DataFile("ntblhead"), &head) && head.size() == sizeof(NTBLHEAD)) {
        NTBLHEAD h;
        std::memcpy(&h, head.data(), sizeof(h));
        if (h.total != records) {
            AddLoadWarning(name + "：代码表有 " + std::to_string(records) + " 条记录，但表头记为 " +
                           std::to_string(h.total) + " 条，已载入其中 " + std::to_string(n) + " 条");
            nameTableStale = 1;
        }
    }
    count = static_cast<uint16_t>(n);
    std::memcpy(stkInfo, data.data(), n * sizeof(STKINFO));
    int badClasses = 0;
    for (size_t i = 0; i < n; ++i) {
        STKINFO& s = stkInfo[i];
        // The position in the table replaces whatever indexes the file holds, because an STKPTR
        // built from these two fields must lead back to this record.
        s.marketIndex = marketIndex;
        s.securityIndex = static_cast<uint16_t>(i);
        CutTrailingBlanks(s.code, sizeof(s.code));
        CutTrailingBlanks(s.name, sizeof(s.name));
        // A class index past the end moves to the last class: with 3 classes, 7 becomes 2. With no
        // classes at all the index is left alone.
        if (info.classCount > 0 && s.classIndex >= info.classCount) {
            s.classIndex = static_cast<uint8_t>(info.classCount - 1);
            ++badClasses;
        }
    }
    // Runs once the codes are trimmed, so that the index is built from their final form.
    IndexCodes();
    if (badClasses)
        AddLoadWarning(name + "：" + std::to_string(badClasses) + " 个证券所属的交易时段类别不存在");
    if (!tradeCodes) return;
    std::string codes;
    if (!ReadFile(DataFile("nametble"), &codes)) return;
    if (codes.size() != n * sizeof(STKTRADECODE))
        AddLoadWarning(name + "：交易代码表与代码表不符，缺少的交易代码留空");
    // Copies whole records only, and no more than there are securities, so a longer file cannot
    // overrun the array.
    std::memcpy(tradeCodes, codes.data(),
                std::min(codes.size() / sizeof(STKTRADECODE), n) * sizeof(STKTRADECODE));
    for (size_t i = 0; i < n; ++i)
        tradeCodes[i].code[sizeof(tradeCodes[i].code) - 1] = '\0';
}

// Gets the name table and, for markets that have it, the finance data. Only a failed name table
// drops the client; a failed finance download returns false but keeps it.
bool TMarketData::DownloadTables() {
    if (!InfoDownloader) return false;
    if (!InfoDownloader->DownloadNameTable(*this)) {
        MarketDownloader* client = InfoDownloader;
        // Cleared before the callback, so code run from there already finds the loader offline and
        // cannot use the client through this pointer.
        InfoDownloader = nullptr;
        client->OnDownloadFailed();
        return false;
    }
    if (HasFinance()) return InfoDownloader->DownloadFinance(*this);
    return true;
}

// A file that is missing or shorter than four bytes counts as old. A stored version above the
// asked one does not, so newer data stays in place.
bool IsDataVersionOld(const char* path, uint32_t version) {
    std::string data;
    if (!ReadFile(path, &data) || data.size() < 4) return true;
    uint32_t stored = 0;
    std::memcpy(&stored, data.data(), 4);
    return stored < version;
}

bool WriteDataVersion(const char* path, uint32_t version) {
    std::string native = plat::ResolvePath(path);
    // Each load ends here: a file that already holds the version is left as it is.
    std::string held;
    if (plat::ReadWholeFile(native, &held) && held.size() == 4 && std::memcmp(held.data(), &version, 4) == 0)
        return true;
    size_t slash = native.rfind('/');
    // The folder may be gone at this point, for instance after SetDataFolderAside renamed it.
    if (slash != std::string::npos) MakePath(native.substr(0, slash).c_str());
    return plat::WriteFileAtomic(native, std::string_view(reinterpret_cast<const char*>(&version), 4));
}

// Renames the folder to the first free name with a number from 0 to 254: if data_0 exists, data_1
// is taken. Returns false when there is no folder, no free name, or the rename fails.
bool SetDataFolderAside(const char* path) {
    std::string from = plat::ResolvePath(path);
    if (!plat::DirectoryExists(from)) return false;
    for (unsigned n = 0; n <= 254; ++n) {
        char name[1100];
        std::snprintf(name, sizeof(name), "%s_%u", path, n);
        std::string to = plat::ResolvePath(name);
        if (plat::PathExists(to)) continue;
        return std::rename(from.c_str(), to.c_str()) == 0;
    }
    return false;
}

// Adds the futures markets in the order of the list, so "12,7" adds the market with code 12 before
// the one with code 7. Codes without a market record are skipped, and an empty setting adds
// nothing.
void LoadContractMapPriority() {
    std::string list = plat::IniReadString("Option", "ContractMapPriority", "", "..\\cfg\\Trading.ini");
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        std::string token =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long code = std::atol(token.c_str());
        int index = code >= 0 ? GetMarketIndexOfInfo(static_cast<int>(code)) : 255;
        if (index != 255) AddFuturesMarket(index);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}
