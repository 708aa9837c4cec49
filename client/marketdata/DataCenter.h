// The registry of data centres built from the market tables after each login, and the status-bar
// centre with the securities the status bar shows.
#pragma once

#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint32_t WM_DATACENTER_INIT = 0x0400 + 1712;
inline constexpr uint32_t DC_OPTIONS = 1;
inline constexpr uint32_t DC_STATUS_BAR = 2;

class CommonDataCenter {
public:
    virtual ~CommonDataCenter() = default;
    virtual void Init(plat::WndHandle wnd) = 0;
};

class DataCenter {
public:
    using Factory = std::function<std::unique_ptr<CommonDataCenter>()>;

    static DataCenter* Instance();
    static void Release();
    // The options subsystem registers the maker of its centre (kind DC_OPTIONS).
    static void SetFactory(uint32_t kind, Factory factory);

    int Init(plat::WndHandle wnd);
    void Clear();
    CommonDataCenter* CreateCenter(uint32_t kind);
    CommonDataCenter* Get(uint32_t kind);
    size_t Count() const { return centers_.size(); }

private:
    DataCenter() = default;
    std::map<uint32_t, std::unique_ptr<CommonDataCenter>> centers_;
};

class SBStockDataCenter : public CommonDataCenter {
public:
    void Init(plat::WndHandle wnd) override;
    // Slots 0 to 3; a slot outside them reads as empty.
    const std::string& GetName(int slot) const;
    const STKINFO* GetStkInfo(int slot) const;
    int32_t GetColumn(int slot) const;
    void SetStock(int slot, const std::string& text);
    void LoadStock(int slot, const char* defaultText);
    uint32_t SlotCount() const { return slotCount_; }

private:
    bool ValidSlot(int slot) const { return slot >= 0 && static_cast<size_t>(slot) < names_.size(); }
    uint32_t slotCount_ = 0;
    std::vector<std::string> names_;
    std::vector<STKPTR> securities_;
    std::vector<int32_t> figures_;
};
