// Fixed-size records of the market store shared with files and servers: market table, classes,
// securities, quotes, finance figures and the name-table header.
#pragma once

#include "marketdata/DateTime.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kMaxMarkets = 128;
inline constexpr int kMaxClasses = 32;
inline constexpr int kMaxSegments = 4;
inline constexpr int kBookLevels = 10;

// Market codes the store and its users single out.
inline constexpr int16_t MARKET_SH = 1000;
inline constexpr int16_t MARKET_SZ = 1001;

// Zone hours of a market without a time zone.
inline constexpr int NO_ZONE = -24;

enum MarketType : uint8_t {
    MARKET_TYPE_STOCK = 0,
    MARKET_TYPE_FUTURES = 1,
    MARKET_TYPE_FOREX = 2,
    MARKET_TYPE_GLOBAL_INDEX = 3,
    MARKET_TYPE_FOREIGN_FUTURES = 4,
    MARKET_TYPE_SPOT = 5,
    MARKET_TYPE_HK_STOCK = 6,
    MARKET_TYPE_BLOCK_INDEX = 7,
    MARKET_TYPE_BOND = 8,
};

#pragma pack(push, 1)

struct STKCLASS {
    uint8_t classCode; // SecurityClass
    uint8_t reserved1[21];
    char name[9];
    uint8_t segmentCount;                // 1 to 4
    uint16_t segmentStart[kMaxSegments]; // minutes of day (hhmm in the file)
    uint16_t segmentEnd[kMaxSegments];   // exclusive; night minutes after midnight count from 1440
    uint8_t reserved2;
    uint16_t currentIndex; // minute index of the market clock, computed at run time
    uint16_t totalMinutes; // computed at construction
};
static_assert(sizeof(STKCLASS) == 53);
static_assert(offsetof(STKCLASS, name) == 22);
static_assert(offsetof(STKCLASS, segmentCount) == 31);
static_assert(offsetof(STKCLASS, segmentStart) == 32);
static_assert(offsetof(STKCLASS, segmentEnd) == 40);
static_assert(offsetof(STKCLASS, currentIndex) == 49);
static_assert(offsetof(STKCLASS, totalMinutes) == 51);

struct MKINFO {
    int16_t marketCode;
    uint8_t marketType; // MarketType
    char name[21];
    char shortName[9]; // data folder and key of the zone, daylight and calendar files
    int16_t zoneHours;
    uint16_t capacity;
    uint16_t classCount;
    uint16_t openMinute;  // hhmm in the file, minutes of day after loading
    uint16_t closeMinute; // 1440 or more: the trading day begins with a night session
    STKCLASS classes[kMaxClasses];
    char ext[4];
};
static_assert(sizeof(MKINFO) == 1743);
static_assert(offsetof(MKINFO, marketType) == 2);
static_assert(offsetof(MKINFO, name) == 3);
static_assert(offsetof(MKINFO, shortName) == 24);
static_assert(offsetof(MKINFO, zoneHours) == 33);
static_assert(offsetof(MKINFO, capacity) == 35);
static_assert(offsetof(MKINFO, classCount) == 37);
static_assert(offsetof(MKINFO, openMinute) == 39);
static_assert(offsetof(MKINFO, closeMinute) == 41);
static_assert(offsetof(MKINFO, classes) == 43);
static_assert(offsetof(MKINFO, ext) == 1739);

// ..\cfg\mkinfo.cfg
struct MKINFO_FILE {
    uint8_t stamp[8];
    uint16_t count; // the low byte is the market count
    MKINFO markets[kMaxMarkets];
};
static_assert(sizeof(MKINFO_FILE) == 223114);
static_assert(offsetof(MKINFO_FILE, count) == 8);
static_assert(offsetof(MKINFO_FILE, markets) == 10);

struct STKINFO {
    uint8_t classIndex;
    uint8_t decimals;
    char code[21];
    char name[21];
    uint32_t divisor; // real price = value / divisor
    uint16_t multiplier;
    uint16_t volumeUnit;
    uint8_t marketIndex;    // set on load
    uint16_t securityIndex; // set on load
};
static_assert(sizeof(STKINFO) == 55);
static_assert(offsetof(STKINFO, code) == 2);
static_assert(offsetof(STKINFO, name) == 23);
static_assert(offsetof(STKINFO, divisor) == 44);
static_assert(offsetof(STKINFO, multiplier) == 48);
static_assert(offsetof(STKINFO, volumeUnit) == 50);
static_assert(offsetof(STKINFO, marketIndex) == 52);
static_assert(offsetof(STKINFO, securityIndex) == 53);

struct STKTRADECODE {
    char code[21];
};
static_assert(sizeof(STKTRADECODE) == 21);

struct BOOKLEVEL {
    uint32_t price;
    uint32_t volume;
};
static_assert(sizeof(BOOKLEVEL) == 8);

struct STKQUOTE {
    uint32_t prevClose;
    uint32_t prevSettle;
    uint32_t prevOpenInterest;
    uint32_t open;
    uint32_t staticExtra;
    uint32_t settle;
    uint32_t limitUp;
    uint32_t limitDown;
    int16_t tradeExtra[3];
    uint32_t high;
    uint32_t low;
    uint32_t last;
    double volume;
    uint32_t openInterest;
    double amount;
    float lastVolume;
    float riseSpeed;
    TICKTIME time;
    BOOKLEVEL bid[kBookLevels];
    BOOKLEVEL ask[kBookLevels];
    uint32_t average;
    double avgVolume;
};
static_assert(sizeof(STKQUOTE) == 254);
// A bit of STKQUOTE::time above the tick time's fields: the quote's volume and last price were raised from
// a reply (the trades or the trend the server answered) and no record of the stream has brought them yet,
// so the time beside them is older than they are.
inline constexpr uint32_t kQuoteTimeRaised = 1u << 31;
static_assert(offsetof(STKQUOTE, settle) == 20);
static_assert(offsetof(STKQUOTE, tradeExtra) == 32);
static_assert(offsetof(STKQUOTE, high) == 38);
static_assert(offsetof(STKQUOTE, last) == 46);
static_assert(offsetof(STKQUOTE, volume) == 50);
static_assert(offsetof(STKQUOTE, openInterest) == 58);
static_assert(offsetof(STKQUOTE, amount) == 62);
static_assert(offsetof(STKQUOTE, lastVolume) == 70);
static_assert(offsetof(STKQUOTE, riseSpeed) == 74);
static_assert(offsetof(STKQUOTE, time) == 78);
static_assert(offsetof(STKQUOTE, bid) == 82);
static_assert(offsetof(STKQUOTE, ask) == 162);
static_assert(offsetof(STKQUOTE, average) == 242);
static_assert(offsetof(STKQUOTE, avgVolume) == 246);

// Memory only: the last five trades, newest first.
struct STKPREVQUOTE {
    int32_t last[5];
    int32_t bid1[5];
    int32_t ask1[5];
};
static_assert(sizeof(STKPREVQUOTE) == 60);

struct STKFINANCE {
    float netAssetsPerShare;
    float earningsPerShare;
    float estEarningsPerShare;
    float netProfit;
    float totalShares;
    float floatShares;
    float totalAssets;
    float totalLiabilities;
    float indexWeight;
};
static_assert(sizeof(STKFINANCE) == 36);

// Payment types of a bond.
enum BondPayType : uint8_t {
    PAY_DISCOUNT = 0,
    PAY_AT_MATURITY = 1,
    PAY_PERIODIC = 2,
};

// One record of BondsInfo.dat; dates are yyyymmdd numbers, 0 for none.
struct BONDINFO_RECORD {
    int16_t marketCode;
    char code[21]; // empty: no bond
    uint8_t extra[64];
    uint32_t issueDate;
    uint32_t valueDate; // first day of interest
    uint32_t maturityDate;
    float term; // years
    float issuePrice;
    float face;
    float coupon; // percent per year
    uint8_t payType; // BondPayType
    uint8_t paymentsPerYear;
};
static_assert(sizeof(BONDINFO_RECORD) == 117);
static_assert(offsetof(BONDINFO_RECORD, issueDate) == 87);
static_assert(offsetof(BONDINFO_RECORD, term) == 99);
static_assert(offsetof(BONDINFO_RECORD, coupon) == 111);
static_assert(offsetof(BONDINFO_RECORD, payType) == 115);

// The file record of a security followed by the figures derived for the day of loading.
struct STKBONDINFO {
    BONDINFO_RECORD rec;
    uint32_t prevCoupon;
    uint32_t nextCoupon;
    int32_t daysToMaturity;
    uint32_t accruedDays;
    uint32_t daysToNextCoupon;
    uint32_t payments; // payments left, the next one included
    double accrued;    // in units of the face value
    uint8_t zero[16];
    double priceAtCoupon;
};
static_assert(sizeof(STKBONDINFO) == 173);
static_assert(offsetof(STKBONDINFO, prevCoupon) == 117);
static_assert(offsetof(STKBONDINFO, accrued) == 141);
static_assert(offsetof(STKBONDINFO, priceAtCoupon) == 165);

// One record of BondValue.dat: conversion factors x 1 000 000 against the four treasury-futures
// delivery months, 0 for none.
struct STKBONDVALUE {
    int16_t marketCode;
    char code[21];
    uint8_t extra[20];
    int32_t factor[4]; // TF03, TF06, TF09, TF12
};
static_assert(sizeof(STKBONDVALUE) == 59);
static_assert(offsetof(STKBONDVALUE, factor) == 43);

// ---- Blocks.

// Block\BlockType.idx entry after the 4-byte header.
struct BLOCKTYPE_ENTRY {
    uint8_t typeId;
    char name[36];
};
static_assert(sizeof(BLOCKTYPE_ENTRY) == 37);

// Block\Block<type id>.idx: 5 header bytes and a count, then the entries.
struct BLOCKINDEX_HEAD {
    uint8_t head[5];
    uint32_t count;
};
static_assert(sizeof(BLOCKINDEX_HEAD) == 9);
struct BLOCKINDEX_ENTRY {
    uint32_t blockNumber; // names Block\<number>.dat
    char name[17];
    uint32_t stamp;
};
static_assert(sizeof(BLOCKINDEX_ENTRY) == 25);

// Block\<number>.dat: header, then the member entries.
struct BLOCKDAT_HEAD {
    uint8_t typeId;
    uint32_t blockNumber;
    uint16_t count;
};
static_assert(sizeof(BLOCKDAT_HEAD) == 7);
struct BLOCKDAT_ENTRY {
    int16_t marketCode;
    char code[21];
};
static_assert(sizeof(BLOCKDAT_ENTRY) == 23);

struct BLOCKMEMBER {
    uint16_t market;
    uint8_t cls;
    int16_t index;
    uint16_t position;
    uint16_t editA; // set to 0 by the editors
    uint32_t editB;
};
static_assert(sizeof(BLOCKMEMBER) == 13);

// usrmkt.dat: a 40-byte header, then these records.
enum UserMarketNodeKind : uint8_t {
    UMNODE_BRANCH = 0,
    UMNODE_GROUP = 1,
    UMNODE_STOCK = 2,
};
struct USRMKT_RECORD {
    int16_t id;
    int16_t parentId; // -1 for a root
    char name[21];
    uint8_t nodeKind;
    int16_t marketCode;
    char code[65]; // class name or "ALLGRP", security code, or byte 0 the submenu flag of a branch
};
static_assert(sizeof(USRMKT_RECORD) == 93);
static_assert(offsetof(USRMKT_RECORD, nodeKind) == 25);
static_assert(offsetof(USRMKT_RECORD, code) == 28);

// ntblhead.<ext>: header of the last name-table reply.
struct NTBLHEAD {
    uint32_t versionA;
    uint16_t versionB;
    uint16_t marketCode;
    uint16_t first;
    uint16_t count;
    uint16_t total;
};
static_assert(sizeof(NTBLHEAD) == 14);

#pragma pack(pop)
