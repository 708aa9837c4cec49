// The window behaviour of the trading panel's controls: the flat list headers, the contract prompt and
// the broker notice's links.
#include "trading/connection/TradeWindowProcs.h"
#include "controls/Xplistview.h"
#include "platform/MessageBox.h"
#include "trading/connection/TraderApi.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTextEdit>

namespace {

// Drives the panel's controls as a user would meet them and judges the result by message boxes,
// generated HTML and grabbed pixels. The fixture replaces the trade message handler with one that
// records title, text and style and answers IDOK, so the link test never waits on a real box. The
// other tests need no fixture: each installs one procedure on a fresh widget before it is shown or
// read.
class Boxes : public ::testing::Test {
protected:
    void SetUp() override {
        SetTradeMessageHandler([this](const std::string& text, const std::string& title, uint32_t style) {
            boxes_.push_back(title + "|" + text);
            styles_.push_back(style);
            return plat::IDOK;
        });
    }
    // The handler captures this, so it is removed before the fixture dies.
    void TearDown() override { SetTradeMessageHandler(nullptr); }
    std::vector<std::string> boxes_;
    std::vector<uint32_t> styles_;
};

TEST_F(Boxes, NoticeLinksOpenOnlyWebAddressesOfAReasonableLength) {
    // 19 characters of address plus 600 make 619, which is over the limit.
    EXPECT_FALSE(OpenNoticeLink("http://example.com/" + std::string(600, 'a')));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "错误|链接地址太长。  ");
    EXPECT_TRUE(styles_[0] & plat::MB_ICONWARNING);
    // Files and other schemes are never handed to a shell.
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "c:\\windows\\calc.exe"})
        EXPECT_FALSE(OpenNoticeLink(link)) << link;
    // One box for the long link and one for each of the three refused links; the size is asserted
    // because index 3 is read next.
    ASSERT_EQ(boxes_.size(), 4u);
    EXPECT_EQ(boxes_[3], "错误|无法启动浏览器。  ");
}

TEST(NoticeText, WebAddressesBecomeLinks) {
    QTextEdit edit;
    edit.resize(400, 200);
    InstallNoticePanelProc(&edit);
    SetNoticeText(&edit,
                  QString::fromUtf8("详见 https://example.com/a?b=1 与 www.example.org。\n<b>不是标记</b>"));
    QString html = edit.toHtml();
    EXPECT_TRUE(html.contains("href=\"https://example.com/a?b=1\""));
    // The second form has no closing quote, so the check holds whether or not the link takes in
    // the full stop after the address.
    EXPECT_TRUE(html.contains("href=\"http://www.example.org。\"") ||
                html.contains("href=\"http://www.example.org"));
    EXPECT_TRUE(edit.toPlainText().contains("<b>不是标记</b>")); // text stays text
    EXPECT_TRUE(edit.isReadOnly());
}

TEST(ContractBox, AnEmptyBoxShowsTheGreyPrompt) {
    QComboBox box;
    InstallContractEditProc(&box);
    // A combo box has no line edit until it is made editable, which the installer must have done;
    // the lines below dereference it.
    ASSERT_NE(box.lineEdit(), nullptr);
    EXPECT_EQ(box.lineEdit()->placeholderText(), QString::fromUtf8(" 请选择商品"));
    EXPECT_EQ(box.lineEdit()->palette().color(QPalette::PlaceholderText), QColor(128, 128, 128));
    box.resize(160, 24);
    box.show();
    QImage empty = box.grab().toImage();
    box.lineEdit()->setText("cu2606");
    QImage typed = box.grab().toImage();
    box.lineEdit()->setText("");
    EXPECT_EQ(box.grab().toImage(), empty); // the prompt comes back with an empty box
    EXPECT_NE(typed, empty);
    // Grey pixels of the prompt are there only while empty.
    auto grey = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                QColor c = img.pixelColor(x, y);
                // Grey means red from 101 to 159 with green and blue within 7 of it: the prompt's
                // 128, 128, 128 counts, black text and a white ground do not.
                n += c.red() > 100 && c.red() < 160 && std::abs(c.red() - c.green()) < 8 &&
                     std::abs(c.red() - c.blue()) < 8;
            }
        return n;
    };
    EXPECT_GT(grey(empty), 5);
    empty.save(QString::fromStdString(std::string(XEMO_STAGE_DIR) + "/../contract_prompt.png"));
}

TEST(TradeListHeader, PaintsFlat) {
    controls::TXPListView list;
    list.setHeaderLabels({QString::fromUtf8("合约"), QString::fromUtf8("买卖"), QString::fromUtf8("委托价")});
    InstallTradeListHeaderProc(&list);
    list.resize(300, 120);
    list.show();
    QImage img = list.grab().toImage();
    // The header's ground is white.
    EXPECT_EQ(img.pixelColor(150, 3), QColor(255, 255, 255));
}

} // namespace
