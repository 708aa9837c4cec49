// The quote column ids that every quote table, the status bar and the server's sort data share.
#pragma once

#include <cstdint>

// Gives each quote column a fixed one-byte number, from 0 to 89 without gaps, and tells which
// columns hold a plain price record. The numbers are exchanged as values, so an existing one must
// not be moved or reused. IsPriceRecordColumn takes an int, so a raw id can be tested before it is
// known to name a column.
enum QuoteColumnId : uint8_t {
    COL_SEQ = 0,
    COL_NAME = 1,
    COL_PRE_SETTLE = 2,
    COL_OPEN = 3,
    COL_HIGH = 4,
    COL_LOW = 5,
    COL_LAST = 6,
    COL_VOLUME = 7,
    COL_AMOUNT = 8,
    COL_CODE = 9,
    COL_CHANGE = 10,
    COL_CHANGE_PCT = 11,
    COL_AMPLITUDE = 12,
    COL_VOLUME_RATIO = 13,
    COL_STRENGTH = 14,
    COL_LS_BALANCE = 15,
    COL_LONG_PROFIT = 16,
    COL_LONG_STOP = 17,
    COL_SHORT_COVER = 18,
    COL_SHORT_STOP = 19,
    COL_ORDER_RATIO = 20,
    COL_SPEED = 21,
    COL_TURNOVER = 22,
    COL_PE = 23,
    COL_LAST_VOL = 24,
    COL_BID = 25,
    COL_ASK = 26,
    COL_SETTLE = 27,
    COL_BID_VOL = 28,
    COL_ASK_VOL = 29,
    COL_OI_CHANGE = 30,
    COL_TIME = 31,
    COL_BID_ASK = 32,
    COL_BID_ASK_VOL = 33,
    COL_PREV_TRADE1 = 34,
    COL_PREV_TRADE2 = 35,
    COL_PREV_TRADE3 = 36,
    COL_PREV_TRADE4 = 37,
    COL_PREV_TRADE5 = 38,
    COL_LIMIT_UP = 39,
    COL_LIMIT_DOWN = 40,
    COL_AVG_BID = 41,
    COL_AVG_ASK = 42,
    COL_TOTAL_BID = 43,
    COL_TOTAL_ASK = 44,
    COL_PRE_CLOSE = 45,
    COL_NET_ASSETS = 46,
    COL_EPS = 47,
    COL_EST_EPS = 48,
    COL_NET_PROFIT = 49,
    COL_TOTAL_SHARES = 50,
    COL_FLOAT_SHARES = 51,
    COL_TOTAL_ASSETS = 52,
    COL_TOTAL_LIAB = 53,
    COL_FLOAT_CAP = 54,
    COL_TOTAL_CAP = 55,
    COL_PRICE_BOOK = 56,
    COL_WEIGHT = 57,
    COL_CONTRIB = 58,
    COL_OPEN_INT = 59,
    COL_AVG_PRICE = 60,
    COL_PRE_OPEN_INT = 61,
    COL_RATE = 62,
    COL_INTEREST = 63,
    COL_FULL_PRICE = 64,
    COL_BP = 65,
    COL_TF03_BASIS = 66,
    COL_TF06_BASIS = 67,
    COL_TF09_BASIS = 68,
    // Basis and yield ids run in the same order, four apart: COL_TF06_BASIS is 67 and
    // COL_TF06_YIELD is 71.
    COL_TF12_BASIS = 69,
    COL_TF03_YIELD = 70,
    COL_TF06_YIELD = 71,
    COL_TF09_YIELD = 72,
    COL_TF12_YIELD = 73,
    COL_INTRINSIC = 74,
    COL_TIME_VALUE = 75,
    COL_EXPIRY = 76,
    COL_EXERCISE_BEGIN = 77,
    COL_EXERCISE_END = 78,
    COL_OPTION_TYPE = 79,
    COL_EXERCISE_RATIO = 80,
    COL_STRIKE = 81,
    COL_LEVERAGE = 82,
    COL_PREMIUM = 83,
    COL_HIST_VOL = 84,
    COL_IMPL_VOL = 85,
    COL_MONEYNESS = 86,
    COL_REAL_LEVERAGE = 87,
    // kQuoteColumnCount does not follow the enum by itself; an id added after this one needs the
    // count raised too.
    COL_LAST_TAX = 88,
    COL_AVG_TAX = 89,
};

// Ids 0 to 89 have a title; the others have neither title nor value.
inline constexpr int kQuoteColumnCount = 90;

// Columns whose sort records (the server's and the option tables') carry one price of the security.
constexpr bool IsPriceRecordColumn(int c) {
    // The ids are listed singly because they form no single range: 2 to 6, 25 to 27, 45 and 60.
    switch (c) {
    case COL_PRE_SETTLE:
    case COL_OPEN:
    case COL_HIGH:
    case COL_LOW:
    case COL_LAST:
    case COL_BID:
    case COL_ASK:
    case COL_SETTLE:
    case COL_PRE_CLOSE:
    case COL_AVG_PRICE:
        return true;
    // Values outside the enum, such as -1 or 200, also end here, and so does a new column until it
    // is listed above.
    default:
        return false;
    }
}
