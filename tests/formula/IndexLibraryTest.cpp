// The indicator library and its files: round trips of the library, parameter and export files, damaged
// files refused with their messages and nothing lost, the keys as settings, and the shipped system
// library (every indicator compiles and calculates over the simulated market's day bars; MACD, KDJ, RSI
// and BOLL match values worked out here).
#include "formula/IndexLibrary.h"
#include "FormulaFixture.h"
#include "HistoryFiles.h"
#include "PriceGen.h"
#include "TempDir.h"
#include "Universe.h"
#include "formula/IndexExport.h"
#include "formula/IndexLibrarySource.h"
#include "foundation/DamagedFiles.h"
#include "foundation/DesEnc.h"
#include "foundation/UtilData.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

// The messages the library shows, as "title|text" (UTF-8); a damaged file is told as the program tells
// it, in a warning box.
std::vector<std::string> g_messages;

// The title is put in front by hand because this reporter gets the text alone. The result has the
// same "title|text" form as the library's own errors, so a test can compare both kinds in one
// list.
void CollectDamagedFiles() {
    SetDamagedFileReporter([](const std::string& m) { g_messages.push_back("警告|" + m); });
}

// Each test gets its own temporary directory with a cfg folder for the system file and a user
// folder for the user file. The reporters and UserDataPath are process-wide, so TearDown has to
// reset them or the next test would report into this one's setup and write to a removed directory.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        SetIndexErrorReporter([](const char* text, const char* title, uint32_t) {
            g_messages.push_back(std::string(title) + "|" + text);
        });
        CollectDamagedFiles();
        std::filesystem::create_directories(dir_.Path() + "/cfg");
        std::filesystem::create_directories(dir_.Path() + "/user");
        // The path ends with a slash because file names are appended to it directly; the parameter
        // file of ParamFileTest lands in user/iparam.dat this way.
        std::snprintf(UserDataPath, sizeof(UserDataPath), "%s/user/", dir_.Path().c_str());
        lib_.SetFilePaths(SystemFile(), UserFile());
    }
    void TearDown() override {
        SetIndexErrorReporter(nullptr);
        SetDamagedFileReporter(nullptr);
        UserDataPath[0] = 0;
    }
    std::string SystemFile() const { return dir_.Path() + "/cfg/QzIndexS.dat"; }
    std::string UserFile() const { return dir_.Path() + "/user/qzindexu.dat"; }

    // Returns a heap object that the caller must hand on. A group takes it over with AddIndex,
    // while IndexExportFile copies what it gets, so the export tests wrap the result in a
    // unique_ptr.
    static CQzIndex* Make(const char* name, const char* formula, uint32_t flags,
                          std::initializer_list<CQzIndexParam> params = {}, const char* description = "",
                          const char* notes = nullptr, const char* password = "") {
        auto* i = new CQzIndex;
        std::strncpy(i->name, name, 15);
        std::strncpy(i->password, password, 31);
        std::strncpy(i->description, description, 511);
        // Parameters go in before Compile, since the formula refers to them by name:
        // "MA1:MA(CLOSE,M1);" cannot compile until M1 exists.
        for (const CQzIndexParam& p : params)
            i->AddParam(p);
        EXPECT_TRUE(i->Compile(formula, true)) << name << ": " << ErrorOf(*i);
        if (notes) i->SetNotes(notes);
        // Set last, so that the indicator ends up with exactly the flags asked for, whatever
        // compiling does to them.
        i->flags = flags;
        return i;
    }
    static CQzIndexParam Param(const char* name, double lo, double hi, double def, double step,
                               double value) {
        CQzIndexParam p;
        std::strncpy(p.name, name, 31);
        p.minimum = lo;
        p.maximum = hi;
        p.defaultValue = def;
        p.step = step;
        p.value = value;
        return p;
    }
    static CQzIndexGroup* Group(const char* utf8) {
        auto* g = new CQzIndexGroup;
        // The library holds names in GBK while these sources are UTF-8, so a Chinese group name is
        // converted here and again wherever a test looks the group up.
        g->SetName(plat::Utf8ToGbk(utf8));
        return g;
    }

    // Two groups of system and user indicators, one group with user indicators only.
    void Fill(CQzIndexManager& lib) {
        // The order made here is relied on by position elsewhere: GetIndexAt gives 0 MA, 1 MYMA, 2
        // RSI, 3 PLAIN. MA and RSI are system indicators, the other two belong to the user, so
        // each file gets two records.
        CQzIndexGroup* trend = Group("趋势指标");
        trend->AddIndex(Make("MA", "MA1:MA(CLOSE,M1);", INDEX_SYSTEM | 2, {Param("M1", 1, 250, 5, 1, 7)},
                             "均线", "说明"));
        trend->AddIndex(
            Make("MYMA", "X:MA(C,N)*2;", 0, {Param("N", 1, 99, 10, 1, 12)}, "", nullptr, "secret"));
        lib.AddGroup(trend);
        CQzIndexGroup* osc = Group("超买超卖");
        osc->AddIndex(
            Make("RSI", "R:C-REF(C,1);REFLINE:20,80;", INDEX_SYSTEM | INDEX_FUTURE, {}, "相对强弱"));
        lib.AddGroup(osc);
        CQzIndexGroup* mine = Group("我的");
        mine->AddIndex(Make("PLAIN", "P:C;", INDEX_PASSWORD | 1));
        lib.AddGroup(mine);
        // Position 1 is MYMA, the one made with the password "secret". PLAIN has the same flag but
        // an empty password, so both combinations pass through the files.
        lib.GetIndexAt(1)->flags |= INDEX_PASSWORD;
    }

    // compiled: both were compiled (an imported definition is compiled only when a chart copies it).
    static void ExpectSameIndex(const CQzIndex& a, const CQzIndex& b, bool compiled = true) {
        EXPECT_STREQ(a.name, b.name);
        EXPECT_STREQ(a.password, b.password);
        EXPECT_STREQ(a.description, b.description);
        EXPECT_STREQ(a.formula ? a.formula : "", b.formula ? b.formula : "") << a.name;
        EXPECT_STREQ(a.notes ? a.notes : "", b.notes ? b.notes : "") << a.name;
        EXPECT_EQ(a.flags, b.flags) << a.name;
        // Must stop here on a mismatch, because the comparison below reads a.paramCount entries
        // from both arrays.
        ASSERT_EQ(a.paramCount, b.paramCount) << a.name;
        // A byte comparison is stricter than one by value: it also covers the name bytes after the
        // terminator, and doubles have to survive bit for bit.
        EXPECT_EQ(std::memcmp(a.params, b.params, sizeof(CQzIndexParam) * a.paramCount), 0) << a.name;
        if (!compiled) return;
        EXPECT_EQ(a.GetVariableCount(), b.GetVariableCount()) << a.name;
        EXPECT_EQ(a.refLineCount, b.refLineCount) << a.name;
    }
    // Groups are compared by position, indicators by name. FindIndex returns the first match, so
    // the names in a library compared here must be distinct without regard to case.
    void ExpectSameLibrary(const CQzIndexManager& a, const CQzIndexManager& b) {
        const CQzIndexGroup* g = a.firstGroup;
        const CQzIndexGroup* h = b.firstGroup;
        for (; g && h; g = g->next, h = h->next) {
            EXPECT_STREQ(g->name, h->name);
            ASSERT_EQ(g->count, h->count) << g->name;
        }
        // The loop stops at the shorter list; both pointers being null shows that neither library
        // has a group left over.
        EXPECT_EQ(g, nullptr);
        EXPECT_EQ(h, nullptr);
        ASSERT_EQ(a.GetIndexCount(), b.GetIndexCount());
        for (uint32_t n = 0; n < a.GetIndexCount(); ++n) {
            // The library keeps system indicators of a group before its user indicators.
            const CQzIndex* x = a.GetIndexAt(n);
            const CQzIndex* y = b.FindIndex(x->name);
            ASSERT_NE(y, nullptr) << x->name;
            ExpectSameIndex(*x, *y);
        }
    }

    TempDir dir_;
    CQzIndexManager lib_;
};

TEST_F(LibraryTest, SavedLibraryReadsBackFieldForField) {
    Fill(lib_);
    ASSERT_TRUE(lib_.Save());
    CQzIndexManager back;
    back.SetFilePaths(SystemFile(), UserFile());
    ASSERT_TRUE(back.Load());
    // The streamed front() is evaluated when the expectation fails, and then the list has an
    // element. With no messages it is not called, so an empty vector does no harm.
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
    ExpectSameLibrary(lib_, back);
    // The stored formula is the upper-cased one.
    EXPECT_STREQ(back.FindIndex("myma")->formula, "X:MA(C,N)*2;");
    // One past the last position gives null, which lets callers walk the library by number until
    // they run out.
    EXPECT_EQ(back.GetIndexAt(back.GetIndexCount()), nullptr);

    // Both files carry the whole group list; the system file has only system records.
    std::string plain;
    ASSERT_TRUE(CDesEnc(IndexLibraryKey()).DecryptBuffer(dir_.Read("cfg/QzIndexS.dat"), &plain));
    // The length 11 is given explicitly because the literal contains zero bytes: seven letters and
    // the four bytes 1, 0, 0, 0. Without it the string would end after the 1 and the comparison
    // would fail.
    EXPECT_EQ(plain.substr(0, 11), std::string("QzIndex\x01\0\0\0", 11));
    EXPECT_NE(plain.find(plat::Utf8ToGbk("我的")), std::string::npos);
    EXPECT_EQ(plain.find("MYMA"), std::string::npos);
    EXPECT_EQ(plain, lib_.BuildPlain(true));
    // An indicator without description, notes and parameters: three zero words and a zero count.
    const std::string user = back.BuildPlain(false);
    const size_t at = user.find("PLAIN");
    ASSERT_NE(at, std::string::npos);
    // A record starts with the name in 16 bytes and the password in 32, so offset 48 is the first
    // byte after them. The eight bytes there are the three lengths and the parameter count, two
    // bytes each.
    EXPECT_EQ(user.substr(at + 48, 8), std::string(8, '\0'));
}

TEST_F(LibraryTest, LookupsCopiesAndGroupMerging) {
    Fill(lib_);
    ASSERT_TRUE(lib_.Save());
    // A user group named like a system group (any case) gets its indicators after the system ones.
    CQzIndexManager other;
    // The second library writes its system half to another file. The user file is the shared one
    // and is replaced, so MYMA and PLAIN are gone while the system file still holds MA and RSI.
    other.SetFilePaths(dir_.Path() + "/cfg/other.dat", UserFile());
    CQzIndexGroup* g = Group("趋势指标");
    g->AddIndex(Make("ma", "Y:O;", 0));
    other.AddGroup(g);
    ASSERT_TRUE(other.Save());

    CQzIndexManager back;
    back.SetFilePaths(SystemFile(), UserFile());
    EXPECT_TRUE(back.Load());
    const CQzIndexGroup* trend = back.FindGroup(plat::Utf8ToGbk("趋势指标").c_str());
    ASSERT_NE(trend, nullptr);
    // One from each file: the system MA and the user's "ma". The group is not made twice although
    // both files name it.
    ASSERT_EQ(trend->count, 2u);
    EXPECT_STREQ(trend->first->name, "MA");
    EXPECT_STREQ(trend->first->next->name, "ma");
    // The same name twice: the first in group order wins, compared without case.
    EXPECT_EQ(back.FindIndex("Ma"), trend->first);
    EXPECT_EQ(back.GetIndexAt(1), trend->first->next);

    CQzIndex copy;
    ASSERT_TRUE(back.GetIndexCopy("ma", &copy));
    // One parameter tells which of the two was copied: the system MA has M1, the user's "Y:O;" has
    // none.
    EXPECT_EQ(copy.paramCount, 1u);
    EXPECT_EQ(copy.GetVariableCount(), 1);
    CQzIndex none;
    EXPECT_FALSE(back.GetIndexCopy("NOSUCH", &none));
    // A failed lookup leaves its reason in the object that was to receive the copy, so the caller
    // can show it from there.
    EXPECT_EQ(ErrorOf(none), "指标未定义");
}

TEST_F(LibraryTest, DamagedFilesAreRefusedWithTheirMessagesAndNothingIsLost) {
    Fill(lib_);
    ASSERT_TRUE(lib_.Save());
    const std::string system = dir_.Read("cfg/QzIndexS.dat");
    const std::string user = dir_.Read("user/qzindexu.dat");
    CDesEnc cipher(IndexLibraryKey());
    std::string userPlain;
    ASSERT_TRUE(cipher.DecryptBuffer(user, &userPlain));

    // One row per kind of damage. The indicator count shows what survived: 2 is the system half
    // alone (MA and RSI), 3 means one record of the four was lost, 0 that loading stopped at the
    // system file and the user's indicators were not taken either.
    struct Case {
        const char* what;
        std::string systemBytes, userBytes;
        bool loaded;
        uint32_t indicators;
        const char* message; // the first message, or "" (a damaged user file: what the keeper says of it)
        bool userKept;
    };
    std::string badMagic, cutUser, badFormula;
    std::string plain = lib_.BuildPlain(true);
    // Changed before encrypting with the right key, so the file decrypts properly and it is the
    // header check that refuses it. Rows that damage the encrypted bytes stop one step earlier,
    // with another message.
    plain[0] = 'X';
    cipher.EncryptBuffer(plain, &badMagic);
    // Thirty bytes off the plain text cut into the last record, PLAIN, while the encryption stays
    // intact. MYMA comes before it and is still read, which gives 2 + 1 = 3 indicators.
    cipher.EncryptBuffer(userPlain.substr(0, userPlain.size() - 30), &cutUser);
    std::string badUserMagic;
    cipher.EncryptBuffer("X" + userPlain.substr(1), &badUserMagic);
    {
        std::string p = lib_.BuildPlain(true);
        const size_t at = p.find("MA1:MA(CLOSE,M1);");
        // The replacement has the same 17 characters, so the stored lengths still fit and the
        // record is read whole. M9 is not a parameter of MA, so compiling fails and MA alone is
        // dropped, leaving RSI, MYMA and PLAIN.
        p.replace(at, 17, "MA1:MA(CLOSE,M9);");
        cipher.EncryptBuffer(p, &badFormula);
    }
    // DES works in blocks of eight bytes. Cutting 8 removes a whole block and leaves a length that
    // still divides evenly; cutting 3 leaves a broken block, so the two rows take different routes
    // to the same refusal. A missing user file makes Load return false too, but without a message,
    // since nothing is damaged.
    const Case cases[] = {
        {"truncated system file", system.substr(0, system.size() - 8), user, false, 0,
         "错误|读取系统指标配置文件时出现错误，请重新安装本软件。  ", false},
        {"system file cut inside its last block", system.substr(0, system.size() - 3), user, false, 0,
         "错误|读取系统指标配置文件时出现错误，请重新安装本软件。  ", false},
        {"system file of another key", std::string(system).replace(10, 1, "?"), user, false, 0,
         "错误|读取系统指标配置文件时出现错误，请重新安装本软件。  ", false},
        {"system file with a wrong magic", badMagic, user, false, 0,
         "错误|系统指标配置文件出错，请重新安装本软件。  ", false},
        {"no user file", system, "", false, 2, "", false},
        {"user file of another key", system, std::string(user).replace(12, 1, "?"), false, 2,
         "无法解密，未能读取其中的自定义指标", true},
        {"user file cut inside its last block", system, user.substr(0, user.size() - 3), false, 2,
         "无法解密，未能读取其中的自定义指标", true},
        {"user file damaged part-way", system, cutUser, true, 3, "已损坏，只读取了其中完好的自定义指标",
         true},
        {"user file without the header", system, badUserMagic, false, 2, "格式不对，未能读取其中的自定义指标",
         true},
        {"a formula that no longer compiles", badFormula, user, true, 3,
         "提示|部分技术分析指标未能导入，这些指标可能是由较新版本的软件所生成。  ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_messages.clear();
        CollectDamagedFiles();
        // Both leftovers of the previous row must go: an old ".damaged" copy would satisfy the
        // existence check below, and an old user file would spoil the row that needs none.
        std::filesystem::remove(UserFile() + ".damaged");
        std::filesystem::remove(UserFile());
        dir_.Write("cfg/QzIndexS.dat", c.systemBytes);
        // Empty bytes stand for a file that does not exist, not for one of zero length.
        if (!c.userBytes.empty()) dir_.Write("user/qzindexu.dat", c.userBytes);
        CQzIndexManager back;
        back.SetFilePaths(SystemFile(), UserFile());
        EXPECT_EQ(back.Load(), c.loaded);
        EXPECT_EQ(back.GetIndexCount(), c.indicators);
        if (c.userKept) {
            // The user is told which file and where its copy is; the copy holds its bytes.
            ASSERT_EQ(g_messages.size(), 1u);
            EXPECT_EQ(g_messages.front(), "警告|文件 " + UserFile() + " " + c.message + "，原文件已另存为 " +
                                              UserFile() +
                                              ".damaged。在修改自定义指标之前，该文件不会被改写。");
            EXPECT_EQ(dir_.Read("user/qzindexu.dat.damaged"), c.userBytes);
        } else if (*c.message) {
            // Just the first message is compared; for these rows others may follow it.
            ASSERT_FALSE(g_messages.empty());
            EXPECT_EQ(g_messages.front(), c.message);
        } else {
            EXPECT_TRUE(g_messages.empty());
        }
        EXPECT_EQ(std::filesystem::exists(UserFile() + ".damaged"), c.userKept);
        // A damaged user file is not written over before the user's indicators change.
        back.Save();
        if (c.userKept) EXPECT_EQ(dir_.Read("user/qzindexu.dat"), c.userBytes);
        // A system file that was not read whole is never written over.
        back.Save();
        // This holds for the row with the bad formula as well: MA is absent from the loaded
        // library, yet its record must stay in the file, or saving would delete an indicator that
        // a newer program could still read.
        EXPECT_EQ(dir_.Read("cfg/QzIndexS.dat"), c.systemBytes);
    }
}

// A system file damaged part-way: what could be read is used, its bytes are kept beside it, and the
// file is written again once a system indicator is edited, so that the edit is not lost.
TEST_F(LibraryTest, SystemEditsAfterADamagedSystemFileAreSaved) {
    Fill(lib_);
    ASSERT_TRUE(lib_.Save());
    CDesEnc cipher(IndexLibraryKey());
    const std::string plain = lib_.BuildPlain(true);
    std::string cut;
    // The cut is made in the plain text, so decryption succeeds and reading breaks off near the
    // end. MA is stored ahead of the cut and remains available for the edit below.
    ASSERT_TRUE(cipher.EncryptBuffer(plain.substr(0, plain.size() - 30), &cut));
    dir_.Write("cfg/QzIndexS.dat", cut);
    g_messages.clear();

    CQzIndexManager back;
    back.SetFilePaths(SystemFile(), UserFile());
    back.Load();
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages.front(), "警告|文件 " + SystemFile() +
                                      " 已损坏，只读取了其中完好的系统指标，原文件已另存为 " + SystemFile() +
                                      ".damaged。在修改系统指标之前，该文件不会被改写。");
    EXPECT_EQ(dir_.Read("cfg/QzIndexS.dat.damaged"), cut);
    // Nothing changed: the damaged file stays as it is.
    EXPECT_TRUE(back.Save());
    EXPECT_EQ(dir_.Read("cfg/QzIndexS.dat"), cut);

    CQzIndex* ma = back.FindIndex("MA");
    ASSERT_NE(ma, nullptr);
    // The field is written directly and no method is told of the change, so Save has to find out
    // by itself that the system part differs from what was loaded.
    std::snprintf(ma->description, sizeof ma->description, "%s", "edited");
    EXPECT_TRUE(back.Save());
    CQzIndexManager again;
    again.SetFilePaths(SystemFile(), UserFile());
    EXPECT_TRUE(again.Load());
    ASSERT_NE(again.FindIndex("MA"), nullptr);
    EXPECT_STREQ(again.FindIndex("MA")->description, "edited");
    // The rewrite replaces the file but not the copy beside it, so the bytes of the damaged file
    // can still be recovered after the edit.
    EXPECT_EQ(dir_.Read("cfg/QzIndexS.dat.damaged"), cut);
}

TEST_F(LibraryTest, UserLibraryIsSavedWhenTheProgramFolderCannotBeWritten) {
    Fill(lib_);
    ASSERT_TRUE(lib_.Save());
    lib_.FindGroup(plat::Utf8ToGbk("我的").c_str())->AddIndex(Make("NEWONE", "N:H;", 0));
    // A new group changes the system file too; its folder cannot be written (a file stands in its place).
    lib_.AddGroup(Group("新组"));
    // A regular file named "blocked" makes "blocked/QzIndexS.dat" impossible to create on any
    // platform and for any account, which folder permissions would not guarantee.
    dir_.Write("blocked", "x");
    lib_.SetFilePaths(dir_.File("blocked/QzIndexS.dat"), UserFile());
    g_messages.clear();
    // The overall result is false because one of the two files failed, but the failure must not
    // keep the user file from being written; the load below looks for NEWONE to prove it.
    EXPECT_FALSE(lib_.Save());
    EXPECT_EQ(g_messages, std::vector<std::string>{"错误|保存指标时出现错误：打开文件失败。  "});
    CQzIndexManager back;
    // The original system path is used again: that file is still the one from the first save, and
    // the user file is the new one.
    back.SetFilePaths(SystemFile(), UserFile());
    back.Load();
    EXPECT_NE(back.FindIndex("NEWONE"), nullptr);
    // No temporary file is left behind, and no plain formula reached the disk.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Path())) {
        EXPECT_EQ(e.path().filename().string().find("qit"), std::string::npos) << e.path();
        std::string bytes;
        plat::ReadWholeFile(e.path().string(), &bytes);
        // "QzIndex" is the clear text that opens a library file, so finding it in the bytes of a
        // file would mean unencrypted content was written. The file names are not part of this
        // check.
        EXPECT_EQ(bytes.find("QzIndex"), std::string::npos) << e.path();
    }
}

TEST_F(LibraryTest, SaveAsyncWritesBothFilesOnItsOwnThread) {
    Fill(lib_);
    ASSERT_TRUE(lib_.SaveAsync());
    // Loading must wait for the thread to finish; without this the files might not exist yet or be
    // only partly written.
    lib_.WaitForSave();
    CQzIndexManager back;
    back.SetFilePaths(SystemFile(), UserFile());
    ASSERT_TRUE(back.Load());
    ExpectSameLibrary(lib_, back);
}

TEST(IndexKeys, TheShippedSettingsHoldTheDefaultKeys) {
    const std::string ini = XEMO_SOURCE_CFG "/Setting.ini";
    // The settings file and the built-in defaults must agree for both keys. If one were changed
    // alone, files encrypted under the one could not be opened under the other.
    EXPECT_EQ(plat::IniReadString(kIndexKeySection, kIndexLibraryKeyName, "", ini), kIndexLibraryKeyDefault);
    EXPECT_EQ(plat::IniReadString(kIndexKeySection, kIndexExportKeyName, "", ini), kIndexExportKeyDefault);
    EXPECT_EQ(std::strlen(kIndexLibraryKeyDefault), 16u);
    EXPECT_STRNE(kIndexLibraryKeyDefault, kIndexExportKeyDefault);
}

// ---- the parameter file

class ParamFileTest : public LibraryTest {
protected:
    // The base SetUp runs first because it sets UserDataPath, where the parameter file is kept.
    // These tests fill the global IndexLibrary instead of lib_, since LoadParamValues and
    // SaveParamValues take no library argument and turn to the global one for their fallback
    // values.
    void SetUp() override {
        LibraryTest::SetUp();
        CQzIndexGroup* g = Group("G");
        // B has the default 0 but the current value 1, so a test can tell whether a slot was
        // filled from the library's current value or from the default.
        g->AddIndex(Make("MACD", "X:C*A+B;", INDEX_SYSTEM,
                         {Param("A", 1, 100, 12, 1, 12), Param("B", -5, 5, 0, 1, 1)}));
        IndexLibrary.AddGroup(g);
        copy_.CopyAndCompile(*IndexLibrary.FindIndex("MACD"));
    }
    void TearDown() override {
        // The global library outlives the fixture; left filled, it would hand a second group G to
        // the next test.
        IndexLibrary.Clear();
        LibraryTest::TearDown();
    }
    std::string ParamPath() const { return dir_.Path() + "/user/iparam.dat"; }
    // value[p][slot] of the record of that name, or NaN.
    double Stored(const char* name, int p, int slot) const {
        std::string data = dir_.Read("user/iparam.dat");
        // The file is 4 header bytes followed by records of 2064: a 16-byte name and 16 parameters
        // times 16 slots of 8-byte doubles (16 + 2048). The bound leaves out an incomplete record
        // at the end.
        for (size_t at = 4; at + 2064 <= data.size(); at += 2064)
            if (plat::GbkCompareNoCase(data.c_str() + at, name) == 0) {
                double v;
                // The parameter is the outer index: p = 1, slot 5 lies at 16 + 8 * 21 = 184 bytes
                // into the record. Copying avoids reading a double from an address that may not be
                // aligned.
                std::memcpy(&v, data.data() + at + 16 + 8 * (16 * p + slot), 8);
                return v;
            }
        // NaN is unequal to everything, itself included, so an expectation on a missing record
        // fails whatever value it wanted.
        return NAN;
    }
    CQzIndex copy_;
};

TEST_F(ParamFileTest, ValuesPerPeriodSlotRoundTrip) {
    // Without a file: the library's current values.
    copy_.params[0].value = 50;
    copy_.LoadParamValues(8);
    // The 50 typed into the copy is overwritten: loading without a stored record restores the
    // library's 12 and does not leave the copy as it was.
    EXPECT_EQ(copy_.params[0].value, 12);

    // The first save into slot 5: slot 5 takes the current values, the other slots the library's.
    copy_.params[0].value = 30;
    copy_.params[1].value = -2;
    copy_.SaveParamValues(5);
    EXPECT_EQ(dir_.Read("user/iparam.dat").size(), 4u + 2064);
    EXPECT_EQ(Stored("MACD", 0, 5), 30);
    EXPECT_EQ(Stored("MACD", 1, 5), -2);
    // Slot 4 shows the library's 12 and not the copy's 30, so an edit for one period does not leak
    // into the others. Slot 15 of B below holds 1, the current value, not the default 0.
    EXPECT_EQ(Stored("MACD", 0, 4), 12);
    EXPECT_EQ(Stored("MACD", 1, 15), 1);
    // Saving into slot 8 changes only slot 8.
    copy_.params[0].value = 40;
    copy_.SaveParamValues(8);
    EXPECT_EQ(Stored("MACD", 0, 8), 40);
    EXPECT_EQ(Stored("MACD", 0, 5), 30);
    // Slot 0 writes all sixteen.
    copy_.params[0].value = 20;
    copy_.SaveParamValues(0);
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(Stored("MACD", 0, s), 20);
    // Still one record after three saves: a save finds the record by name and replaces it in
    // place.
    EXPECT_EQ(dir_.Read("user/iparam.dat").size(), 4u + 2064);

    // Another indicator's record is appended; the names match without case.
    CQzIndex other;
    std::strcpy(other.name, "kdj");
    other.AddParam(Param("N", 1, 100, 9, 1, 9));
    other.SaveParamValues(3);
    EXPECT_EQ(dir_.Read("user/iparam.dat").size(), 4u + 2 * 2064);
    copy_.params[0].value = 0;
    // Loading follows the next pointers, so one call on the first indicator fills the whole chain.
    // MACD takes the 20 that slot 0 spread to slot 3, and KDJ takes the 9 saved under "kdj".
    copy_.next = new CQzIndex;
    std::strcpy(copy_.next->name, "KDJ");
    copy_.next->AddParam(Param("N", 1, 100, 9, 1, 1));
    copy_.LoadParamValues(3);
    EXPECT_EQ(copy_.params[0].value, 20);
    EXPECT_EQ(copy_.next->params[0].value, 9);
    // The second indicator was allocated by this test and is released by it; the pointer is
    // cleared so that copy_ is not left pointing to freed memory.
    delete copy_.next;
    copy_.next = nullptr;
}

TEST_F(ParamFileTest, StoredValuesAreBoundedAndForeignFilesSetAside) {
    struct Case {
        double stored;
        // Parameter A runs from 1 to 100. Finite values are pulled to the nearer bound (500 gives
        // 100, 0.5 gives 1), while NaN and infinity have no sensible nearest bound and are
        // replaced by 12.
        double loaded;
    } cases[] = {{NAN, 12}, {INFINITY, 12}, {500, 100}, {-3, 1}, {0.5, 1}, {77, 77}};
    for (const Case& c : cases) {
        std::string data(4, '\0');
        data[0] = 1;
        std::string rec(2064, '\0');
        std::memcpy(rec.data(), "macd", 4);
        // The first sixteen doubles are all slots of A, so the slot loaded does not matter. B
        // stays at the zeros of the record, which lies within its range of -5 to 5.
        for (int s = 0; s < 16; ++s)
            std::memcpy(rec.data() + 16 + 8 * s, &c.stored, 8);
        dir_.Write("user/iparam.dat", data + rec + std::string(100, 'x')); // a partial record at the end
        copy_.LoadParamValues(7);
        EXPECT_EQ(copy_.params[0].value, c.loaded) << c.stored;
    }
    // A partial record at the end is dropped by the next save.
    copy_.SaveParamValues(2);
    // 4 + 2064 means the 100 stray bytes are gone; had the save appended after them, later records
    // would start at the wrong offset.
    EXPECT_EQ(dir_.Read("user/iparam.dat").size(), 4u + 2064);

    // Another version: the values stay, the file is set aside with a message, and the next save starts a
    // new file with one record.
    dir_.Write("user/iparam.dat", std::string("\x02\0\0\0", 4) + std::string(2064, 'z'));
    copy_.params[0].value = 33;
    g_messages.clear();
    copy_.LoadParamValues(7);
    EXPECT_EQ(copy_.params[0].value, 33);
    ASSERT_EQ(g_messages.size(), 1u);
    // Moved aside under a name of its own (the partial records above left copies too).
    const std::string moved = "，原文件已移至 " + dir_.Path() + "/user/iparam.dat.damaged";
    const size_t at = g_messages[0].find(moved);
    ASSERT_NE(at, std::string::npos) << g_messages[0];
    // The name of the moved file is taken from the message, since it may go on after ".damaged".
    // Then the directory with its slash and the closing full stop (three bytes in UTF-8) are cut
    // off, because dir_.Read wants a path relative to the directory.
    const std::string copy = g_messages[0].substr(at + std::strlen("，原文件已移至 "));
    EXPECT_EQ(dir_.Read(copy.substr(dir_.Path().size() + 1,
                                    copy.size() - dir_.Path().size() - 1 - std::strlen("。")))
                  .size(),
              4u + 2064);
    copy_.SaveParamValues(7);
    EXPECT_EQ(dir_.Read("user/iparam.dat").size(), 4u + 2064);
    EXPECT_EQ(Stored("MACD", 0, 7), 33);
}

// ---- export and import

TEST_F(LibraryTest, ExportFilesRoundTripIntoAnotherLibrary) {
    Fill(lib_);
    IndexExportFile out;
    for (const CQzIndexGroup* g = lib_.firstGroup; g; g = g->next) {
        // The group has to be added before its indicators: AddIndex is given no group, so an
        // indicator belongs to the one added last.
        out.AddGroup(*g);
        for (const CQzIndex* i = g->first; i; i = i->next)
            out.AddIndex(*i);
    }
    out.AddGroup(*std::unique_ptr<CQzIndexGroup>(Group("空组")));
    EXPECT_EQ(out.Count(), 4);
    const std::string path = dir_.File("mine.qio");
    ASSERT_TRUE(out.Save(path));
    std::string plain;
    ASSERT_TRUE(CDesEnc(IndexExportKey()).DecryptBuffer(dir_.Read("mine.qio"), &plain));
    EXPECT_EQ(plain, out.Plain());
    // Eight letters, the version as the four bytes 1, 0, 0, 0, and then the first byte of the
    // first entry, which is 0 for a group.
    EXPECT_EQ(plain.substr(0, 13), std::string("QiOutprt\x01\0\0\0\0", 13));
    EXPECT_NE(IndexExportKey(), IndexLibraryKey());

    CQzIndexManager target;
    g_messages.clear();
    // No question callback is needed here: the target is empty and the names in the file are
    // distinct, so there is nothing to overwrite.
    IndexImportResult r = ImportIndexFile(path, target, nullptr);
    EXPECT_TRUE(r.read);
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(g_messages, std::vector<std::string>{"导入完毕|共导入 4 个指标。  "});
    // Every group arrives, the empty one too; every field but the system mark is kept.
    EXPECT_NE(target.FindGroup(plat::Utf8ToGbk("空组").c_str()), nullptr);
    for (uint32_t n = 0; n < lib_.GetIndexCount(); ++n) {
        const CQzIndex* a = lib_.GetIndexAt(n);
        CQzIndex* b = target.FindIndex(a->name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->flags, a->flags & ~INDEX_SYSTEM) << a->name;
        // The one intended difference has just been checked; the flags are made equal so that the
        // full comparison can be used for the remaining fields.
        b->flags = a->flags;
        ExpectSameIndex(*a, *b, false);
    }
}

TEST_F(LibraryTest, ImportAsksBeforeOverwritingAndRefusesDamagedFiles) {
    Fill(lib_);
    IndexExportFile out;
    // The export takes copies.
    out.AddGroup(*std::unique_ptr<CQzIndexGroup>(Group("超买超卖")));
    // "myma" and "rsi" exist in the target under upper-case names, so they cause the two
    // questions; NEW1 and NEW2 do not. Both clashing names are put under other groups than in the
    // target, to show that overwriting does not move them.
    out.AddIndex(*std::unique_ptr<CQzIndex>(Make("myma", "Z:L;", 0, {}, "new")));
    out.AddIndex(*std::unique_ptr<CQzIndex>(Make("NEW1", "Z:L;", 0)));
    out.AddGroup(*std::unique_ptr<CQzIndexGroup>(Group("新来的")));
    out.AddIndex(*std::unique_ptr<CQzIndex>(Make("rsi", "Z:V;", INDEX_SYSTEM)));
    out.AddIndex(*std::unique_ptr<CQzIndex>(Make("NEW2", "Z:V;", 0)));
    ASSERT_TRUE(out.Save(dir_.File("a.qio")));

    struct Case {
        // The file order is myma, NEW1, rsi, NEW2. Yes twice imports all 4; No twice leaves NEW1
        // and NEW2, so 2; Yes then Cancel gets myma and NEW1, also 2, and stops before NEW2.
        std::vector<IndexImportAnswer> answers;
        int count;
        bool overwritten;
        bool new2;
    } cases[] = {
        {{IndexImportAnswer::Yes, IndexImportAnswer::Yes}, 4, true, true},
        {{IndexImportAnswer::No, IndexImportAnswer::No}, 2, false, true},
        {{IndexImportAnswer::Yes, IndexImportAnswer::Cancel}, 2, true, false},
    };
    for (const Case& c : cases) {
        CQzIndexManager target;
        Fill(target);
        size_t asked = 0;
        // at() throws if the import asks more often than the row has answers, and the count
        // afterwards catches asking too seldom.
        IndexImportResult r =
            ImportIndexFile(dir_.File("a.qio"), target, [&](const char*) { return c.answers.at(asked++); });
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(asked, c.answers.size());
        // Overwriting keeps the indicator in its own group; a new group name makes a group at the end.
        CQzIndex* myma = target.FindIndex("MYMA");
        EXPECT_EQ(target.firstGroup->first->next, myma);
        EXPECT_EQ(std::string(myma->description) == "new", c.overwritten);
        EXPECT_EQ(target.FindIndex("NEW2") != nullptr, c.new2);
        // Fill makes three groups, so one added by the import is the fourth.
        EXPECT_EQ(target.FindGroup(plat::Utf8ToGbk("新来的").c_str()), target.firstGroup->next->next->next);
        // An imported indicator never becomes a system indicator.
        if (c.overwritten && c.answers[1] == IndexImportAnswer::Yes)
            EXPECT_EQ(target.FindIndex("RSI")->flags & INDEX_SYSTEM, 0u);
    }

    // Damaged files: each refused with its message, the library unchanged.
    const std::string good = dir_.Read("a.qio");
    CDesEnc cipher(IndexExportKey());
    std::string plain, badMagic, newer, noGroup, cut;
    cipher.DecryptBuffer(good, &plain);
    // These four are altered in the plain text and encrypted again with the right key, so they get
    // past decryption and reach the checks behind it: the mark in bytes 0 to 7, the version in 8
    // to 11, the kind of the first entry in byte 12, and a file ending 48 bytes after the header.
    cipher.EncryptBuffer("QiOutpry" + plain.substr(8), &badMagic);
    cipher.EncryptBuffer(plain.substr(0, 8) + std::string("\x02\0\0\0", 4) + plain.substr(12), &newer);
    cipher.EncryptBuffer(plain.substr(0, 12) + "\x01" + plain.substr(13), &noGroup);
    cipher.EncryptBuffer(plain.substr(0, 60), &cut);
    struct Bad {
        std::string bytes;
        const char* message;
    } bad[] = {
        {good.substr(0, good.size() - 16), "错误|导入时出现错误，可能是文件格式不正确。  "},
        {good.substr(0, good.size() - 3), "错误|导入时出现错误，可能是文件格式不正确。  "},
        {std::string(good).replace(8, 1, "!"), "错误|导入时出现错误，可能是文件格式不正确。  "},
        {badMagic, "错误|指标导出文件格式不正确。  "},
        {newer, "错误|指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  "},
        {noGroup, "导入完毕|共导入 0 个指标。  "},
        {cut, "导入完毕|共导入 0 个指标。  "},
    };
    for (const Bad& b : bad) {
        dir_.Write("b.qio", b.bytes);
        CQzIndexManager target;
        Fill(target);
        // The plain text of both halves together covers the groups and every indicator, so
        // comparing it before and after shows a change anywhere in the library.
        const std::string before = target.BuildPlain(false) + target.BuildPlain(true);
        g_messages.clear();
        ImportIndexFile(dir_.File("b.qio"), target, [](const char*) { return IndexImportAnswer::Yes; });
        ASSERT_FALSE(g_messages.empty());
        EXPECT_EQ(g_messages.front(), b.message);
        // Files whose header is accepted end with the normal closing message and a count of 0; the
        // comparison is for those refused with an error.
        if (std::string(b.message).find("导入完毕") == std::string::npos)
            EXPECT_EQ(target.BuildPlain(false) + target.BuildPlain(true), before);
    }
    g_messages.clear();
    EXPECT_FALSE(ImportIndexFile(dir_.File("missing.qio"), lib_, nullptr).read);
    EXPECT_EQ(g_messages, std::vector<std::string>{"错误|导入时出现错误，无法读取文件。  "});
}

// ---- the shipped system library

// Day bars of a simulated futures contract, raw prices in hundredths.
std::vector<KLineBar> SimulatedDayBars(int days) {
    const sim::Universe u = sim::Universe::Build(20260601);
    const sim::MarketDef* m = nullptr;
    for (const sim::MarketDef& def : u.Markets())
        if (!def.instruments.empty() && def.instruments.front().kind == sim::InstrumentKind::Future) {
            m = &def;
            break;
        }
    EXPECT_NE(m, nullptr);
    const sim::Instrument& in = m->instruments.front();
    sim::PriceGenerator gen(42);
    std::vector<KLineBar> bars;
    // One day more than the bars wanted, because DayBar needs the previous trading day as well.
    // The loop starts at 1, so 151 days give 150 bars.
    const std::vector<int> list = sim::TradingDays(20260601, days + 1);
    for (size_t k = 1; k < list.size(); ++k) {
        const sim::SimBar b = gen.DayBar(in, list[k], list[k - 1]);
        // Rounded, not truncated: 0.29 * 100 is slightly below 29 in binary and a plain cast would
        // make it 28.
        auto raw = [](double p) { return static_cast<int32_t>(std::lround(p * 100)); };
        // The dates are decimal yyyymmdd numbers: 20260601 splits into 2026, 6 and 1.
        bars.push_back(MakeKBar(MakePackedTime(list[k] / 10000, list[k] / 100 % 100, list[k] % 100),
                                raw(b.open), raw(b.high), raw(b.low), raw(b.close), b.volume));
    }
    return bars;
}

class ShippedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        SetIndexErrorReporter([](const char* text, const char* title, uint32_t) {
            g_messages.push_back(std::string(title) + "|" + text);
        });
        g_messages.clear();
        // The user path points into an empty temporary directory, so the library holds shipped
        // indicators alone. Load returns false when there is no user file, which is why its result
        // is not checked.
        lib_.SetFilePaths(XEMO_INDEXLIB_FILE, dir_.File("none.dat"));
        lib_.Load();
        bars_ = SimulatedDayBars(150);
        info_ = TestInstrument(100);
    }
    void TearDown() override { SetIndexErrorReporter(nullptr); }
    // The values of one line of a library indicator with its shipped parameters.
    std::vector<double> Line(const char* index, const char* line) {
        // Every call compiles and calculates a fresh copy, so no values from an earlier line or
        // indicator can carry over.
        CQzIndex copy;
        EXPECT_TRUE(lib_.GetIndexCopy(index, &copy)) << index;
        EXPECT_TRUE(copy.Calculate(0, info_.code, SERIES_DAY, 1, &info_, bars_.data(),
                                   static_cast<uint32_t>(bars_.size()), false, false));
        const int n = copy.FindVariable(line);
        EXPECT_GE(n, 0) << index << "." << line;
        return LineValues(copy, n, static_cast<uint32_t>(bars_.size()));
    }
    std::vector<double> Close() const { return Field(&KLineBar::close); }
    std::vector<double> Field(int32_t KLineBar::*f) const {
        std::vector<double> v;
        for (const KLineBar& b : bars_)
            v.push_back(b.*f / 100.0);
        return v;
    }
    // Starts from the first value instead of an average of the first n. For n = 12, a previous 100
    // and a new 113 give (11 * 100 + 2 * 113) / 13 = 102.
    static std::vector<double> Ema(const std::vector<double>& x, int n) {
        std::vector<double> y(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = i == 0 ? x[0] : ((n - 1) * y[i - 1] + 2 * x[i]) / (n + 1);
        return y;
    }
    // The new value has weight m out of n. With n = 3 and m = 1, a previous 50 and a new 80 give
    // (2 * 50 + 80) / 3 = 60.
    static std::vector<double> Sma(const std::vector<double>& x, int n, int m) {
        std::vector<double> y(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = i == 0 ? x[0] : ((n - m) * y[i - 1] + m * x[i]) / n;
        return y;
    }
    // A zero divisor gives 0, so a bar without any range or movement yields a number and not NaN,
    // which would spoil all later values of the recursive averages.
    static double Div(double a, double b) { return b == 0 ? 0 : a / b; }

    TempDir dir_;
    CQzIndexManager lib_;
    std::vector<KLineBar> bars_;
    STKINFO info_{};
};

TEST_F(ShippedLibrary, EveryIndicatorCompilesAndCalculatesOverSimulatedDayBars) {
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
    ASSERT_GE(lib_.GetIndexCount(), 24u);
    for (const char* name :
         {"MA",   "MACD", "KDJ", "RSI", "BOLL", "VOL", "OBV", "DMI", "CCI", "WR",    "BIAS", "SAR",
          "TRIX", "PSY",  "ASI", "EMV", "ROC",  "MTM", "DMA", "BBI", "ENE", "EXPMA", "VR",   "ATR",
          "AMOUNT"})
        EXPECT_NE(lib_.FindIndex(name), nullptr) << name;
    for (uint32_t n = 0; n < lib_.GetIndexCount(); ++n) {
        const CQzIndex* def = lib_.GetIndexAt(n);
        SCOPED_TRACE(def->name);
        EXPECT_TRUE(def->flags & INDEX_SYSTEM);
        EXPECT_NE(def->description[0], 0);
        EXPECT_NE(def->notes, nullptr);
        CQzIndex copy;
        ASSERT_TRUE(lib_.GetIndexCopy(def->name, &copy));
        EXPECT_EQ(copy.errorText[0], 0) << ErrorOf(copy);
        ASSERT_GT(copy.GetVariableCount(), 0);
        ASSERT_TRUE(copy.Calculate(0, info_.code, SERIES_DAY, 1, &info_, bars_.data(),
                                   static_cast<uint32_t>(bars_.size()), false, false));
        // The check starts at bar 0, so an indicator with a long window must give finite values
        // even before the window is full.
        for (CQzIndexVariable* l = copy.lines; l; l = l->next)
            for (uint32_t i = 0; i < bars_.size(); ++i)
                ASSERT_TRUE(std::isfinite(l->GetValue(i))) << l->name << " at " << i;
    }
    // The shipped readable source gives the same library.
    std::string text, error;
    ASSERT_TRUE(plat::ReadWholeFile(XEMO_INDEXLIB_SOURCE, &text));
    CQzIndexManager fromSource;
    ASSERT_TRUE(ReadIndexLibrarySource(text, &fromSource, &error)) << error;
    // The encrypted file and the readable source are shipped side by side; this fails as soon as
    // one is changed without the other.
    EXPECT_EQ(fromSource.BuildPlain(true), lib_.BuildPlain(true));
}

TEST_F(ShippedLibrary, MacdKdjRsiBollMatchValuesWorkedOutIndependently) {
    const std::vector<double> c = Close(), h = Field(&KLineBar::high), l = Field(&KLineBar::low);
    const size_t n = c.size();

    const auto e12 = Ema(c, 12), e26 = Ema(c, 26);
    std::vector<double> dif(n), macd(n);
    for (size_t i = 0; i < n; ++i)
        dif[i] = e12[i] - e26[i];
    // DEA smooths DIF from bar 0 on, where DIF is 0 because both averages start at the first
    // close.
    const auto dea = Ema(dif, 9);
    for (size_t i = 0; i < n; ++i)
        macd[i] = (dif[i] - dea[i]) * 2;
    ExpectValues(Line("MACD", "DIF"), dif, "DIF");
    ExpectValues(Line("MACD", "DEA"), dea, "DEA");
    ExpectValues(Line("MACD", "MACD"), macd, "MACD");

    std::vector<double> rsv(n);
    for (size_t i = 0; i < n; ++i) {
        double hi = h[i], lo = l[i];
        // A window of nine bars, i - 8 to i, shortened at the start: bar 3 uses bars 0 to 3. The
        // test on i is needed because the unsigned i - 8 would wrap round to a huge number.
        for (size_t j = i >= 8 ? i - 8 : 0; j <= i; ++j) {
            hi = std::max(hi, h[j]);
            lo = std::min(lo, l[j]);
        }
        // The place of the close within the range of the window: with low 90, high 110 and close
        // 105 it is 15 / 20 * 100 = 75.
        rsv[i] = Div(c[i] - lo, hi - lo) * 100;
    }
    const auto k = Sma(rsv, 3, 1), d = Sma(k, 3, 1);
    std::vector<double> j(n);
    for (size_t i = 0; i < n; ++i)
        j[i] = 3 * k[i] - 2 * d[i];
    ExpectValues(Line("KDJ", "K"), k, "K");
    ExpectValues(Line("KDJ", "D"), d, "D");
    ExpectValues(Line("KDJ", "J"), j, "J");

    std::vector<double> up(n), move(n);
    for (size_t i = 0; i < n; ++i) {
        // The first bar is compared with itself, so its change is 0 and both averages below start
        // at zero.
        const double diff = c[i] - c[i == 0 ? 0 : i - 1];
        up[i] = std::max(diff, 0.0);
        move[i] = std::fabs(diff);
    }
    // The smoothed rises divided by the smoothed moves in either direction. A rise is at most the
    // size of the move, so the result stays between 0 and 100; on the first bar it is 0 / 0, which
    // Div turns into 0.
    for (auto [line, period] : {std::pair{"RSI1", 6}, std::pair{"RSI2", 12}, std::pair{"RSI3", 24}}) {
        const auto a = Sma(up, period, 1), b = Sma(move, period, 1);
        std::vector<double> rsi(n);
        for (size_t i = 0; i < n; ++i)
            rsi[i] = Div(a[i], b[i]) * 100;
        ExpectValues(Line("RSI", line), rsi, line);
    }
    // Spot values stay inside their ranges.
    for (double v : Line("RSI", "RSI1"))
        EXPECT_TRUE(v >= 0 && v <= 100);

    std::vector<double> mid(n), ub(n), lb(n);
    for (size_t i = 0; i < n; ++i) {
        // Twenty bars, i - 19 to i, fewer at the start: bar 25 uses 6 to 25, bar 4 uses 0 to 4.
        // The divisor is the number of bars really present.
        const size_t s = i >= 19 ? i - 19 : 0;
        const double m = static_cast<double>(i - s + 1);
        double sum = 0;
        for (size_t t = s; t <= i; ++t)
            sum += c[t];
        const double mean = sum / m;
        double dev = 0;
        for (size_t t = s; t <= i; ++t)
            dev += (c[t] - mean) * (c[t] - mean);
        // The sample deviation, dividing by m - 1; a single bar would divide by zero, so there it
        // is 0 and both bands fall on the middle line. Closes of 10, 12 and 14 have mean 12 and
        // squares adding to 8, so the deviation is 2 and the bands are 16 and 8.
        const double sd = m > 1 ? std::sqrt(dev / (m - 1)) : 0;
        mid[i] = mean;
        ub[i] = mean + 2 * sd;
        lb[i] = mean - 2 * sd;
    }
    ExpectValues(Line("BOLL", "BOLL"), mid, "BOLL");
    // The bands come from a root of summed squares, where the last digits depend on the order of
    // the arithmetic, so they are compared with 1e-7.
    ExpectValues(Line("BOLL", "UB"), ub, "UB", 1e-7);
    ExpectValues(Line("BOLL", "LB"), lb, "LB", 1e-7);
}

} // namespace
