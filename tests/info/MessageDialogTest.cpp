// The message windows: records of the real-time message file paged, odd file sizes refused, the
// slow-network box written once a day, the notice file's link line, the update notes turning into the
// system message, and the pop-up's pages fetched from the local site.
#include "../../sim/httppeer/HttpPeer.h"
#include "../../sim/httppeer/SitePages.h"
#include "ProgramFolder.h"
#include "foundation/Configure.h"
#include "info/NewsBrowser.h"
#include "info/Qqmsg.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds the bytes of a message file, one zero-filled record of kWebMsgSize bytes per page path.
// The first four bytes hold an id that counts up from 100, so three paths get 100, 101 and 102,
// and the path lies at kWebMsgPageOffset. The zeros after it end the text; a path has to fit in
// what is left of the record, because the copy checks no bounds.
std::string Records(const std::vector<std::string>& pages) {
    std::string data;
    uint32_t id = 100;
    for (const std::string& p : pages) {
        std::string rec(kWebMsgSize, '\0');
        std::memcpy(rec.data(), &id, 4);
        ++id;
        std::memcpy(rec.data() + kWebMsgPageOffset, p.data(), p.size());
        data += rec;
    }
    return data;
}

class MessageDialogTest : public ::testing::Test {
protected:
    // The peer has to be started before its port can go into Setting.ini. The two caches are
    // dropped last, so that the dialogs read the address just written and not one kept from an
    // earlier test.
    void SetUp() override {
        folder.UseUserFolder();
        ASSERT_TRUE(peer.Start());
        sim::AddSitePages(peer);
        folder.Write("prog/cfg/Setting.ini", "[News]\nURL=127.0.0.1:" + std::to_string(peer.Port()) + "\n");
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
    }
    ProgramFolder folder;
    sim::HttpPeer peer;
};

TEST_F(MessageDialogTest, RecordFilesOfWholeRecordsOnly) {
    // Only a multiple of 234 bytes counts: 468 gives two pages, while 235 and 467 give none at
    // all, not even the whole record they begin with.
    struct Case {
        size_t size;
        size_t pages;
    } cases[] = {{0, 0}, {234, 1}, {468, 2}, {235, 0}, {467, 0}, {234 * 7, 7}};
    for (const Case& c : cases) {
        // One record more than needed is built, so that the resize below only cuts and never pads.
        // For 235 bytes that is two records, 468 bytes, cut back to 235.
        std::string data = Records(std::vector<std::string>(c.size / 234 + 1, "msg/100.html"));
        data.resize(c.size);
        folder.Write("prog/bin/RTMSG.TMP", data);
        EXPECT_EQ(ReadWebMessagePages(".\\RTMSG.TMP").size(), c.pages) << c.size;
    }
}

TEST_F(MessageDialogTest, PopupPagesThroughTheRecords) {
    folder.Write("prog/bin/RTMSG.TMP", Records({"msg/100.html", "msg/101.html", "msg/102.html"}));
    TQQMsgDlg dlg(nullptr);
    dlg.SetPopupMode(QQMSG_REALTIME);
    dlg.show();
    // The label counts from one. On the first of three pages the button back, XPButton2, is off
    // and the button forward, XPButton1, is on; on the last page it is the other way round.
    EXPECT_EQ(dlg.Label1->text(), "1/3");
    EXPECT_FALSE(dlg.XPButton2->isEnabled());
    EXPECT_TRUE(dlg.XPButton1->isEnabled());
    // The page arrives through the message loop, so its text can be checked only after the browser
    // has counted a load.
    ASSERT_TRUE(plat::RunUntil([&] { return dlg.CppWebBrowser1->Loaded() >= 1; }, 10000));
    EXPECT_TRUE(dlg.CppWebBrowser1->toPlainText().contains(QStringLiteral("实时消息 100")));
    dlg.XPButton1->click();
    // The second click does not wait for page 101. That is why the later wait looks for the text
    // "102" instead of a number of loads, which would depend on whether page 101 was finished.
    dlg.XPButton1->click();
    EXPECT_EQ(dlg.Label1->text(), "3/3");
    EXPECT_FALSE(dlg.XPButton1->isEnabled());
    EXPECT_TRUE(dlg.XPButton2->isEnabled());
    EXPECT_EQ(dlg.CppWebBrowser1->Url(), "http://127.0.0.1:" + std::to_string(peer.Port()) + "/msg/102.html");
    ASSERT_TRUE(plat::RunUntil([&] { return dlg.CppWebBrowser1->toPlainText().contains("102"); }, 10000));
    dlg.grab().save(QString(XEMO_SHOT_DIR) + "/message_popup.png");
    // This is the same point that ticks the box in the slow-network test; in real-time mode a
    // click there has to leave the flag alone.
    dlg.Image1Click(QPoint(10, 265));
    EXPECT_FALSE(dlg.notAgainToday) << "the box belongs to the slow-network notice";
}

TEST_F(MessageDialogTest, AnOddFileGivesAnEmptyPopup) {
    // 300 bytes are one record of 234 and 66 bytes over, so the file is refused as a whole. No
    // mode is set here: the constructor alone has to leave the label and both buttons in the empty
    // state.
    folder.Write("prog/bin/RTMSG.TMP", std::string(300, 'x'));
    TQQMsgDlg dlg(nullptr);
    EXPECT_EQ(dlg.Label1->text(), "0/0");
    EXPECT_FALSE(dlg.XPButton1->isEnabled());
    EXPECT_FALSE(dlg.XPButton2->isEnabled());
}

TEST_F(MessageDialogTest, SlowNetworkBoxIsWrittenOnceADay) {
    folder.Write("prog/bin/RTMSG.TMP", Records({"msg/900.html"}));
    {
        // The first dialog lives in its own block, so it is closed and destroyed before the
        // setting is read and the second dialog is built.
        TQQMsgDlg dlg(nullptr);
        dlg.SetPopupMode(QQMSG_SLOW_NETWORK);
        dlg.show();
        EXPECT_FALSE(dlg.notAgainToday);
        dlg.Image1Click(QPoint(10, 265));
        EXPECT_TRUE(dlg.notAgainToday);
        EXPECT_EQ(dlg.picture.pixel(12, 270), qRgb(33, 161, 33)) << "the tick is drawn";
        dlg.close();
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", "Networkblocked", 0), TodayNumber());
    // The new dialog shares nothing with the first but the stored day number, so its tick can only
    // come from there.
    TQQMsgDlg again(nullptr);
    again.SetPopupMode(QQMSG_SLOW_NETWORK);
    EXPECT_TRUE(again.notAgainToday) << "the box starts ticked the same day";
}

TEST_F(MessageDialogTest, NoticeLinkLineAndUpdateNotes) {
    folder.Write("prog/bin/tradead.txt", "URL:https://example.com/notice\r\n交易公告正文\r\n", true);
    TSysMsgDlg trade(nullptr, SYSMSG_TRADE_NOTICE);
    EXPECT_EQ(trade.link, "https://example.com/notice");
    // The dialog is not shown, so isVisible() would be false for its buttons in either case;
    // isHidden() tells whether the button itself was hidden.
    EXPECT_FALSE(trade.XPButton2->isHidden());
    EXPECT_FALSE(trade.XPRichEdit1->toPlainText().contains("URL:"));
    // The prefix is matched with its case: "url:" in small letters is no link line, so the link
    // stays empty and its button is hidden.
    folder.Write("prog/bin/tradead.txt", "url:https://example.com/notice\r\n正文\r\n");
    TSysMsgDlg lower(nullptr, SYSMSG_TRADE_NOTICE);
    EXPECT_TRUE(lower.link.empty());
    EXPECT_TRUE(lower.XPButton2->isHidden());

    // A link of another scheme is never opened.
    std::string shown;
    // The hook takes the place of the real box, which would wait for a user, and keeps the text.
    // It refers to a local variable, so it is removed again below before that variable goes away.
    plat::SetMessageBoxHook([&](const std::string& text, const std::string&, uint32_t) {
        shown = text;
        return plat::IDOK;
    });
    trade.OpenLink("file:///etc/passwd");
    EXPECT_EQ(shown, "无法启动浏览器。  ");
    plat::SetMessageBoxHook(nullptr);

    folder.Write("prog/bin/update.txt", "更新说明\r\n");
    // The system message has to be on disk before the notes are closed, since the first click on
    // Button1 turns the same window to it and only the second click closes the window.
    folder.Write("prog/bin/SYSMSG.TMP", Records({"msg/1.html"}));
    TSysMsgDlg update(nullptr, SYSMSG_UPDATE);
    update.show();
    update.Button1->click();
    EXPECT_TRUE(update.isVisible()) << "the first close shows the system message";
    EXPECT_EQ(update.windowTitle(), QStringLiteral("系统消息"));
    ASSERT_TRUE(plat::RunUntil([&] { return update.CppWebBrowser1->Loaded() >= 1; }, 10000));
    EXPECT_TRUE(update.CppWebBrowser1->toPlainText().contains(QStringLiteral("系统消息 1")));
    update.Button1->click();
    EXPECT_FALSE(update.isVisible());

    // The record has a valid size but its path is all zeros, so the constructor changes the kind
    // it was given to SYSMSG_EMPTY.
    folder.Write("prog/bin/SYSMSG.TMP", Records({""}));
    TSysMsgDlg empty(nullptr, SYSMSG_WEB);
    EXPECT_EQ(empty.kind, SYSMSG_EMPTY) << "an empty page path is nothing to show";
}

} // namespace
