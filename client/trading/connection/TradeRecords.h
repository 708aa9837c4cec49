// The trading records: the fixed layouts that cross the boundary to the trader library and its server
// (orders, fills, positions, instruments, banks, transfer history and the small event records), the
// client's own rows built from them, the one-character codes inside them and the tables that hold them.
//
// The wire records are packed and carry explicit padding: every offset below is part of the interface
// (the trader library fills them, Pending.dat and Contract.dat store them). Text fields are zero-padded
// GBK or ASCII; integers are little-endian; f64 is an IEEE double. This header stands alone (the trader
// library and the trading server include it too); the in-memory rows are in TradeBooks.h.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- One-character codes, stored as the ASCII character.
namespace DirectionCode {
constexpr char Buy = '0'; // orders, fills, max-volume replies
constexpr char Sell = '1';
constexpr char Long = '2'; // positions
constexpr char Short = '3';
} // namespace DirectionCode

namespace OffsetCode {
constexpr char Open = '0';            // 订立
constexpr char Close = '1';           // 转让
constexpr char ForceClose = '2';      // 强转
constexpr char CloseToday = '3';      // 转今
constexpr char CloseYesterday = '4';  // 转昨
constexpr char CloseTodayFirst = '6'; // 转今优先
constexpr char DesignatedClose = '7'; // 指定转让
} // namespace OffsetCode

namespace HedgeCode {
constexpr char Speculation = '1'; // 投机
constexpr char Arbitrage = '2';   // 套利
constexpr char Hedge = '3';       // 保值
} // namespace HedgeCode

namespace PriceTypeCode {
constexpr char Market = '1'; // 市价
constexpr char Limit = '2';
constexpr char Best = '3'; // 最优价
} // namespace PriceTypeCode

namespace OrderStatusCode {
constexpr char AllTraded = '0';
constexpr char PartTradedQueueing = '1';
constexpr char PartTradedNotQueueing = '2';
constexpr char NoTradeQueueing = '3';
constexpr char NoTradeNotQueueing = '4';
constexpr char Canceled = '5';
constexpr char Unknown = 'a';     // shown as being submitted
constexpr char OpenTrigger = 'p'; // kept locally until the market opens, never sent yet
} // namespace OrderStatusCode

namespace SubmitStatusCode {
constexpr char InsertSubmitted = '0';
constexpr char CancelSubmitted = '1';
constexpr char ModifySubmitted = '2';
constexpr char Accepted = '3';
constexpr char InsertRejected = '4';
constexpr char CancelRejected = '5';
constexpr char ModifyRejected = '6';
} // namespace SubmitStatusCode

#pragma pack(push, 1)

// One order (events 13 and 21), kept in the order book and stored in Pending.dat.
struct CXemoOrderField {
    char ExchangeId[8];
    char Contract[32];    // at most 31 characters
    char OrderExtra1[8];  // the library's, carried unchanged
    char OrderExtra2[16]; // the library's, carried unchanged
    char StatusText[64];  // the trading system's remark
    char OrderRef[13];    // 委托号, numeric text; the key of the order book
    char Direction;       // '0' / '1'
    char OffsetFlag;
    char HedgeFlag;
    char ExchangeOrderNo[21]; // empty until accepted
    char SubmitStatus;
    char OrderStatus;
    char PriceType;
    double LimitPrice;      // 0 for a market order
    int32_t Volume;         // 0 marks a fill notice
    int32_t VolumeTraded;   // in a fill notice the volume of this one fill
    int32_t VolumeLeft;     // in a fill notice the volume still open after it; 0 in the book
    int32_t OrderReserved1; // the library's; 0 in the book entry after every merge
    int32_t OrderReserved2; // the library's, carried unchanged
    char InsertTime[9];     // hh:mm:ss
    char CancelTime[9];     // hh:mm:ss
    char TradeNo[21];       // of the latest fill
    char Pad[5];
};
static_assert(sizeof(CXemoOrderField) == 240);
static_assert(offsetof(CXemoOrderField, Contract) == 8);
static_assert(offsetof(CXemoOrderField, OrderExtra1) == 40);
static_assert(offsetof(CXemoOrderField, OrderExtra2) == 48);
static_assert(offsetof(CXemoOrderField, StatusText) == 64);
static_assert(offsetof(CXemoOrderField, OrderRef) == 128);
static_assert(offsetof(CXemoOrderField, Direction) == 141);
static_assert(offsetof(CXemoOrderField, OffsetFlag) == 142);
static_assert(offsetof(CXemoOrderField, HedgeFlag) == 143);
static_assert(offsetof(CXemoOrderField, ExchangeOrderNo) == 144);
static_assert(offsetof(CXemoOrderField, SubmitStatus) == 165);
static_assert(offsetof(CXemoOrderField, OrderStatus) == 166);
static_assert(offsetof(CXemoOrderField, PriceType) == 167);
static_assert(offsetof(CXemoOrderField, LimitPrice) == 168);
static_assert(offsetof(CXemoOrderField, Volume) == 176);
static_assert(offsetof(CXemoOrderField, VolumeTraded) == 180);
static_assert(offsetof(CXemoOrderField, VolumeLeft) == 184);
static_assert(offsetof(CXemoOrderField, OrderReserved1) == 188);
static_assert(offsetof(CXemoOrderField, OrderReserved2) == 192);
static_assert(offsetof(CXemoOrderField, InsertTime) == 196);
static_assert(offsetof(CXemoOrderField, CancelTime) == 205);
static_assert(offsetof(CXemoOrderField, TradeNo) == 214);

// One fill (events 12 and 22); the client also builds one from a fill notice.
struct CXemoTradeField {
    char Contract[32];
    char OrderRef[13];
    char TradeNo[21];
    char Direction; // '0' / '1'
    char ExchangeOrderNo[21];
    char OffsetFlag;
    char HedgeFlag;
    char Pad1[6];
    double TradePrice;
    int32_t TradeVolume;
    char TradeTime[9]; // hh:mm:ss
    char Pad2[3];
};
static_assert(sizeof(CXemoTradeField) == 120);
static_assert(offsetof(CXemoTradeField, OrderRef) == 32);
static_assert(offsetof(CXemoTradeField, TradeNo) == 45);
static_assert(offsetof(CXemoTradeField, Direction) == 66);
static_assert(offsetof(CXemoTradeField, ExchangeOrderNo) == 67);
static_assert(offsetof(CXemoTradeField, OffsetFlag) == 88);
static_assert(offsetof(CXemoTradeField, HedgeFlag) == 89);
static_assert(offsetof(CXemoTradeField, TradePrice) == 96);
static_assert(offsetof(CXemoTradeField, TradeVolume) == 104);
static_assert(offsetof(CXemoTradeField, TradeTime) == 108);

// How the three figures of a position are given.
enum PositionPriceForm : uint8_t {
    POSITION_FORM_PRICES = 0,  // figures 1 and 2 are prices
    POSITION_FORM_AMOUNTS = 1, // figures 1 and 2 are money amounts
    POSITION_FORM_PROFIT = 2,  // figure 2 the position profit, figure 3 the reference price
};

// One position (events 11 and 16).
struct CXemoPositionField {
    char Contract[32];
    char Direction; // '2' long, '3' short
    char HedgeFlag;
    uint8_t PriceForm;
    char Pad;
    int32_t Quantity; // rows below 1 are ignored
    double Figure1;   // open average price, or (form 1) the open amount
    double Figure2;   // holding average price, or the holding amount (1), or the position profit (2)
    double Figure3;   // form 2: the reference price of the holding average price
};
static_assert(sizeof(CXemoPositionField) == 64);
static_assert(offsetof(CXemoPositionField, Direction) == 32);
static_assert(offsetof(CXemoPositionField, PriceForm) == 34);
static_assert(offsetof(CXemoPositionField, Quantity) == 36);
static_assert(offsetof(CXemoPositionField, Figure1) == 40);
static_assert(offsetof(CXemoPositionField, Figure2) == 48);
static_assert(offsetof(CXemoPositionField, Figure3) == 56);

// One tradable instrument of the contract list (event 8). The client reads the contract, exchange,
// multiplier, tick and the tradable flag; the product and name are the library's and only carried.
struct CXemoInstrumentField {
    char Contract[32];
    char ExchangeId[8]; // at most 7 characters used
    char ProductId[8];
    char InstrumentName[24];
    int32_t VolumeMultiple;
    char Pad1[4];
    double PriceTick;
    int32_t Tradable; // 0: not taken into the contract table
    char Pad2[4];
};
static_assert(sizeof(CXemoInstrumentField) == 96);
static_assert(offsetof(CXemoInstrumentField, ExchangeId) == 32);
static_assert(offsetof(CXemoInstrumentField, VolumeMultiple) == 72);
static_assert(offsetof(CXemoInstrumentField, PriceTick) == 80);
static_assert(offsetof(CXemoInstrumentField, Tradable) == 88);

// One bank of the bank-futures transfer (events 23, 37, 38).
struct CXemoTransferBankField {
    char BankId[4];
    char BankBranchId[5];
    char BankName[48];
    char BankAccount[32]; // 'X' in the first byte while the client waits for this bank's account
};
static_assert(sizeof(CXemoTransferBankField) == 89);
static_assert(offsetof(CXemoTransferBankField, BankBranchId) == 4);
static_assert(offsetof(CXemoTransferBankField, BankName) == 9);
static_assert(offsetof(CXemoTransferBankField, BankAccount) == 57);

// One row of the money in/out history of the exchange-platform mode (event 25); all text.
struct CXemoTransferDetailField {
    char SerialNo[16];  // 序号
    char InOut[8];      // 出金/入金
    char InOutType[8];  // 出入金类型
    char Amount[32];    // 出入金额
    char PayMethod[8];  // 支付方式
    char Status[8];     // 状态
    char Applicant[32]; // 申请人
    char ApplyTime[20]; // 申请时间, the sort key
    char Remark[32];    // 备注
};
static_assert(sizeof(CXemoTransferDetailField) == 164);
static_assert(offsetof(CXemoTransferDetailField, InOut) == 16);
static_assert(offsetof(CXemoTransferDetailField, InOutType) == 24);
static_assert(offsetof(CXemoTransferDetailField, Amount) == 32);
static_assert(offsetof(CXemoTransferDetailField, PayMethod) == 64);
static_assert(offsetof(CXemoTransferDetailField, Status) == 72);
static_assert(offsetof(CXemoTransferDetailField, Applicant) == 80);
static_assert(offsetof(CXemoTransferDetailField, ApplyTime) == 112);
static_assert(offsetof(CXemoTransferDetailField, Remark) == 132);

// The openable quantity (event 15).
struct CXemoMaxVolumeField {
    char Contract[32];
    char Direction;
    char OffsetFlag;
    char HedgeFlag;
    char Pad;
    int32_t Quantity;
};
static_assert(sizeof(CXemoMaxVolumeField) == 40);
static_assert(offsetof(CXemoMaxVolumeField, Direction) == 32);
static_assert(offsetof(CXemoMaxVolumeField, Quantity) == 36);

// The two funds figures that follow the path of a funds reply (event 10), right after its zero byte.
struct CXemoFundsReply {
    double Available;    // available funds
    double FuturesFunds; // 期货资金 of the transfer page
};
static_assert(sizeof(CXemoFundsReply) == 16);

// The bank balance reply (event 24): the balance stands at byte 16.
struct CXemoBankBalanceField {
    char BankId[4];
    char BankBranchId[5];
    char Pad[7];
    double Balance;
};
static_assert(sizeof(CXemoBankBalanceField) == 24);
static_assert(offsetof(CXemoBankBalanceField, Balance) == 16);

// The margin monitoring centre's credentials (event 35).
struct CXemoCfmmcField {
    char CompanyId[11]; // code of the futures company at the centre
    char UserId[13];    // the investor's user id at the centre
    int32_t KeyId;      // key number
    char Password[24];  // the key or password that goes with it
};
static_assert(sizeof(CXemoCfmmcField) == 52);
static_assert(offsetof(CXemoCfmmcField, UserId) == 11);
static_assert(offsetof(CXemoCfmmcField, KeyId) == 24);
static_assert(offsetof(CXemoCfmmcField, Password) == 28);

// The login reply (event 9): two flag digits, then the path of a text file to show (may be absent).
inline constexpr int kLoginReplyPathOffset = 32;
// A refused cancel (event 7): the order reference, then the refusal text.
inline constexpr int kCancelErrorTextOffset = 13;

// One record of OptionShortcut.dat.
struct OptionShortcut {
    uint8_t Slot; // item number
    char Key;     // key character, 0 for none
    uint8_t Zero[2];
    int32_t Number;
};
static_assert(sizeof(OptionShortcut) == 8);
static_assert(offsetof(OptionShortcut, Number) == 4);

#pragma pack(pop)
