// Contract short names and order shortcuts.
#include "trading/connection/ContractNames.h"

#include "foundation/DamagedFiles.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TraderApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

const char kOtherGbk[] = "\xc6\xe4\xcb\xfc"; // 其它

// Slot, key, two zero bytes, number: {4, '2', {0, 0}, 2} gives slot 4 the key 2 and the number 2.
// These records are used when the shortcut file cannot be read.
constexpr OptionShortcut kDefaultShortcuts[] = {
    {0, '1', {0, 0}, 0}, {1, '3', {0, 0}, 1}, {2, '1', {0, 0}, 0}, {3, '3', {0, 0}, 1}, {4, '2', {0, 0}, 2},
    {5, '1', {0, 0}, 0}, {6, '2', {0, 0}, 0}, {7, '3', {0, 0}, 0}, {8, '4', {0, 0}, 0},
};

// Appends text to out (32 bytes) as far as it fits, never splitting a double-byte character.
void AppendFitting(char* out, std::string_view text) {
    // out must already end in a NUL. With 31 bytes used there is room for the terminator alone, so
    // nothing more is added.
    size_t used = std::strlen(out);
    if (used >= 31) return;
    plat::GbkCopy(out + used, 32 - used, text);
}

} // namespace

// The key sits in a static buffer that the next call overwrites, so a caller who needs it longer
// must copy it. A contract of up to six characters is cut before its first digit, "ab1234" giving
// "ab"; a longer one such as "ab1234-C" is returned whole, up to 31 characters.
const char* ProductKeyOfContract(const char* contract) {
    static char key[32];
    std::memset(key, 0, sizeof(key));
    size_t n = strnlen(contract, 31);
    if (n > 6) {
        std::memcpy(key, contract, n);
        return key;
    }
    size_t k = 0;
    // Compared as unsigned so that double-byte characters count as above '9'; as signed values
    // they would be negative and end the key. Signs that sort below the digits, such as '-', end
    // it too.
    while (k<n&& static_cast<unsigned char>(contract[k])> '9') {
        key[k] = contract[k];
        ++k;
    }
    return key;
}

const char* ProductKeyOfContract(const CContractInfo* contract) {
    return ProductKeyOfContract(contract->Contract);
}

bool SelectContractTwice() {
    return plat::IniReadInt("Parameter", "SelectContractTwice", 0, "..\\cfg\\usersetting.ini") != 0;
}

void FormatContractShortName(const CContractInfo* contract, char* out) {
    FormatContractShortName(contract, out, SelectContractTwice());
}

// out must hold 32 bytes. For contract "ab1234" with security name "xyz1234" the product form
// gives "ab xyz" and the full form "ab1234 xyz1234". In the product form the months of one product
// thus get the same text, which BuildContractNames relies on to group them. A contract longer than
// 12 characters gets the fixed text for others instead.
void FormatContractShortName(const CContractInfo* contract, char* out, bool productForm) {
    std::memset(out, 0, 32);
    size_t len = strnlen(contract->Contract, sizeof(contract->Contract));
    if (len > 12) {
        std::memcpy(out, kOtherGbk, sizeof(kOtherGbk) - 1);
        return;
    }
    size_t copied = 0;
    if (productForm) {
        while (copied<len&& static_cast<unsigned char>(contract->Contract[copied])> '9') {
            out[copied] = contract->Contract[copied];
            ++copied;
        }
    } else {
        std::memcpy(out, contract->Contract, len);
        copied = len;
    }
    const STKINFO* info = contract->Security.GetInfo();
    // Without a known security the name is the contract part alone.
    if (!info) return;
    // A one-character code gets a second blank, so its name starts in the same column as that of a
    // two-character code.
    if (copied == 1) AppendFitting(out, " ");
    AppendFitting(out, " ");
    std::string_view name(info->name, strnlen(info->name, sizeof(info->name)));
    if (productForm) {
        size_t end = 0;
        while (end < name.size() && name[end] != ' ' && !(name[end] >= '0' && name[end] <= '9')) {
            // A double-byte character is taken whole (its trail byte may look like a digit).
            end += plat::IsGbkLeadByte(static_cast<uint8_t>(name[end])) && end + 1 < name.size() ? 2 : 1;
        }
        name = name.substr(0, end);
    }
    AppendFitting(out, name);
}

// The setting is read from its file once here and passed down, not once for each contract.
void BuildContractNames() {
    BuildContractNames(SelectContractTwice());
}

// Folds neighbouring contracts with the same short name into one record holding the first and last
// index. Names X, X, Y give X with 0 to 1 and Y with 2 to 2. Each name is compared with the
// current run alone, so a name that returns after a different one starts a second record; the
// order of ContractTable decides the grouping.
void BuildContractNames(bool productForm) {
    ContractNames.Clear();
    ContractNameList run{};
    bool open = false;
    for (int i = 0; i < ContractTable.count; ++i) {
        char name[32];
        FormatContractShortName(&ContractTable.entries[i], name, productForm);
        if (open && std::strncmp(name, run.Name, sizeof(name)) == 0) continue;
        if (open) {
            run.Last = i - 1;
            ContractNames.Add(run);
        }
        std::memcpy(run.Name, name, sizeof(name));
        run.First = i;
        open = true;
    }
    // The loop closes a run when the name changes, so the last run is still open here. With an
    // empty table there is none.
    if (open) {
        run.Last = ContractTable.count - 1;
        ContractNames.Add(run);
    }
}

// The result points into ContractTable itself, so it is good only as long as the table's entries
// stay in place. Case is ignored and the first match wins.
CContractInfo* FindContract(const char* contract) {
    std::string_view want(contract, strnlen(contract, 32));
    for (int i = 0; i < ContractTable.count; ++i) {
        CContractInfo& c = ContractTable.entries[i];
        if (plat::AsciiEqualNoCase(std::string_view(c.Contract, strnlen(c.Contract, sizeof(c.Contract))),
                                   want))
            return &c;
    }
    return nullptr;
}

// A null or unknown contract, or one without a valid security, gets 2 decimals; ContractPriceText
// then writes 12.5 as "12.50".
int ContractDecimals(const char* contract) {
    const CContractInfo* entry = contract ? FindContract(contract) : nullptr;
    const STKINFO* info = entry && entry->Security.IsValid() ? entry->Security.GetInfo() : nullptr;
    return info ? std::clamp<int>(info->decimals, 0, 6) : 2;
}

std::string ContractPriceText(const char* contract, double price) {
    char b[64];
    std::snprintf(b, sizeof(b), "%.*f", ContractDecimals(contract), price);
    return b;
}

void ReportShortcutFailure(const std::string& textUtf8) {
    TradeMessage(textUtf8, plat::kTitleError, plat::MB_ICONWARNING | plat::MB_TOPMOST);
}

void LoadContractShortcuts() {
    std::string ini = TradeAccountFile("Consign.ini");
    if (!ini.empty()) LoadContractShortcuts(ini);
}

void SaveContractShortcuts() {
    std::string ini = TradeAccountFile("Consign.ini");
    if (!ini.empty()) SaveContractShortcuts(ini);
}

// Keys are read as sc1, sc2 and so on until one gives nothing, so a gap in the numbers hides all
// that follow. A value without a comma, or with nothing after it, is skipped and reading goes on.
// "a,ab1234" gives the code "a" and the contract "ab1234".
void LoadContractShortcuts(const std::string& consignIni) {
    ShortcutNames.Clear();
    for (int n = 1;; ++n) {
        char key[16], value[32];
        std::snprintf(key, sizeof(key), "sc%i", n);
        if (plat::IniReadString("ShortCut", key, "", value, sizeof(value), consignIni) == 0) break;
        const char* comma = std::strchr(value, ',');
        if (!comma || !comma[1]) continue;
        ShortContractName entry{};
        plat::GbkCopy(entry.Code, sizeof(entry.Code), std::string_view(value, comma - value));
        plat::GbkCopy(entry.Contract, sizeof(entry.Contract), comma + 1);
        if (ShortcutNames.Add(entry) < 0) {
            ReportShortcutFailure("内存不足，部分快捷键设置未能读入。  ");
            return;
        }
    }
}

void SaveContractShortcuts(const std::string& consignIni) {
    // The null key addresses the section as a whole, as in the Windows profile calls. Otherwise,
    // after the list has become shorter, the old higher numbers would follow the new ones and be
    // loaded again.
    plat::IniWriteString("ShortCut", nullptr, nullptr, consignIni);
    for (int i = 0; i < ShortcutNames.GetCount(); ++i) {
        const ShortContractName& e = ShortcutNames.GetData()[i];
        char key[16], value[48];
        std::snprintf(key, sizeof(key), "sc%i", i + 1);
        std::snprintf(value, sizeof(value), "%.*s,%.*s", static_cast<int>(strnlen(e.Code, sizeof(e.Code))),
                      e.Code, static_cast<int>(strnlen(e.Contract, sizeof(e.Contract))), e.Contract);
        plat::IniWriteString("ShortCut", key, value, consignIni);
    }
}

namespace {
std::string OptionShortcutFile() {
    return TradeAccountFile("OptionShortcut.dat");
}

// A record as the program writes it: one of the fifteen quick-order slots, no key or a letter or digit,
// its two zero bytes, and a number the points box can hold (the arrows step one past it).
bool IsShortcutRecord(const OptionShortcut& r) {
    const bool key = r.Key == 0 || (r.Key >= '0' && r.Key <= '9') || (r.Key >= 'A' && r.Key <= 'Z') ||
                     (r.Key >= 'a' && r.Key <= 'z');
    return r.Slot < 15 && key && r.Zero[0] == 0 && r.Zero[1] == 0 && r.Number >= -32768 && r.Number <= 32768;
}

// The bytes of OptionShortcut.dat: the records in list order.
std::string OptionShortcutImage() {
    // The file is the memory image of the records, so a change to the layout of OptionShortcut
    // also changes the file format.
    return std::string(reinterpret_cast<const char*>(OptionShortcuts.GetData()),
                       sizeof(OptionShortcut) * static_cast<size_t>(OptionShortcuts.GetCount()));
}
} // namespace

void LoadOptionShortcuts() {
    std::string file = OptionShortcutFile();
    if (!file.empty()) LoadOptionShortcuts(file);
}

int SaveOptionShortcuts() {
    std::string file = OptionShortcutFile();
    return file.empty() ? 0 : SaveOptionShortcuts(file);
}

// Defaults are used, and saved at once, only when the file cannot be read. A file that reads as
// empty is not damaged and leaves the list empty.
void LoadOptionShortcuts(const std::string& file) {
    OptionShortcuts.Clear();
    const std::string path = plat::ResolvePath(file);
    ReleaseDamagedFile(path);
    std::string data;
    if (!plat::ReadWholeFile(path, &data)) {
        for (const OptionShortcut& r : kDefaultShortcuts)
            OptionShortcuts.Add(r);
        SaveOptionShortcuts(file);
        return;
    }
    bool damaged = data.size() % sizeof(OptionShortcut) != 0;
    for (size_t at = 0; at + sizeof(OptionShortcut) <= data.size(); at += sizeof(OptionShortcut)) {
        OptionShortcut r;
        std::memcpy(&r, data.data() + at, sizeof(r));
        if (!IsShortcutRecord(r)) {
            damaged = true;
            // Records have a fixed size, so a bad one can be left out without losing the start of
            // the next.
            continue;
        }
        if (OptionShortcuts.Add(r) < 0) break;
    }
    // A file that ends in part of a record, or holds records the program never writes, is damaged: the
    // sound records are used, and the file stays as it is, its copy beside it, until the keys change.
    if (damaged)
        ReportDamagedFile(
            KeepDamagedFile(path, data, "已损坏，只读取了其中完好的快捷键", "快捷键", OptionShortcutImage()));
}

int SaveOptionShortcuts(const std::string& file) {
    const std::string path = plat::ResolvePath(file);
    const std::string data = OptionShortcutImage();
    // This comes before the write, which would replace the damaged file being kept. The 1 returned
    // here means success although nothing was written.
    if (KeepsDamagedFile(path, data)) return 1;
    return plat::WriteFileAtomic(path, data) ? 1 : 0;
}

// key must not be null, number may be. A slot without a record gives key 0 and number 0, the same
// as a record that has no key.
void FindOptionShortcut(int slot, char* key, int* number) {
    *key = 0;
    if (number) *number = 0;
    for (int i = 0; i < OptionShortcuts.GetCount(); ++i) {
        const OptionShortcut& r = OptionShortcuts.GetData()[i];
        if (r.Slot != slot) continue;
        *key = r.Key;
        if (number) *number = r.Number;
        return;
    }
}

int SetOptionShortcut(int slot, char key, int number) {
    std::string file = OptionShortcutFile();
    return file.empty() ? 0 : SetOptionShortcut(slot, key, number, file);
}

// Changes the slot's record in place or appends a new one, then writes the whole list. The slot
// must be below 15, or the loader will reject the record. A result of 0 from the save leaves the
// change in memory.
int SetOptionShortcut(int slot, char key, int number, const std::string& file) {
    OptionShortcut* items = OptionShortcuts.GetData();
    int i = 0;
    while (i < OptionShortcuts.GetCount() && items[i].Slot != slot)
        ++i;
    if (i < OptionShortcuts.GetCount()) {
        items[i].Key = key;
        items[i].Number = number;
    } else {
        OptionShortcut r{static_cast<uint8_t>(slot), key, {0, 0}, number};
        if (OptionShortcuts.Add(r) < 0) return 0;
    }
    return SaveOptionShortcuts(file);
}

// Call it after ContractTable has changed: the names hold indexes into that table, and both boxes
// are filled in its order.
void RefreshContractLists() {
    TradePanelView& view = TradeView();
    view.ClearItems(TradeCtl::XPComboBoxF1);
    view.ClearItems(TradeCtl::XPComboBox8);
    for (TradeCtl box : {TradeCtl::XPComboBoxF1, TradeCtl::XPComboBox8})
        for (int i = 0; i < ContractTable.count; ++i)
            view.AddItem(box, std::string(ContractTable.entries[i].Contract,
                                          strnlen(ContractTable.entries[i].Contract, 32)));
    LoadContractShortcuts();
    BuildContractNames();
}
