// What a pane shows and keeps: the view attribute record, its page-file form, the saved pane data, and
// the reference-counted security lists handed from one view to the next.
#pragma once

#include "formula/IndexRecords.h"
#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#pragma pack(push, 1)

// What a pane shows. Copies are byte copies: the security handle is kept as stored.
struct VIEW_ATTR_15 {
    int16_t viewType;
    STKPTR stock;
    uint8_t pad1[2];
    uint32_t columnCount;
    uint32_t fixedColumns;
    int32_t sortColumn;
    uint8_t columnIds[128];
    uint32_t tabCount;
    int32_t currentBlock;
    uint16_t tabBlockIds[64]; // outside quote lists the last 8 bytes carry sourceIndex and sourceList
    uint32_t chartPaneCount;
    char paneIndicators[6][16];
    uint8_t period;
    uint8_t pad2[3];
    uint32_t viewFlags;
    int32_t zoom;
    int32_t topRowOrDays;
    uint8_t detailItems[128];
    uint32_t propertyFlags;
    char webUrl[128];

    VIEW_ATTR_15(); // zeroed, property flags and web address from the settings
    VIEW_ATTR_15(const VIEW_ATTR_15& o) { std::memcpy(static_cast<void*>(this), &o, sizeof(*this)); }
    VIEW_ATTR_15& operator=(const VIEW_ATTR_15& o) {
        if (this != &o) std::memmove(static_cast<void*>(this), &o, sizeof(*this));
        return *this;
    }
    bool operator==(const VIEW_ATTR_15& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }

    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
    void LoadPropertyFlags();
    void SavePropertyFlags() const;

    // The hand-over of a security list to a chart or F10 view. The slot holds a list handle (see
    // StkListCreate), never an address, so the record stays 660 bytes and safe to store.
    int32_t GetSourceIndex() const;
    uint32_t GetSourceList() const;
    void SetSource(uint32_t list, int32_t index);
};
static_assert(sizeof(VIEW_ATTR_15) == 660);
static_assert(offsetof(VIEW_ATTR_15, stock) == 2 && offsetof(VIEW_ATTR_15, columnCount) == 8);
static_assert(offsetof(VIEW_ATTR_15, fixedColumns) == 12 && offsetof(VIEW_ATTR_15, sortColumn) == 16);
static_assert(offsetof(VIEW_ATTR_15, columnIds) == 20 && offsetof(VIEW_ATTR_15, tabCount) == 148);
static_assert(offsetof(VIEW_ATTR_15, currentBlock) == 152 && offsetof(VIEW_ATTR_15, tabBlockIds) == 156);
static_assert(offsetof(VIEW_ATTR_15, chartPaneCount) == 284 && offsetof(VIEW_ATTR_15, paneIndicators) == 288);
static_assert(offsetof(VIEW_ATTR_15, period) == 384 && offsetof(VIEW_ATTR_15, viewFlags) == 388);
static_assert(offsetof(VIEW_ATTR_15, zoom) == 392 && offsetof(VIEW_ATTR_15, topRowOrDays) == 396);
static_assert(offsetof(VIEW_ATTR_15, detailItems) == 400 && offsetof(VIEW_ATTR_15, propertyFlags) == 528);
static_assert(offsetof(VIEW_ATTR_15, webUrl) == 532);

constexpr int kSourceIndexOffset = 276;
constexpr int kSourceListOffset = 280;

// The form of a VIEW_ATTR_15 in a page file: blocks by name and the security as "market code".
struct VIEW_ATTR_FILE_VERSION_15 {
    uint8_t attr[660];
    char tabBlockNames[64][16];
    char stockText[32];

    void Assign(const VIEW_ATTR_15& a);
};
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_15) == 1716);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_15, tabBlockNames) == 660);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_15, stockText) == 1684);

VIEW_ATTR_15 ConvertFileAttr15(const VIEW_ATTR_FILE_VERSION_15& f);

// The saved pane data of a pane node, kept across the views shown in it.
struct MVCDATA_16 {
    uint32_t tabCount;
    int32_t currentBlock;
    uint16_t tabBlockIds[64];
    uint32_t columnCount;
    uint32_t fixedColumns;
    int32_t sortColumn;
    uint8_t columnIds[128];
    uint32_t trendPaneCount;
    uint32_t chartPaneCount;
    char paneIndicators[6][16];
    char mainChartIndicators[8][16];
    STKPTR overlays[8];
    int32_t arbitrageParam;
    CQzIndexRefLine paneRefLines[6][16];
    double paneParamValues[6][16];
    double mainChartParamValues[8][16];
    uint8_t arbitrageFlag;
    uint8_t relativeAxis;
    uint8_t linked;
    uint8_t infoPanelVisible;
    float paneHeights[5];
    char overlayTexts[8][32];
    uint32_t propertyFlags;
    uint8_t pad[4];
    char tabBlockNames[64][16];

    MVCDATA_16(); // zeroed, list end marks in place, property flags from the settings
    MVCDATA_16(const MVCDATA_16& o) { std::memcpy(static_cast<void*>(this), &o, sizeof(*this)); }
    MVCDATA_16& operator=(const MVCDATA_16& o) {
        if (this != &o) std::memmove(static_cast<void*>(this), &o, sizeof(*this));
        return *this;
    }

    void StoreTabBlockNames();
    void ResolveTabBlockNames();
    void SyncOverlayTexts(int toText);
};
static_assert(sizeof(MVCDATA_16) == 5184);
static_assert(offsetof(MVCDATA_16, tabBlockIds) == 8 && offsetof(MVCDATA_16, columnCount) == 136);
static_assert(offsetof(MVCDATA_16, columnIds) == 148 && offsetof(MVCDATA_16, trendPaneCount) == 276);
static_assert(offsetof(MVCDATA_16, paneIndicators) == 284 &&
              offsetof(MVCDATA_16, mainChartIndicators) == 380);
static_assert(offsetof(MVCDATA_16, overlays) == 508 && offsetof(MVCDATA_16, arbitrageParam) == 540);
static_assert(offsetof(MVCDATA_16, paneRefLines) == 544 && offsetof(MVCDATA_16, paneParamValues) == 2080);
static_assert(offsetof(MVCDATA_16, mainChartParamValues) == 2848 &&
              offsetof(MVCDATA_16, arbitrageFlag) == 3872);
static_assert(offsetof(MVCDATA_16, linked) == 3874 && offsetof(MVCDATA_16, paneHeights) == 3876);
static_assert(offsetof(MVCDATA_16, overlayTexts) == 3896 && offsetof(MVCDATA_16, propertyFlags) == 4152);
static_assert(offsetof(MVCDATA_16, tabBlockNames) == 4160);

// Head of a page file: magic, page name, body length (file size - 76).
struct PageFileHeader {
    char magic[8];
    char name[64];
    uint32_t bodyLength;
};
static_assert(sizeof(PageFileHeader) == 76);
static_assert(offsetof(PageFileHeader, bodyLength) == 72);

// One node of the split tree in a page file; offsets count from the start of the body.
struct PageNode {
    uint32_t firstChild;
    uint32_t secondChild;
    uint32_t isLeaf;
    uint32_t splitKind;
    float ratio;
};
static_assert(sizeof(PageNode) == 20);
static_assert(offsetof(PageNode, isLeaf) == 8 && offsetof(PageNode, ratio) == 16);

// One entry of the page list: the name stored in the page file and the file's path.
struct CPageData {
    char name[64];
    char path[260];
};
static_assert(sizeof(CPageData) == 324);

#pragma pack(pop)

// End marks of the fixed lists.
bool IsOverlayEnd(const STKPTR& s);
void SetOverlayEnd(STKPTR* s);
bool IsValueEnd(double v);
void SetValueEnd(double* v);

// Reference-counted security lists handed to a new chart or F10 view for paging. A list is built with
// count 0; every holder adds one reference; whoever drops the last one frees it. Handles are never reused.
uint32_t StkListCreate(const std::vector<STKPTR>& items);
void StkListAddRef(uint32_t list);
void StkListRelease(uint32_t list);
int StkListRefCount(uint32_t list); // -1 when the list does not exist
const std::vector<STKPTR>* StkListItems(uint32_t list);

// Services of other subsystems that the records and defaults need. A missing service finds nothing:
// no block resolves and the indicator library knows no indicator.
struct ViewServices {
    std::function<bool(int32_t id, std::string* name)> findBlock;               // by id
    std::function<bool(const std::string& name, int32_t* id)> findBlockByName;  // GBK name
    std::function<bool(int32_t id, std::vector<STKPTR>* members)> blockMembers; // in order
    std::function<int(const std::string& name)> indexPlacement;                 // -1 unknown
    std::function<bool(const STKPTR& s, int32_t* id)> findBlockOfStock;         // a block holding it
};
ViewServices& GetViewServices();

// "%s %s": market short name, a space and the code; empty when the security does not resolve.
std::string StockText(const STKPTR& s);
// Resolves such a text; false (and *s unchanged) when market or code is not found.
bool ResolveStockText(const char* text, size_t size, STKPTR* s);

// A request posted with an attribute record carries its own heap copy, never a pointer into the
// sender's records or stack; the receiver takes the copy over. False (and nothing left behind) when the
// receiver does not exist.
bool PostViewAttr(plat::WndHandle wnd, uint32_t msg, plat::WParam wParam, const VIEW_ATTR_15& a);
std::unique_ptr<VIEW_ATTR_15> TakePostedViewAttr(plat::LParam lParam);

// Refills the attribute with the user's defaults for the view type; 1 for the types that have defaults.
int SetDefaultViewAttr(int viewType, VIEW_ATTR_15* a);
