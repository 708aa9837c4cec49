// The upgrade of older view records: each stored layout mapped field by field onto the current one.
#include "views/PageUpgrade.h"

#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "views/PageFile.h"
#include "views/PaneInterface.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies bytes because the record offsets carry no alignment promise. There is no bounds check
// here: UpgradePageLeaf compares the record sizes before anything is read.
template <class T> T At(const uint8_t* p, uint32_t off) {
    T v;
    std::memcpy(&v, p + off, sizeof(T));
    return v;
}

// Where the fields of an in-memory attribute layout lie (older layouts share the head up to tabBlockIds).
struct AttrLayout {
    bool wideIds;     // tab ids as i32[16]
    uint32_t charts;  // chartPaneCount; paneIndicators, period, viewFlags follow at +4, +100, +104
    int32_t zoomAt;   // -1: the layout has no zoom / topRowOrDays
    int32_t detailAt; // -1: no detail items (32 bytes)
    int32_t flagsAt;  // -1: property flags from the setting
};
// The offsets follow from the field sizes. In kAttr10 viewFlags sits at 160 + 104 = 264, so zoom
// comes at 268. In kAttr12 it is 224 + 108 = 332 for zoom, 340 for the detail items and 340 + 32 =
// 372 for the flags.
constexpr AttrLayout kAttr5{true, 160, -1, -1, -1};
constexpr AttrLayout kAttr10{true, 160, 268, -1, -1};
constexpr AttrLayout kAttr11{false, 224, 332, -1, -1};
constexpr AttrLayout kAttr12{false, 224, 332, 340, 372};

struct AttrForm {
    int version;
    const AttrLayout* layout;
    int32_t base;  // where the in-memory record starts in the file record
    int32_t names; // -1: no names
    int nameSlots;
    int32_t text; // -1: no security text
};
// The security text follows the 16-byte names directly: version 10 has 276 + 16 * 16 = 532,
// version 11 has 340 + 64 * 16 = 1364. Version 14 puts 568 bytes in front of the version 13 form,
// so its offsets are those of version 13 moved by 568.
constexpr AttrForm kAttrForms[] = {
    {5, &kAttr5, 0, -1, 0, -1},
    {7, &kAttr5, 0, 268, 16, -1},
    {8, &kAttr10, 0, 276, 16, -1},
    {9, &kAttr10, 0, 276, 16, -1},
    {10, &kAttr10, 0, 276, 16, 532},
    {11, &kAttr11, 0, 340, 64, 1364},
    {12, &kAttr12, 0, 376, 64, 1400},
    {13, &kAttr12, 0, 504, 64, 1528},
    {14, &kAttr12, 568, 568 + 504, 64, 568 + 1528},
};

// Reads the fields into a fresh record first. If the version stores names, that record is then
// wrapped in the current file form and sent through ConvertFileAttr15, so that names and security
// text are resolved in one place.
void UpgradeAttr(const AttrForm& f, const uint8_t* rec, VIEW_ATTR_15* out) {
    const AttrLayout& L = *f.layout;
    // Field offsets count from p, while the offsets of names and text count from rec. The two
    // differ only where base is not 0.
    const uint8_t* p = rec + f.base;
    VIEW_ATTR_15 a; // property flags and web address of the current settings
    a.viewType = At<int16_t>(p, 0);
    std::memcpy(static_cast<void*>(&a.stock), p + 2, sizeof(a.stock));
    a.columnCount = At<uint32_t>(p, 8);
    a.fixedColumns = At<uint32_t>(p, 12);
    a.sortColumn = At<int32_t>(p, 16);
    std::memcpy(a.columnIds, p + 20, 64);
    a.tabCount = At<uint32_t>(p, 84);
    a.currentBlock = At<int32_t>(p, 88);
    if (L.wideIds) {
        for (int i = 0; i < 16; ++i)
            a.tabBlockIds[i] = static_cast<uint16_t>(At<int32_t>(p, 92 + 4 * i));
        // Only 16 ids were stored, so a larger count would take in slots that were never filled.
        a.tabCount = std::min<uint32_t>(a.tabCount, 16);
    } else {
        std::memcpy(a.tabBlockIds, p + 92, sizeof(a.tabBlockIds));
    }
    a.chartPaneCount = At<uint32_t>(p, L.charts);
    std::memcpy(a.paneIndicators, p + L.charts + 4, sizeof(a.paneIndicators));
    a.period = p[L.charts + 100];
    a.viewFlags = At<uint32_t>(p, L.charts + 104);
    bool quoteList = a.viewType == VIEW_TYPE_REPORT;
    // These are the values SetDefaultViewAttr gives: a quote list starts with -1, a technical
    // chart with 1.
    if (L.zoomAt < 0) {
        a.zoom = 1;
        a.topRowOrDays = quoteList ? -1 : 1;
    } else {
        a.zoom = At<int32_t>(p, L.zoomAt);
        a.topRowOrDays = At<int32_t>(p, L.zoomAt + 4);
    }
    // Version 8 has the field, but for a quote list its stored value is replaced by the one used
    // for layouts without it.
    if (f.version == 8 && quoteList) a.topRowOrDays = -1;
    if (L.detailAt >= 0) std::memcpy(a.detailItems, p + L.detailAt, 32);
    if (L.flagsAt >= 0) a.propertyFlags = At<uint32_t>(p, L.flagsAt);
    // Only version 5 has no names. Its tab ids are kept as stored, and the source is cleared here
    // because ConvertFileAttr15, which does this for the other versions, is not run.
    if (f.names < 0) {
        if (!quoteList) a.SetSource(0, 0);
        *out = a;
        return;
    }
    // names and security text go through the rules of the current file form
    VIEW_ATTR_FILE_VERSION_15 cur;
    // Versions with 16 names fill only the first 16 of 64 slots, and versions 7 to 9 have no
    // security text. The zeroes make the rest read as empty, and an empty text leaves the stored
    // security as it is.
    std::memset(static_cast<void*>(&cur), 0, sizeof(cur));
    std::memcpy(cur.attr, &a, sizeof(cur.attr));
    std::memcpy(cur.tabBlockNames, rec + f.names, 16 * static_cast<size_t>(f.nameSlots));
    if (f.text >= 0) std::memcpy(cur.stockText, rec + f.text, sizeof(cur.stockText));
    *out = ConvertFileAttr15(cur);
    // The conversion builds a new record, so the address and the flags chosen above are put back
    // explicitly.
    std::memcpy(out->webUrl, a.webUrl, sizeof(a.webUrl));
    out->propertyFlags = a.propertyFlags;
}

// Offsets of a state layout; the fields keep their order.
struct StateLayout {
    int version;
    bool wideIds;
    // columnIds starts 12 bytes after columnCount, and trend follows the ids: 72 + 12 + 64 = 148,
    // or 136 + 12 + 128 = 276 in version 15.
    uint32_t columnCount, columnIdsBytes, trend, flagsByte;
    int32_t heights, texts, flags; // -1: absent
    bool textsAreTruth;            // overlays rebuilt from the texts
};
// Sixteen 4-byte ids from offset 8 end at 72, and sixty-four 2-byte ids end at 136, which gives
// the two columnCount values. From trend to flagsByte it is 3596 bytes in every row, so a single
// block copy serves all versions.
constexpr StateLayout kStates[] = {
    {5, true, 72, 64, 148, 3744, -1, -1, -1, false},
    {7, true, 72, 64, 148, 3744, 3752, -1, -1, false},
    {8, true, 72, 64, 148, 3744, 3752, -1, -1, false},
    {9, true, 72, 64, 148, 3744, 3752, -1, -1, false},
    {10, true, 72, 64, 148, 3744, 3752, 3784, -1, true},
    {11, false, 136, 64, 212, 3808, 3812, 3832, 4120, true},
    {12, false, 136, 64, 212, 3808, 3812, 3832, 4120, true},
    {13, false, 136, 64, 212, 3808, 3812, 3832, 4120, true},
    {14, false, 136, 64, 212, 3808, 3812, 3832, 4120, true},
    {15, false, 136, 128, 276, 3872, 3876, 3896, 4152, true},
};

void UpgradeState(const StateLayout& L, const uint8_t* p, MVCDATA_16* d) {
    // This also wipes the end marks set by the constructor. The marks of the lists come back with
    // the block copied below.
    std::memset(static_cast<void*>(d), 0, sizeof(*d));
    d->tabCount = At<uint32_t>(p, 0);
    d->currentBlock = At<int32_t>(p, 4);
    if (L.wideIds) {
        for (int i = 0; i < 16; ++i)
            d->tabBlockIds[i] = static_cast<uint16_t>(At<int32_t>(p, 8 + 4 * i));
        d->tabCount = std::min<uint32_t>(d->tabCount, 16);
    } else {
        std::memcpy(d->tabBlockIds, p + 8, sizeof(d->tabBlockIds));
    }
    d->columnCount = At<uint32_t>(p, L.columnCount);
    d->fixedColumns = At<uint32_t>(p, L.columnCount + 4);
    d->sortColumn = At<int32_t>(p, L.columnCount + 8);
    // Before version 15 only 64 bytes were stored, and the remaining ids stay zero.
    std::memcpy(d->columnIds, p + L.columnCount + 12, L.columnIdsBytes);
    // trendPaneCount .. mainChartParamValues lie together in every layout
    constexpr uint32_t kBlock = offsetof(MVCDATA_16, arbitrageFlag) - offsetof(MVCDATA_16, trendPaneCount);
    std::memcpy(reinterpret_cast<uint8_t*>(d) + offsetof(MVCDATA_16, trendPaneCount), p + L.trend, kBlock);
    std::memcpy(&d->arbitrageFlag, p + L.flagsByte, 4);
    if (L.heights >= 0) std::memcpy(d->paneHeights, p + L.heights, sizeof(d->paneHeights));
    if (L.texts >= 0) std::memcpy(d->overlayTexts, p + L.texts, sizeof(d->overlayTexts));
    d->propertyFlags =
        L.flags >= 0
            ? At<uint32_t>(p, L.flags)
            : static_cast<uint32_t>(ConfigureMgr::Instance()->GetInt(kViewProperty));
    // From version 10 on the texts decide and the overlays are rebuilt from them. In versions 5 to
    // 9 the overlays decide and the texts are written from them, so both agree afterwards.
    d->SyncOverlayTexts(L.textsAreTruth ? 0 : 1);
    // Needs the final tab ids and count, so it comes after they are read and capped.
    d->StoreTabBlockNames();
}

} // namespace

bool UpgradePageLeaf(int version, const std::vector<uint8_t>& attr, const std::vector<uint8_t>& state,
                     VIEW_ATTR_15* a, MVCDATA_16* d) {
    uint32_t as, ss;
    // Every fixed offset used below rests on this check. A record of another length would be read
    // past its end.
    if (!PageLeafSizes(version, &as, &ss) || attr.size() != as || state.size() != ss) return false;
    const StateLayout* sl = nullptr;
    for (const StateLayout& l : kStates)
        if (l.version == version) sl = &l;
    // Version 15 already has the current attribute form, so it needs no row in kAttrForms. Its
    // state record still goes through kStates.
    if (version == 15) {
        VIEW_ATTR_FILE_VERSION_15 f;
        std::memcpy(&f, attr.data(), sizeof(f));
        *a = ConvertFileAttr15(f);
    } else {
        const AttrForm* af = nullptr;
        for (const AttrForm& f : kAttrForms)
            if (f.version == version) af = &f;
        // A version without a row ends here, before either output record is written.
        if (!af) return false;
        UpgradeAttr(*af, attr.data(), a);
    }
    if (!sl) return false;
    UpgradeState(*sl, state.data(), d);
    return true;
}
