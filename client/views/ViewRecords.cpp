// View attribute records: construction, the page-file form, name resolution and the default attributes.
#include "views/ViewRecords.h"

#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "marketdata/StockLookup.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/PaneInterface.h"

#include <map>
#include <memory>

namespace {

ConfigureMgr& Cfg() {
    return *ConfigureMgr::Instance();
}

void CopyName(char* dst, size_t size, const std::string& name) {
    std::memset(dst, 0, size);
    // A 16-byte field takes up to 15 bytes. A cut name would fail the lookup by name later or
    // could match a different block.
    if (name.size() >= size) return; // a name that does not fit whole is not stored cut
    std::memcpy(dst, name.data(), name.size());
}

std::string FieldText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n])
        ++n;
    return std::string(field, n);
}

// tab block ids to names; slot i for id i, empty when the block is gone
void WriteTabNames(char names[64][16], const uint16_t* ids, uint32_t count) {
    std::memset(names, 0, 64 * 16);
    // The lookup may not be installed. All names then stay empty, which a later read treats as
    // blocks that are gone.
    auto& find = GetViewServices().findBlock;
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        std::string name;
        if (find && find(ids[i], &name)) CopyName(names[i], 16, name);
    }
}

// tab block names back to ids, tabs whose block is gone left out; the current block, when it was a tab's,
// becomes that tab's block again
void ReadTabNames(const char names[64][16], uint16_t* ids, uint32_t* count, int32_t* current) {
    // The count may come from a file, so it is capped at the 64 slots of the arrays.
    uint32_t n = *count > 64 ? 64 : *count;
    uint16_t found[64] = {};
    uint32_t k = 0;
    bool currentFound = false;
    auto& byName = GetViewServices().findBlockByName;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t id = 0;
        std::string name = FieldText(names[i], 16);
        if (name.empty() || !byName || !byName(name, &id)) continue;
        // Compares with the stored id, so ids must not be overwritten inside the loop. The flag
        // keeps a new id from matching again: with stored ids 5 and 7, current 5 and new ids 7 and
        // 9, the current block becomes 7, and without the flag the second tab would turn it into
        // 9.
        if (!currentFound && ids[i] == *current) {
            currentFound = true;
            *current = id;
        }
        found[k++] = static_cast<uint16_t>(id);
    }
    // When no name resolves, one tab with id 0 remains instead of an empty tab row.
    if (k == 0) {
        *count = 1;
        ids[0] = 0;
        return;
    }
    // The ids found are packed to the front. Slots beyond the new count keep old values and must
    // not be read.
    std::memcpy(ids, found, k * sizeof(uint16_t));
    *count = k;
}

struct StkListEntry {
    std::vector<STKPTR> items;
    // A new list has no holder yet: StkListCreate leaves this at 0, and whoever keeps the handle
    // calls StkListAddRef.
    int refs = 0;
};
// Entries stay in place while other lists come and go, so a pointer from StkListItems holds until
// its own list is erased.
std::map<uint32_t, std::unique_ptr<StkListEntry>>& Lists() {
    static std::map<uint32_t, std::unique_ptr<StkListEntry>> lists;
    return lists;
}
// Starts at 1, so the 0 stored by SetSource(0, 0) is not the handle of the first list.
uint32_t nextListHandle = 1;

// Walks a list of block names split at spaces; a span that names no block grows by the next word.
template <typename Take> void WalkBlockNames(const std::string& text, Take take) {
    auto& byName = GetViewServices().findBlockByName;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The end of the text counts as a separator too, so the last name is also tested.
        if (i < text.size() && text[i] != ' ') continue;
        size_t len = i - start;
        // Names longer than 15 bytes do not fit a 16-byte name field, and spans under 3 bytes are
        // dropped, as are the empty ones between double spaces. The next span then starts after
        // this space.
        if (len < 3 || len > 15) {
            start = i + 1;
            continue;
        }
        int32_t id = 0;
        // On failure start stays put, so the span grows. In "Hong Kong Tech", if "Hong" is no
        // block but "Hong Kong" is, the first space finds nothing, the second finds the block, and
        // the search goes on at "Tech".
        if (byName && byName(text.substr(start, len), &id)) {
            start = i + 1;
            if (!take(id)) return;
        }
    }
}

// Cuts to 15 bytes before trimming, so the result fits a 16-byte indicator field together with its
// NUL.
std::string CutTrim(const std::string& s) {
    char buf[16] = {};
    std::memcpy(buf, s.data(), s.size() < 15 ? s.size() : 15);
    return Trim(buf);
}

// Empty items are kept: "A,,B" gives three items and an empty string gives one. The caller has to
// skip them.
std::vector<std::string> SplitCommas(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != ',') continue;
        out.push_back(s.substr(start, i - start));
        start = i + 1;
    }
    return out;
}

// Without the service the answer is -1, which equals neither of the placements SetDefaultViewAttr
// accepts. The main graph then falls back to "K" and no sub graph is taken.
int Placement(const std::string& name) {
    auto& f = GetViewServices().indexPlacement;
    return f ? f(name) : -1;
}

} // namespace

// The services are plain slots that may be empty, so the functions here test each one before
// calling it.
ViewServices& GetViewServices() {
    static ViewServices services;
    return services;
}

// ---- VIEW_ATTR_15

VIEW_ATTR_15::VIEW_ATTR_15() {
    // Runs first so that the flags and the address loaded next stand, whatever it resets.
    Clear();
    LoadPropertyFlags();
    ConfigureMgr::CopyToBuffer(webUrl, sizeof(webUrl), Cfg().GetString(CFG_DEFUI, "News", "WebURL1", ""));
}

void VIEW_ATTR_15::LoadPropertyFlags() {
    propertyFlags = static_cast<uint32_t>(Cfg().GetInt(kViewProperty));
}

void VIEW_ATTR_15::SavePropertyFlags() const {
    Cfg().SetInt(CFG_DEFUI, "UI", "Property", static_cast<int>(propertyFlags));
}

int32_t VIEW_ATTR_15::GetSourceIndex() const {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(this) + kSourceIndexOffset, 4);
    return v;
}

uint32_t VIEW_ATTR_15::GetSourceList() const {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(this) + kSourceListOffset, 4);
    return v;
}

// Both values are copied as bytes to fixed offsets in the record. Assign and ConvertFileAttr15
// zero them for every view but the quote list, whose bytes there are kept.
void VIEW_ATTR_15::SetSource(uint32_t list, int32_t index) {
    std::memcpy(reinterpret_cast<uint8_t*>(this) + kSourceIndexOffset, &index, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(this) + kSourceListOffset, &list, 4);
}

// ---- security texts

std::string StockText(const STKPTR& s) {
    const STKINFO* info = s.GetInfo();
    // Empty when the security is unknown or its market has no slot in the table. Callers store
    // that as an empty text, which does not resolve when read.
    if (!info || s.market >= MarketTable.count || !MarketTable.markets[s.market]) return {};
    std::string text =
        MarketTable.markets[s.market]->ShortName() + " " + FieldText(info->code, sizeof(info->code));
    return text;
}

// Writes to s only on full success. ConvertFileAttr15 depends on this to keep the stored security
// when the text cannot be resolved.
bool ResolveStockText(const char* text, size_t size, STKPTR* s) {
    std::string t = FieldText(text, size);
    // Splits at the first space, the one StockText puts after the market name. The code may hold
    // further spaces, the market name may not.
    size_t sp = t.find(' ');
    if (sp == std::string::npos) return false;
    TMarketData* md = FindMarketDataByName(t.substr(0, sp).c_str());
    if (!md) return false;
    const STKINFO* info = md->FindStock(t.substr(sp + 1).c_str());
    if (!info) return false;
    *s = STKPTR(info);
    return true;
}

// ---- page-file form

void VIEW_ATTR_FILE_VERSION_15::Assign(const VIEW_ATTR_15& a) {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    std::memcpy(attr, &a, sizeof(attr));
    // the list hand-over of chart and F10 views has no meaning in a file
    if (a.viewType != VIEW_TYPE_REPORT) std::memset(attr + kSourceIndexOffset, 0, 8);
    if (a.viewType == VIEW_TYPE_REPORT) WriteTabNames(tabBlockNames, a.tabBlockIds, a.tabCount);
    std::memset(stockText, 0, sizeof(stockText));
    std::string text = StockText(a.stock);
    // A text that does not fit with its NUL is left out whole, and on reading the security stored
    // in attr is used.
    if (text.size() < sizeof(stockText)) std::memcpy(stockText, text.data(), text.size());
}

VIEW_ATTR_15 ConvertFileAttr15(const VIEW_ATTR_FILE_VERSION_15& f) {
    VIEW_ATTR_15 a;
    std::memcpy(static_cast<void*>(&a), f.attr, sizeof(f.attr));
    if (a.viewType != VIEW_TYPE_REPORT) a.SetSource(0, 0);
    if (a.viewType == VIEW_TYPE_REPORT)
        ReadTabNames(f.tabBlockNames, a.tabBlockIds, &a.tabCount, &a.currentBlock);
    // The result is ignored on purpose: if the text does not resolve, the security copied from
    // attr remains.
    ResolveStockText(f.stockText, sizeof(f.stockText), &a.stock);
    return a;
}

// ---- pane data

bool IsOverlayEnd(const STKPTR& s) {
    // Any one of the three values is enough to end the list, while SetOverlayEnd sets all of them.
    return s.market == 255 || s.cls == 255 || s.index == 0xFFFF;
}

void SetOverlayEnd(STKPTR* s) {
    uint8_t raw[4] = {255, 255, 0xFF, 0xFF};
    std::memcpy(static_cast<void*>(s), raw, 4);
}

bool IsValueEnd(double v) {
    uint8_t b[8];
    // Compared byte by byte because eight 0xFF bytes form a NaN, and a NaN is not equal even to
    // itself.
    std::memcpy(b, &v, 8);
    for (uint8_t x : b)
        if (x != 0xFF) return false;
    return true;
}

void SetValueEnd(double* v) {
    std::memset(v, 0xFF, sizeof(double));
}

MVCDATA_16::MVCDATA_16() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    // Zeroed memory would read as real entries, since neither a zero overlay nor the value 0.0
    // counts as an end. Each list therefore gets its end mark in the first slot.
    SetOverlayEnd(&overlays[0]);
    for (auto& row : paneRefLines)
        SetValueEnd(&row[0].value);
    for (auto& row : paneParamValues)
        SetValueEnd(&row[0]);
    for (auto& row : mainChartParamValues)
        SetValueEnd(&row[0]);
    propertyFlags = static_cast<uint32_t>(Cfg().GetInt(kViewProperty));
}

void MVCDATA_16::StoreTabBlockNames() {
    WriteTabNames(tabBlockNames, tabBlockIds, tabCount);
}

// Besides the ids this may lower tabCount and change currentBlock, because tabs whose name no
// longer resolves are dropped.
void MVCDATA_16::ResolveTabBlockNames() {
    ReadTabNames(tabBlockNames, tabBlockIds, &tabCount, &currentBlock);
}

// A non-zero toText writes the texts from the overlays, and zero rebuilds the overlays from the
// texts.
void MVCDATA_16::SyncOverlayTexts(int toText) {
    if (toText) {
        std::memset(overlayTexts, 0, sizeof(overlayTexts));
        for (int j = 0; j < 8 && !IsOverlayEnd(overlays[j]); ++j) {
            std::string text = StockText(overlays[j]);
            if (text.size() < 32) std::memcpy(overlayTexts[j], text.data(), text.size());
        }
        return;
    }
    for (int i = 0; i < 8; ++i) {
        STKPTR s;
        // The first text that does not resolve ends the list: with two good texts, slot 2 gets the
        // end mark and later texts are not looked at. When all eight resolve there is no mark, so
        // readers must also stop at 8.
        if (!ResolveStockText(overlayTexts[i], 32, &s)) {
            SetOverlayEnd(&overlays[i]);
            return;
        }
        std::memcpy(static_cast<void*>(&overlays[i]), &s, 4);
    }
}

// ---- security lists

uint32_t StkListCreate(const std::vector<STKPTR>& items) {
    auto e = std::make_unique<StkListEntry>();
    e->items = items;
    // The count is still 0 here. Releasing a list nobody has added a reference to erases it at
    // once.
    uint32_t h = nextListHandle++;
    Lists()[h] = std::move(e);
    return h;
}

void StkListAddRef(uint32_t list) {
    auto it = Lists().find(list);
    if (it != Lists().end()) ++it->second->refs;
}

void StkListRelease(uint32_t list) {
    auto it = Lists().find(list);
    if (it == Lists().end()) return;
    // After create, one StkListAddRef and one StkListRelease the count is back at 0 and the list
    // is erased. Its handle is then unknown, and further calls with it do nothing.
    if (--it->second->refs <= 0) Lists().erase(it);
}

int StkListRefCount(uint32_t list) {
    auto it = Lists().find(list);
    // -1 means there is no such list, while 0 means it exists but nobody holds it yet.
    return it == Lists().end() ? -1 : it->second->refs;
}

// The vector still belongs to the list. The pointer must not be used after the last release.
const std::vector<STKPTR>* StkListItems(uint32_t list) {
    auto it = Lists().find(list);
    return it == Lists().end() ? nullptr : &it->second->items;
}

// ---- posted records

bool PostViewAttr(plat::WndHandle wnd, uint32_t msg, plat::WParam wParam, const VIEW_ATTR_15& a) {
    // The unique_ptr keeps the copy until the post has succeeded, so a failed post frees it on
    // return.
    auto copy = std::make_unique<VIEW_ATTR_15>(a);
    VIEW_ATTR_15* raw = copy.get();
    if (!plat::PostMessageOwned(wnd, msg, wParam, static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(raw)),
                                [raw] { delete raw; }))
        return false;
    copy.release(); // owned by the message now, or by the receiver once it arrives
    return true;
}

// Takes over the record, so it may be called once per message. A second call with the same lParam
// would free the record twice.
std::unique_ptr<VIEW_ATTR_15> TakePostedViewAttr(plat::LParam lParam) {
    return std::unique_ptr<VIEW_ATTR_15>(reinterpret_cast<VIEW_ATTR_15*>(static_cast<uintptr_t>(lParam)));
}

// ---- default attributes

int SetDefaultViewAttr(int t, VIEW_ATTR_15* a) {
    char url[128];
    // Saved because the record is about to be cleared. Only the news and extended-information
    // views get the address back.
    std::memcpy(url, a->webUrl, sizeof(url));
    a->Clear();
    a->viewType = static_cast<int16_t>(t);

    char blocks[512];
    ConfigureMgr::CopyToBuffer(
        blocks, sizeof(blocks),
        Cfg().GetString(kSysBlocks));
    std::string sysBlocks = blocks;
    auto& members = GetViewServices().blockMembers;
    // The first system block that has members supplies both the security and the current block.
    // Returning true moves on to the next name. If no block qualifies, both stay as Clear left
    // them.
    WalkBlockNames(sysBlocks, [&](int32_t id) {
        std::vector<STKPTR> m;
        if (!members || !members(id, &m) || m.empty()) return true;
        std::memcpy(static_cast<void*>(&a->stock), &m[0], 4);
        a->currentBlock = id;
        return false;
    });
    a->LoadPropertyFlags();

    switch (t) {
    case VIEW_TYPE_TECH: {
        char buf[256];
        ConfigureMgr::CopyToBuffer(buf, sizeof(buf), Cfg().GetString(kMainGraph));
        std::string main = buf;
        // Only the part before the first comma counts. Without a comma find gives npos and substr
        // takes the whole text.
        main = CutTrim(main.substr(0, main.find(',')));
        if (main.empty() || Placement(main) != 2) main = "K";
        std::memcpy(a->paneIndicators[0], main.data(), main.size());
        ConfigureMgr::CopyToBuffer(buf, sizeof(buf),
                                   Cfg().GetString(kSubGraph));
        // Pane 0 belongs to the main graph, so sub graphs start at 1 and at most five fit. If both
        // names in "VOL,,MACD" have placement 0, n ends at 3 and the chart has three panes.
        int n = 1;
        for (const std::string& item : SplitCommas(buf)) {
            if (n >= 6) break;
            std::string name = CutTrim(item);
            // A skipped name uses up no pane, so the panes filled stay next to each other.
            if (name.empty() || Placement(name) != 0) continue;
            std::memcpy(a->paneIndicators[n++], name.data(), name.size());
        }
        a->chartPaneCount = static_cast<uint32_t>(n);
        a->period = static_cast<uint8_t>(Cfg().GetInt(kDefCycle));
        a->topRowOrDays = 1;
        return 1;
    }
    case VIEW_TYPE_TREND:
    case VIEW_TYPE_F10:
        return 1;
    case VIEW_TYPE_INTESORT:
        a->tabCount = 1;
        a->tabBlockIds[0] = 11;
        return 1;
    case VIEW_TYPE_REPORT: {
        a->zoom = 1;
        a->topRowOrDays = -1;
        uint32_t n = 0;
        WalkBlockNames(sysBlocks, [&](int32_t id) {
            a->tabBlockIds[n++] = static_cast<uint16_t>(id);
            // Stops the walk once 64 ids are stored, before an index past the array could be
            // written.
            return n < 64;
        });
        // A quote list keeps at least one tab, as in ReadTabNames.
        a->tabCount = n ? n : 1;
        static const uint8_t kColumns[16] = {0, 1, 6, 24, 25, 26, 28, 29, 7, 10, 59, 30, 3, 4, 5, 11};
        // Must equal the length of kColumns, which is copied whole.
        a->columnCount = 16;
        std::memcpy(a->columnIds, kColumns, sizeof(kColumns));
        return 1;
    }
    case VIEW_TYPE_NEWS:
    case VIEW_TYPE_EXINFO:
        std::memcpy(a->webUrl, url, sizeof(url));
        return 1;
    default:
        // An unknown type reports 0, but the record has already been cleared and given the default
        // security by then.
        return 0;
    }
}
