// Storing the trade parameters: the general settings on the parameters dialog's OK (the installation's
// order-entry mode, then every key of the account's file in its order), the list layout at the moment it
// changes, a product's value into its section and into every contract-table entry of the product. Each key
// is written on its own; a failed write leaves the old value in the file while memory keeps the new one.
#pragma once

#include <string>

// Rule 1: SimpleUI of the installation's copy, then the account's keys.
void StoreTradeSettings(const std::string& accountIni, const std::string& installIni);
// Rule 2: [UI] Left, LayOut1, LayOut2 of the account's copy (memory is not changed here).
void StoreListLayout(const std::string& accountIni, int left, int layout1, int layout2);
// One of the list layout keys ("Left", "LayOut1", "LayOut2"), written the moment the user changes it.
void StoreListLayoutKey(const std::string& accountIni, const char* key, int value);

// The per-product values.
enum class ProductValue { DefVol, DefCloseVol, DefaultHeage };
// Rule 3: the value under the product key in its section, and in every table entry of that product.
void StoreProductValue(const std::string& accountIni, const char* productKey, ProductValue which, int value);
// Rule 3 for the automatic stops of one side (0 buy, 1 sell): "%u,%u,%u" of stop, take-profit and trailing.
void StoreProductAutoStops(const std::string& accountIni, const char* productKey, int side, unsigned stop,
                           unsigned takeProfit, unsigned trailing);

// The trade log's snapshot of the trading settings in force (3004).
void LogTradeSettingsSnapshot();
