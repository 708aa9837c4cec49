// The data-centre registry and the status-bar centre.
#include "marketdata/DataCenter.h"

#include "marketdata/MarketSettings.h"
#include "marketdata/StockLookup.h"
#include "platform/Window.h"

#include <cstdlib>

namespace {

// Keeps one program-wide registry that maps a centre kind to the object it owns, and fills the
// slots of the status bar. Init empties the registry, builds the centres and then initialises
// those that exist, while Get builds a missing centre on demand without running its Init. The
// status-bar centre splits each slot's text into name, market, code and figure, and finds the
// security in the market tables, so those must be loaded before its Init runs.
std::unique_ptr<DataCenter>& Holder() {
    static std::unique_ptr<DataCenter> instance;
    return instance;
}

// Held apart from the registry, so a registered factory survives both Clear and Release.
std::map<uint32_t, DataCenter::Factory>& Factories() {
    static std::map<uint32_t, DataCenter::Factory> factories;
    return factories;
}

// Comma-separated fields; empty fields count.
std::vector<std::string> SplitFields(const std::string& text) {
    // The result has at least one element: "a,,b" gives three fields with an empty middle one, and
    // an empty text gives one empty field.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// GBK defaults: 沪, 深 and 300 with their index codes and the amount figure.
const char* const kDefaults[4] = {"\xbb\xa6,1000,000001,2", "\xc9\xee,1001,399001,2", "300,1000,000300,2",
                                  "300,1000,000300,2"};

} // namespace

DataCenter* DataCenter::Instance() {
    if (!Holder()) Holder().reset(new DataCenter());
    return Holder().get();
}

void DataCenter::Release() {
    Holder().reset();
}

void DataCenter::SetFactory(uint32_t kind, Factory factory) {
    Factories()[kind] = std::move(factory);
}

int DataCenter::Init(plat::WndHandle wnd) {
    if (wnd) plat::PostMessage(wnd, WM_DATACENTER_INIT, 0, 0);
    // Destroys the centres of the previous login, so pointers got earlier from Get or CreateCenter
    // are no longer valid.
    Clear();
    CreateCenter(DC_OPTIONS);
    CreateCenter(DC_STATUS_BAR);
    for (auto& [kind, center] : centers_)
        if (center) center->Init(wnd);
    return 1;
}

void DataCenter::Clear() {
    centers_.clear();
}

CommonDataCenter* DataCenter::CreateCenter(uint32_t kind) {
    std::unique_ptr<CommonDataCenter> center;
    if (kind == DC_STATUS_BAR) {
        center = std::make_unique<SBStockDataCenter>();
    } else if (kind == DC_OPTIONS) {
        auto it = Factories().find(kind);
        if (it != Factories().end() && it->second) center = it->second();
    }
    // Without a registered factory the registry stays as it was and the caller gets null.
    if (!center) return nullptr;
    CommonDataCenter* raw = center.get();
    centers_[kind] = std::move(center); // the centre it replaces is deleted here
    return raw;
}

CommonDataCenter* DataCenter::Get(uint32_t kind) {
    auto it = centers_.find(kind);
    if (it != centers_.end() && it->second) return it->second.get();
    return CreateCenter(kind);
}

void SBStockDataCenter::Init(plat::WndHandle wnd) {
    if (wnd) plat::PostMessage(wnd, WM_DATACENTER_INIT, 2, 0);
    slotCount_ = 4;
    // Each slot starts out empty, so one whose security is not found below has a default STKPTR.
    names_.assign(4, std::string());
    securities_.assign(4, STKPTR());
    figures_.assign(4, 0);
    for (int i = 0; i < 3; ++i)
        LoadStock(i, kDefaults[i]);
    // The last slot takes its built-in text directly, with no setting read for it.
    SetStock(3, kDefaults[3]);
}

const std::string& SBStockDataCenter::GetName(int slot) const {
    static const std::string empty;
    return ValidSlot(slot) ? names_[slot] : empty;
}

const STKINFO* SBStockDataCenter::GetStkInfo(int slot) const {
    return ValidSlot(slot) ? securities_[slot].GetInfo() : nullptr;
}

int32_t SBStockDataCenter::GetColumn(int slot) const {
    return ValidSlot(slot) ? figures_[slot] : 0;
}

void SBStockDataCenter::LoadStock(int slot, const char* defaultText) {
    std::string key = "Stock" + std::to_string(slot + 1);
    std::string value = SettingIniString("StatusBar", key.c_str(), defaultText);
    // Only the number of fields is checked: a setting of three or five fields falls back to the
    // whole default text.
    SetStock(slot, SplitFields(value).size() == 4 ? value : std::string(defaultText));
}

void SBStockDataCenter::SetStock(int slot, const std::string& text) {
    if (!ValidSlot(slot)) return;
    std::vector<std::string> f = SplitFields(text);
    if (f.size() != 4) return;
    names_[slot] = f[0];
    if (TMarketData* md = FindMarketData(std::atoi(f[1].c_str()))) {
        if (const STKINFO* s = md->FindStock(f[2].c_str()))
            securities_[slot] = STKPTR(s->marketIndex, 0, s->securityIndex);
    }
    int figure = std::atoi(f[3].c_str());
    // Text that is not a number reads as 0 and so selects COL_VOLUME; the defaults carry 2 and get
    // COL_AMOUNT.
    figures_[slot] = figure == 0 ? COL_VOLUME : figure == 1 ? COL_OPEN_INT : COL_AMOUNT;
}
