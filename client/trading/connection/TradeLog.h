// The daily trade log: every trading step of the account as a record (code, text) written through the
// logger library into <UserDataPath><name>\tradelog\<yyyymmdd>.qhl; opening, closing and purging the
// logs, the two write operations, and the record writers (snapshots and the texts of each record code).
// Texts are given in UTF-8 and go into the log in GBK, as it keeps them (the write is their boundary);
// writing while no log is open does nothing.
#pragma once

#include "marketdata/MarketRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum TradeLogCode : int32_t {
    TLOG_MESSAGE = 0,
    TLOG_DISK_SPACE = 3001,
    TLOG_VERSION = 3002,
    TLOG_SNAPSHOT_QUOTE = 3003,
    TLOG_SNAPSHOT_SETTINGS = 3004,
    TLOG_SNAPSHOT_PENDING = 3005,
    TLOG_SNAPSHOT_STOPS = 3006,
    TLOG_SNAPSHOT_CONDITIONS = 3007,
    TLOG_PENDING_ORDER = 3008,
    TLOG_STOP_ORDER = 3009,
    TLOG_CONDITION_ORDER = 3010,
    TLOG_ORDER_REQUEST = 3011,
    TLOG_ORDER_RESULT = 3012,
    TLOG_CANCEL_REQUEST = 3013,
    TLOG_CANCEL_RESULT = 3014,
    TLOG_TASK = 3015,
    TLOG_EXCHANGE_STATUS = 3016,
    TLOG_AUTO_STOPS = 3018,
    TLOG_QUOTE_LINK = 3072,
};

// Severity of TLOG_MESSAGE and TLOG_TASK records.
enum TradeLogSeverity { TLOG_NOTE = 0, TLOG_WARNING = 1, TLOG_ERROR = 2 };

inline constexpr const char* kTradeLoggerFile = "derurade.so";

// Finds the logger library among the loaded ones or loads it from the program folder; false when it cannot
// be loaded, has no GetDllVersion or another version. Runs every time the trading panel is reset.
bool LoadTradeLogger();
bool TradeLoggerBound();

// TMFrame::OpenTradeLog: closes an open log, creates <UserDataPath><name>\ and its tradelog\ folder and opens
// <yyyymmdd>.qhl there; false (after the error box with the library's text) when it cannot be opened. The
// name is the account's folder name as the library gives the investor (GBK, as the account's files are
// named).
bool OpenTradeLog(const std::string& name, uint32_t date);
// TMFrame::CloseTradeLog.
void CloseTradeLog();
bool TradeLogIsOpen();
// The path of the open log (empty when none).
const std::string& TradeLogPath();
// TMFrame::PurgeTradeLogs: deletes the investor's logs more than 30 days older than the date.
void PurgeTradeLogs(uint32_t date);
// The same for one tradelog folder: only plain files ending in .qhl are looked at.
void PurgeTradeLogFolder(const std::string& folder, uint32_t date);
// A log of that file name goes at the purge of the date: its name ends in .qhl and, read as a number up to
// its first non-digit, it is a date yyyymmdd (months and days out of range carry over) more than 30 days
// older than the date.
bool TradeLogPurged(const std::string& name, uint32_t date);

// TMFrame::TradeLog and TMFrame::TradeLogPair (texts UTF-8).
void TradeLog(int32_t code, const std::string& text);
void TradeLogPair(int32_t code, const std::string& first, const std::string& second);
// A TLOG_MESSAGE record "severity|message".
void TradeLogMessage(int severity, const std::string& message);
// Tells who keeps a flag of whether a log is open (the main frame) every time that changes.
void SetTradeLogStateListener(std::function<void(bool open)> listener);

// ---- The record writers.
// The login's first record: whether the quote push client exists (3072 "1|1|" or "1|0|").
void LogQuoteLinkAtLogin(bool pushClient);
// The login's marks in the logs of the open-trigger, stop and condition orders (3008, 3009, 3010 "3|").
void LogAutoOrderMarkers();
void LogDiskSpace();                                                                    // 3001
void LogProgramVersion(uint32_t version);                                               // 3002
// Prices in the security's divisor (the store's integer over divisor), as every other record gives them.
void LogQuoteRecord(const char* contract, const STKQUOTE& q, const STKPREVQUOTE* prev,
                    double divisor); // 3003

// The settings the 3004 snapshot records.
struct TradeSettingsLogFields {
    int ExpressOrder = 0, DirectCancelOrder = 1, ResetToNow = 0, ResetToOpen = 1, Autopending1 = 0;
    int DefaultPrice = 0, AutoAdjustPrice = 0;
    char CurrentHedgeFlag = '1';
    int PriceOffset = 0, TimeOut = 5, ReInputOrder = 1;
    int StopTriggerMethodL = 0, StopTrigger = 2, StopLPrice = 0, TimeOutS = 5, ReInputOrderS = 1;
    int StopTriggerMethodP = 1, StopTriggerP = 1, StopPPrice = 0, StopExpiredDefault = 1;
};
void LogTradeSettings(const TradeSettingsLogFields& s); // 3004
void LogPendingOrders();                                // 3005: the open-trigger orders of the order book

// One stop entry of the 3006 snapshot.
struct StopLogEntry {
    std::string contract;
    char direction = '2', hedge = '1';
    int quantity = 0;
    double stop = 0, trailing = 0, takeProfit = 0, reference = 0;
    int tradeDate = 0;
};
void LogStopOrders(const std::vector<StopLogEntry>& entries); // 3006

// One condition order of the 3007 snapshot and of the 3010 record of a fired condition order.
struct ConditionLogEntry {
    std::string contract;
    int trigger = 0, priceSource = 0, ticks = 0;
    double triggerPrice = 0;
    int triggerTime = 0; // hhmmss
    int priceKind = 0, adjustTicks = 0;
    double fixedPrice = 0;
    char direction = '0', offset = '0';
    int volume = 0, tradeDate = 0, flags = 0;
    double stop = 0, trailing = 0, takeProfit = 0;
    int cancelAfter = 0, reorder = 0;
    unsigned firedYear = 0, firedMonth = 0, firedDay = 0, firedHour = 0, firedMinute = 0, firedSecond = 0;
};
std::string ConditionLogText(const ConditionLogEntry& e, bool fired);  // the 33 (fired: 26) fields
void LogConditionOrders(const std::vector<ConditionLogEntry>& orders); // 3007, last to first
void LogAutoStopSetting(const char* productKey, char side, unsigned stop, unsigned takeProfit,
                        unsigned trailing); // 3018

// Texts of the records with arguments (UTF-8; contract and reference fields as the records hold them).
std::string OrderLogArgs(const char* orderRef, const char* contract, double price, char direction,
                         char offset, char hedge,
                         int volume); // 3008: reference|contract|price|dir|offset|hedge|volume
std::string OrderRequestText(const char* contract, char direction, char offset, char hedge, double price,
                             int volume, const char* source); // 3011 "...|手动", "...|自动"
std::string StopFiredText(bool takeProfit, const char* contract, char direction, char hedge, int part,
                          int quantity, double stop, double trailing, double profit, unsigned y, unsigned mo,
                          unsigned d, unsigned h, unsigned mi,
                          unsigned s); // 3009 "7|自动|..." or "8|自动|..."
std::string TaskLogText(int kind, int severity, const std::string& text); // 3015 "0|kind|severity|text"
