// Contract short names and order shortcuts: the product key and the short display name of a contract,
// the runs of short names over the contract table for the two-step choice, the account's typed contract
// shortcuts ([ShortCut] of its Consign.ini) and its option-shortcut records (OptionShortcut.dat).
#pragma once

#include "trading/connection/TradeBooks.h"

#include <string>

// Slots of the option shortcuts.
enum OptionShortcutSlot : uint8_t {
    SHORTCUT_BUY = 0,
    SHORTCUT_SELL = 1,
    SHORTCUT_OPEN = 2,
    SHORTCUT_CLOSE = 3,
    SHORTCUT_CLOSE_TODAY = 4,
    SHORTCUT_EXTRA1 = 5,
    SHORTCUT_EXTRA2 = 6,
    SHORTCUT_EXTRA3 = 7,
    SHORTCUT_EXTRA4 = 8,
};

// The key under which per-product settings are stored: a code of more than 6 characters is its own key,
// a shorter one its leading characters above '9'. One static buffer, valid until the next call.
const char* ProductKeyOfContract(const char* contract);
const char* ProductKeyOfContract(const CContractInfo* contract);

// [Parameter] SelectContractTwice of ..\cfg\usersetting.ini: short names in the product form.
bool SelectContractTwice();
// The short name of a contract-table entry into a 32-byte buffer (GBK).
void FormatContractShortName(const CContractInfo* contract, char* out);
void FormatContractShortName(const CContractInfo* contract, char* out, bool productForm);
// Rebuilds ContractNames over the (sorted) contract table.
void BuildContractNames();
void BuildContractNames(bool productForm);

// After the contract table was built or rebuilt (sorted): the contract lists of the quick-order boxes, the
// account's contract shortcuts and the short-name runs.
void RefreshContractLists();

// The contract-table entry whose code equals the argument ignoring case, or null.
CContractInfo* FindContract(const char* contract);

// The price decimals of a contract's security in the market store (2 when the contract or its security is
// unknown), and a price as the messages and progress lines show it: with those decimals.
int ContractDecimals(const char* contract);
std::string ContractPriceText(const char* contract, double price);

// Reports a failure to the user (the message boxes of this Part); set by the program.
void ReportShortcutFailure(const std::string& textUtf8);

// [ShortCut] of the account's Consign.ini.
void LoadContractShortcuts();
void SaveContractShortcuts();
void LoadContractShortcuts(const std::string& consignIni);
void SaveContractShortcuts(const std::string& consignIni);

// OptionShortcut.dat of the account.
void LoadOptionShortcuts();
int SaveOptionShortcuts();
void LoadOptionShortcuts(const std::string& file);
int SaveOptionShortcuts(const std::string& file);
// Key and number of the first record of the slot; key 0 and number 0 when there is none.
void FindOptionShortcut(int slot, char* key, int* number);
// Changes the slot's first record or appends one, then rewrites the file; the result of the save.
int SetOptionShortcut(int slot, char key, int number);
int SetOptionShortcut(int slot, char key, int number, const std::string& file);
