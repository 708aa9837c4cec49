// Storing the trade parameters.
#include "trading/orders/TradeParameters.h"

#include "platform/Ini.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeSettings.h"

#include <cstdio>
#include <cstring>

namespace {

// Writes trading settings from memory into ini files, one key at a time, through Put or a direct
// string write. The general settings and the list layout only go to disk, while the per-product
// writers also change ContractTable, so the entries with a matching product key carry the new
// value at once. The general writer reads the globals as they stand, so a caller must fill them in
// before the call. The log snapshot gathers fields from the same globals into one record and hands
// it to the trade log.
void Put(const std::string& ini, const char* section, const char* key, int value) {
    plat::IniWriteString(section, key, std::to_string(value).c_str(), ini);
}

} // namespace

void StoreTradeSettings(const std::string& account, const std::string& install) {
    // The mode comes from the global OrderUiMode, not from TradeSettings, so that global must
    // already hold the new choice.
    plat::IniWriteString("Script", "SimpleUI", SimpleUIOfOrderUiMode(OrderUiMode), install);
    const TradeSettingsData& t = TradeSettings;
    // Binds the account's file and the Script section; a key of another section must call Put
    // itself.
    auto script = [&](const char* key, int value) { Put(account, "Script", key, value); };
    script("FloatUI", t.FloatUI);
    script("FloatUIAutoHide", t.FloatUIAutoHide);
    script("QuickDeal", t.QuickDeal);
    script("Alpha", t.Alpha);
    // This key lives in Config. Sent through the helper it would land in Script and leave the
    // Config value as it was.
    Put(account, "Config", "ExpressOrder", t.ExpressOrder);
    script("DirectCancelOrder", t.DirectCancelOrder);
    script("ClickOrderToClose", t.ClickOrderToClose);
    script("FastClosePosition", t.FastClosePosition);
    script("ResetUI", t.ResetUI);
    script("ResetToNow", t.ResetToNow);
    script("ResetToOpen", t.ResetToOpen);
    script("UseLastClose", t.UseLastClose);
    script("StopLPrice", t.StopLPrice);
    script("StopPPrice", t.StopPPrice);
    script("ReInputOrder", t.ReInputOrder);
    script("ReInputOrderS", t.ReInputOrderS);
    script("ActionOnLimit", t.ActionOnLimit);
    script("ActionOnLimitS", t.ActionOnLimitS);
    script("StopExpiredDefault", t.StopExpiredDefault);
    script("StopTriggerMethodL", t.StopTriggerMethodL);
    script("StopTriggerMethodP", t.StopTriggerMethodP);
    script("SyncContract", t.SyncContract);
    script("PlayDealSound", t.PlayDealSound);
    // The sound is text, so it cannot pass through the integer helper.
    plat::IniWriteString("Script", "DealSound", t.DealSound.c_str(), account);
    script("Autopending1", t.Autopending1);
    script("ManualOffset", t.ManualOffset);
    script("PriceOffset", t.PriceOffset);
    script("PriceOffsetS", t.PriceOffsetS);
    script("PriceOffsetSSell", t.PriceOffsetSSell);
    script("TimeOut", t.TimeOut);
    script("TimeOutS", t.TimeOutS);
    script("StopTrigger", t.StopTrigger);
    script("StopTriggerP", t.StopTriggerP);
    script("DefaultPrice", t.DefaultPrice);
    script("RefreshPrice", t.RefreshPrice);
    script("AutoLockSystem", t.AutoLockSystem);
    script("AutoAdjustPrice", t.AutoAdjustPrice);
    script("AutoCancleOrder", t.AutoCancleOrder);
    // The quick-order keys are stored by their page between these two groups.
    script("OrderColor", t.OrderColor);
}

void StoreListLayout(const std::string& account, int left, int layout1, int layout2) {
    StoreListLayoutKey(account, "Left", left);
    StoreListLayoutKey(account, "LayOut1", layout1);
    StoreListLayoutKey(account, "LayOut2", layout2);
}

void StoreListLayoutKey(const std::string& account, const char* key, int value) {
    Put(account, "UI", key, value);
}

void StoreProductValue(const std::string& account, const char* productKey, ProductValue which, int value) {
    // The last branch takes whatever is not one of the first two, here and in the assignment
    // below. A new enumerator has to be added to both chains, or it is stored as DefaultHeage.
    const char* section = which == ProductValue::DefVol        ? "DefVol"
                          : which == ProductValue::DefCloseVol ? "DefCloseVol"
                                                               : "DefaultHeage";
    // As a std::string the key is compared by its characters in the loop, not by address.
    const std::string key = productKey;
    Put(account, section, key.c_str(), value);
    for (int i = 0; i < ContractTable.count; ++i) {
        CContractInfo& e = ContractTable.entries[i];
        // The loop runs on after a match, because several contracts can share one product key.
        if (key != ProductKeyOfContract(&e)) continue;
        (which == ProductValue::DefVol        ? e.DefVol
         : which == ProductValue::DefCloseVol ? e.DefCloseVol
                                              : e.DefaultHeage) = value;
    }
}

void StoreProductAutoStops(const std::string& account, const char* productKey, int side, unsigned stop,
                           unsigned takeProfit, unsigned trailing) {
    // The side also indexes the tick fields below, so another value leaves before the file or the
    // table is touched.
    if (side != 0 && side != 1) return;
    const std::string key = productKey;
    // Three 32-bit numbers of at most 10 digits, two commas and the end mark need 33 bytes.
    char value[64];
    std::snprintf(value, sizeof(value), "%u,%u,%u", stop, takeProfit, trailing);
    plat::IniWriteString(side == 0 ? "AutoBuyStop" : "AutoSellStop", key.c_str(), value, account);
    for (int i = 0; i < ContractTable.count; ++i) {
        CContractInfo& e = ContractTable.entries[i];
        if (key != ProductKeyOfContract(&e)) continue;
        e.AutoStopTicks[side] = stop;
        e.AutoProfitTicks[side] = takeProfit;
        // In memory a trailing distance counts only together with a stop. With stop 0, take-profit
        // 8 and trailing 5 the file gets "0,8,5", while the entries hold 0, 8 and 0.
        e.AutoTrailTicks[side] = stop ? trailing : 0;
    }
}

void LogTradeSettingsSnapshot() {
    const TradeSettingsData& t = TradeSettings;
    TradeSettingsLogFields f;
    f.ExpressOrder = t.ExpressOrder;
    f.DirectCancelOrder = t.DirectCancelOrder;
    f.ResetToNow = t.ResetToNow;
    f.ResetToOpen = t.ResetToOpen;
    f.Autopending1 = t.Autopending1;
    f.DefaultPrice = t.DefaultPrice;
    f.AutoAdjustPrice = t.AutoAdjustPrice;
    // This flag has a global of its own outside TradeSettings; both are read at the moment of the
    // call.
    f.CurrentHedgeFlag = CurrentHedgeFlag;
    f.PriceOffset = t.PriceOffset;
    f.TimeOut = t.TimeOut;
    f.ReInputOrder = t.ReInputOrder;
    f.StopTriggerMethodL = t.StopTriggerMethodL;
    f.StopTrigger = t.StopTrigger;
    f.StopLPrice = t.StopLPrice;
    f.TimeOutS = t.TimeOutS;
    f.ReInputOrderS = t.ReInputOrderS;
    f.StopTriggerMethodP = t.StopTriggerMethodP;
    f.StopTriggerP = t.StopTriggerP;
    f.StopPPrice = t.StopPPrice;
    f.StopExpiredDefault = t.StopExpiredDefault;
    LogTradeSettings(f);
}
