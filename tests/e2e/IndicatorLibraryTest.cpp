// The indicator library through the program: the frame's creation reads the shipped system library from
// cfg/ and the user's library from the user folder, with no message; a user group named like a system
// group takes the user's indicators after the system ones.
#include "E2eHarness.h"

#include "formula/IndexLibrary.h"
#include "foundation/DesEnc.h"
#include "mainframe/FrameSeams.h"
#include "platform/Text.h"

#include <QApplication>

#include <cstring>

namespace {

CQzIndex* UserIndex(const char* name, const char* formula) {
    auto* i = new CQzIndex;
    std::strncpy(i->name, name, 15);
    EXPECT_TRUE(i->Compile(formula, true));
    return i;
}

// The user's library as the program writes it, enciphered with the key of the shipped settings.
std::string UserLibraryFile() {
    CQzIndexManager lib;
    auto* trend = new CQzIndexGroup;
    trend->SetName(plat::Utf8ToGbk("趋势指标"));
    trend->AddIndex(UserIndex("MYLINE", "L1:MA(C,3)+1;"));
    lib.AddGroup(trend);
    auto* mine = new CQzIndexGroup;
    mine->SetName(plat::Utf8ToGbk("我的指标"));
    mine->AddIndex(UserIndex("MYVOL", "V1:VOL*2,VOLSTICK;"));
    lib.AddGroup(mine);
    std::string bytes;
    EXPECT_TRUE(CDesEnc(kIndexLibraryKeyDefault).EncryptBuffer(lib.BuildPlain(false), &bytes));
    return bytes;
}

} // namespace

E2E_TEST(IndicatorLibrary, StartUpLoadsTheSystemAndTheUserLibrary) {
    e2e::Session s;
    s.WriteFile("user/qzindexu.dat", UserLibraryFile());
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_NE(d.WaitForFrame(), nullptr);
        EXPECT_TRUE(d.Ui([] { return static_cast<bool>(GetFrameSeams().initIndexLibrary); }));
        EXPECT_TRUE(d.Ui([] { return QApplication::activeModalWidget() == nullptr; }))
            << "a message was shown";
        d.Ui([] {
            // The shipped indicators, compiled and marked as system indicators.
            for (const char* name :
                 {"MA",  "MACD", "KDJ", "RSI", "BOLL", "VOL", "OBV", "DMI", "CCI", "WR", "BIAS",
                  "SAR", "TRIX", "PSY", "ASI", "EMV",  "ROC", "MTM", "DMA", "BBI", "ENE"}) {
                const CQzIndex* i = IndexLibrary.FindIndex(name);
                ASSERT_NE(i, nullptr) << name;
                EXPECT_TRUE(i->flags & INDEX_SYSTEM) << name;
                EXPECT_GT(i->GetVariableCount(), 0) << name;
            }
            const CQzIndexGroup* trend = IndexLibrary.FindGroup(plat::Utf8ToGbk("趋势指标").c_str());
            ASSERT_NE(trend, nullptr);
            const CQzIndex* last = trend->first;
            while (last->next)
                last = last->next;
            EXPECT_STREQ(last->name, "MYLINE");
            EXPECT_EQ(last->flags & INDEX_SYSTEM, 0u);
            const CQzIndexGroup* mine = IndexLibrary.FindGroup(plat::Utf8ToGbk("我的指标").c_str());
            ASSERT_NE(mine, nullptr);
            EXPECT_EQ(mine->count, 1u);
            EXPECT_STREQ(mine->first->name, "MYVOL");
            EXPECT_EQ(mine->next, nullptr) << "the user's new group comes last";
        });
    });
}
