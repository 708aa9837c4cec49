// Contract short names, product keys, typed contract shortcuts and option shortcuts.
#include "trading/connection/ContractNames.h"
#include "ProgramFolder.h"
#include "TradingStore.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace {

// The local date as one number. tm_year counts from 1900 and tm_mon from 0, so 2 March 2026 gives
// (126 + 1900) * 10000 + (2 + 1) * 100 + 2 = 20260302.
int Today() {
    time_t t = time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// A short code yields its leading letters, and a code with none yields the empty string. The long
// code m2609-C-3000 comes back whole, so it does not share the key of the contract m2609.
TEST(ProductKey, LettersOfShortCodesAndLongCodesWhole) {
    const std::pair<const char*, const char*> cases[] = {
        {"cu2606", "cu"},
        {"SR605", "SR"},
        {"i2609", "i"},
        {"IF2606", "IF"},
        {"TL2609", "TL"},
        {"abcdefg", "abcdefg"},
        {"m2609-C-3000", "m2609-C-3000"},
        {"2606", ""},
    };
    for (auto [code, key] : cases)
        EXPECT_STREQ(ProductKeyOfContract(code), key) << code;
}

class ShortNames : public ::testing::Test {
protected:
    void SetUp() override {
        // What is listed depends on the day, so the tests ask ContractOf for codes instead of
        // writing them out.
        universe_ = sim::Universe::Build(Today());
        // A fatal failure in SetUp keeps the test body from running without a store.
        ASSERT_TRUE(InstallTradingStore(universe_));
    }
    void TearDown() override {
        // The table and the names go before the store, because the entries carry securities that
        // were looked up in it.
        FreeContractTable();
        ContractNames.Clear();
        RemoveTradingStore();
    }
    // The contract table of the given trading codes, as the contract list makes it.
    void MakeTable(const std::vector<std::string>& codes) {
        // The block passes to the contract table below; nothing here frees it, and TearDown calls
        // FreeContractTable instead.
        auto* block = static_cast<CContractInfo*>(MemAlloc(codes.size() * sizeof(CContractInfo)));
        for (size_t i = 0; i < codes.size(); ++i) {
            std::strncpy(block[i].Contract, codes[i].c_str(), 31);
            block[i].Security = FindTradeCodeSecurity(codes[i].c_str());
        }
        SetContractTable(block, static_cast<int>(codes.size()));
    }
    // Formats one entry built on the stack, so no contract table is needed. The formatter writes
    // GBK and the tests hold UTF-8, hence the conversion on the way out.
    std::string Name(const std::string& code, bool productForm) {
        CContractInfo c{};
        std::strncpy(c.Contract, code.c_str(), 31);
        c.Security = FindTradeCodeSecurity(code.c_str());
        char out[32];
        FormatContractShortName(&c, out, productForm);
        return plat::GbkToUtf8(out);
    }
    sim::Universe universe_;
};

TEST_F(ShortNames, CodeAndNameOrTheProductForm) {
    std::string cu = ContractOf(universe_, "cu"), iron = ContractOf(universe_, "i");
    ASSERT_FALSE(cu.empty());
    ASSERT_FALSE(iron.empty());
    // The code comes first, then the product's name with the code's digits repeated after it:
    // cu2606 would read "cu2606 沪铜2606".
    EXPECT_EQ(Name(cu, false), cu + " 沪铜" + cu.substr(2));
    EXPECT_EQ(Name(cu, true), "cu 沪铜");
    // A one-letter product gets two blanks before the name.
    EXPECT_EQ(Name(iron, true), "i  铁矿石");
    // A code of thirteen letters is not cut to fit; the general word replaces it.
    EXPECT_EQ(Name("abcdefghijklm", false), "其它");
    EXPECT_EQ(Name("zz9999", false), "zz9999"); // no security: the code alone
}

// The same table is named twice. The plain form gives each of the three contracts its own name;
// the product form joins neighbours of one product, so the two cu contracts share a name and two
// names remain. The second build replaces the names of the first.
TEST_F(ShortNames, RunsOfOneProductShareANameInTheProductForm) {
    std::vector<std::string> codes = {ContractOf(universe_, "cu", 1), ContractOf(universe_, "cu", 2),
                                      ContractOf(universe_, "al", 1)};
    MakeTable(codes);
    BuildContractNames(false);
    EXPECT_EQ(ContractNames.GetCount(), 3);
    BuildContractNames(true);
    ASSERT_EQ(ContractNames.GetCount(), 2);
    // The table is sorted by security: the exchange lists its cu contracts before al.
    const ContractNameList* runs = ContractNames.GetData();
    EXPECT_EQ(plat::GbkToUtf8(runs[0].Name), "cu 沪铜");
    // First and Last are table positions and both belong to the run: 0 to 1 covers the two cu
    // contracts. The single al contract is a run whose First and Last are both 2.
    EXPECT_EQ(runs[0].First, 0);
    EXPECT_EQ(runs[0].Last, 1);
    EXPECT_EQ(plat::GbkToUtf8(runs[1].Name), "al 沪铝");
    EXPECT_EQ(runs[1].First, 2);
    EXPECT_EQ(runs[1].Last, 2);
    EXPECT_NE(FindContract(plat::GbkToUpper(codes[0]).c_str()), nullptr); // ignoring case
    EXPECT_EQ(FindContract("zz9999"), nullptr);
}

class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.UseUserFolder();
        // Both lists are global, so entries left by an earlier test would otherwise be counted
        // here.
        OptionShortcuts.Clear();
        ShortcutNames.Clear();
    }
    std::string File(const std::string& name) { return folder_.User() + name; }
    ProgramFolder folder_;
};

TEST_F(Shortcuts, ContractShortcutsStopAtTheFirstGapAndSkipBadValues) {
    std::string ini = File("Consign.ini");
    plat::IniWriteString("ShortCut", "sc1", "1,cu2606", ini);
    // With sc2 missing, reading ends after sc1, and this entry is not reached although it is
    // sound.
    plat::IniWriteString("ShortCut", "sc3", "3,rb2610", ini);
    LoadContractShortcuts(ini);
    ASSERT_EQ(ShortcutNames.GetCount(), 1);
    EXPECT_STREQ(ShortcutNames.GetData()[0].Code, "1");
    EXPECT_STREQ(ShortcutNames.GetData()[0].Contract, "cu2606");

    // This closes the gap, so reading goes on past it, but a value without a comma yields no
    // shortcut. The same holds for sc4, which names no contract. What remains is sc1, sc3 and sc5;
    // a count of 3 also shows that the second load replaced the first.
    plat::IniWriteString("ShortCut", "sc2", "nocomma", ini);
    plat::IniWriteString("ShortCut", "sc4", "4,", ini);
    plat::IniWriteString("ShortCut", "sc5", "longcode9,SR605", ini);
    LoadContractShortcuts(ini);
    ASSERT_EQ(ShortcutNames.GetCount(), 3);
    EXPECT_STREQ(ShortcutNames.GetData()[1].Code, "3");
    EXPECT_STREQ(ShortcutNames.GetData()[2].Code, "longcod"); // seven characters at most
    SaveContractShortcuts(ini);
    // Saving numbers the shortcuts afresh without gaps, which matters because the next load would
    // stop at one. The old sc3 moves to sc2, the old sc5 to sc3, and the leftover sc4 is removed.
    EXPECT_EQ(plat::IniReadString("ShortCut", "sc2", "", ini), "3,rb2610");
    EXPECT_EQ(plat::IniReadString("ShortCut", "sc3", "", ini), "longcod,SR605");
    EXPECT_FALSE(plat::IniHasKey("ShortCut", "sc4", ini));
}

TEST_F(Shortcuts, OptionShortcutFileDefaultsChangesAndPartialRecords) {
    std::string file = File("OptionShortcut.dat");
    // There is no file yet, so the nine defaults are taken and written out: nine records of 8
    // bytes make 72.
    LoadOptionShortcuts(file);
    ASSERT_EQ(OptionShortcuts.GetCount(), 9);
    EXPECT_EQ(std::filesystem::file_size(file), 72u);
    char key;
    int number;
    FindOptionShortcut(SHORTCUT_CLOSE_TODAY, &key, &number);
    EXPECT_EQ(key, '2');
    EXPECT_EQ(number, 2);
    // An action without a shortcut gives zeros in both results, so the caller's variables do not
    // keep the values of the previous lookup.
    FindOptionShortcut(12, &key, &number);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(number, 0);

    EXPECT_EQ(SetOptionShortcut(SHORTCUT_SELL, '9', 5, file), 1);
    EXPECT_EQ(SetOptionShortcut(12, 'q', -3, file), 1);
    // The sell shortcut was among the nine and is changed in place; action 12 is new and adds a
    // record, so the file grows by 8 bytes to 80.
    EXPECT_EQ(std::filesystem::file_size(file), 80u);
    // Read back, twice (a second login), with a trailing partial record added to the file.
    std::string data;
    plat::ReadWholeFile(file, &data);
    plat::WriteFileAtomic(file, data + "abc");
    LoadOptionShortcuts(file);
    LoadOptionShortcuts(file);
    // The file now has 83 bytes: ten whole records and three bytes that make none. Ten, and not
    // twenty, also shows that a second load replaces the list instead of adding to it.
    ASSERT_EQ(OptionShortcuts.GetCount(), 10);
    FindOptionShortcut(SHORTCUT_SELL, &key, &number);
    EXPECT_EQ(key, '9');
    EXPECT_EQ(number, 5);
    FindOptionShortcut(12, &key, &number);
    EXPECT_EQ(key, 'q');
    EXPECT_EQ(number, -3);
}

} // namespace
