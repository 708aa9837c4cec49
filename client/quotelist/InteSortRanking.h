// The composite ranking's figures: what each of the nine boxes ranks, how the information server's
// ranking files are read into one value per block member, and the rows a box shows.
#pragma once

#include "marketdata/MarketData.h"

#include <cstdint>
#include <string>
#include <vector>

// One row of a ranking box.
struct ISCI {
    char name[21] = {}; // GBK, NUL-terminated
    double price = 0;   // last price; 0 when none
    double value = 0;
    uint32_t flags = 0; // ISCI_*
    STKPTR stock;
};

enum : uint32_t {
    ISCI_VALUE_UP = 0x02,
    ISCI_VALUE_NEUTRAL = 0x04,
    ISCI_VALUE_FLAT = 0x08,
    ISCI_PRICE_UP = 0x20,
    ISCI_PRICE_NONE = 0x40,
    ISCI_PRICE_EQUAL = 0x80,
};

// The ranking kinds, each answered by the server as a file of one record per block member.
enum RankingKind : int {
    RANK_CHANGE = 1,      // today's change
    RANK_ORDER_RATIO = 2, // bid against ask volume
    RANK_AMPLITUDE = 3,
    RANK_VOLUME_RATIO = 4,
    RANK_AMOUNT = 5,
    RANK_CHANGE_5MIN = 6,
};

struct RankingBox {
    const char* title; // UTF-8
    int kind;
    bool descending;
};
inline constexpr int kRankingBoxCount = 9;
extern const RankingBox kRankingBoxes[kRankingBoxCount];

inline constexpr int kRankingMaxMembers = 7168;
// The value of a member that has none; shown as "---".
inline constexpr double kRankingNoValue = 1e15;

// The data code a kind is requested with; 0 for no ranking kind.
int RankingDataCode(int kind);
// The size of one record of a kind's file; 0 for no ranking kind.
int RankingRecordSize(int kind);
// The kind requested after this one; 0 ends the chain.
int NextRankingKind(int kind);
// The value of a member whose record says nothing.
double RankingElseValue(int kind);
// The box a kind fills first and the one it fills second (-1: none).
int RankingFirstBox(int kind);
int RankingSecondBox(int kind);

// Reads a kind's result file into one value per member and returns how many members had a record
// (the records follow the member order); -1, and nothing changed, when the kind is unknown or the file
// cannot be opened. The members past a short file keep the kind's "else" value. Today's change fills a
// missing last or previous settlement price of a member's quote from its record.
int ReadRankingValues(const std::string& path, int kind, const STKPTR* members, int count, double* values);

// The falling box of today's change ranks the members' own quotes.
double QuoteChangeValue(STKPTR stock);

// Ranks the members (reordering them with their values) and fills a box's rows: at most rows, but at
// least 20, and never more than there are members. Only the first `ranked` members are sorted; the
// others (members without a record) follow them in member order.
void RankIntoBox(int kind, STKPTR* stocks, double* values, int count, int ranked, int rows, bool descending,
                 std::vector<ISCI>* items);

// The texts of a row: "---" for no price or no value; the value with three decimals in the order-ratio
// and volume-ratio boxes.
std::string RankingPriceText(double price);
std::string RankingValueText(int box, double value);
