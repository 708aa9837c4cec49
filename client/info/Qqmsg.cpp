// The real-time message pop-up and the system message dialog.
#include "info/Qqmsg.h"

#include "foundation/Configure.h"
#include "foundation/LinkOpener.h"
#include "foundation/SettingDefaults.h"
#include "info/InfoText.h"
#include "info/NewsBrowser.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextBrowser>

#include <cstring>

// Shows messages already stored in local files, either as text or as pages fetched from the news
// site. TQQMsgDlg reads its page names once when built and steps through them with ShowCurrent; as
// a slow-network notice it also offers a tick that silences it for the day. TSysMsgDlg chooses a
// text file or a web page by its kind, and an update text turns into the web message when it is
// first closed. Both dialogs join the page name from a fixed-size record to the address from
// InfoServerWebAddress and let a NewsBrowser load it.
std::vector<std::string> ReadWebMessagePages(const std::string& path) {
    std::string data;
    std::vector<std::string> pages;
    // One leftover byte rejects the whole file, so a partly written list yields no pages instead
    // of a damaged last one.
    if (!plat::ReadWholeFile(plat::ResolvePath(path), &data) || data.empty() || data.size() % kWebMsgSize)
        return pages;
    for (size_t at = 0; at < data.size(); at += kWebMsgSize) {
        const char* p = data.data() + at + kWebMsgPageOffset;
        // The bounded length copes with a name that fills its field without a terminator.
        pages.emplace_back(p, strnlen(p, 127));
    }
    return pages;
}

std::string InfoServerWebAddress() {
    return WebAddressOfSetting(ConfigureMgr::Instance()->GetString(kNewsUrl).substr(0, 255));
}

int TodayNumber() {
    const QDate d = QDate::currentDate();
    // 7 May 2024 gives 20240507, so comparing two such numbers compares the dates.
    return d.year() * 10000 + d.month() * 100 + d.day();
}

// ---- the real-time pop-up

TQQMsgDlg::TQQMsgDlg(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // The pop-up appears without taking the keyboard focus from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(393, 283);
    setFont(QFont(QStringLiteral("宋体")));
    networkBlocked = ConfigureMgr::Instance()->GetInt(kNetworkBlocked);
    // The setting holds the last silenced day: 20240507 keeps the tick on that day, and on
    // 20240508 the box starts empty.
    notAgainToday = networkBlocked >= TodayNumber();
    DrawPicture();
    CppWebBrowser1 = new NewsBrowser(this);
    CppWebBrowser1->setGeometry(8, 31, 377, 226);
    XPButton2 = new QPushButton(QStringLiteral("上一条"), this);
    XPButton2->setGeometry(190, 259, 65, 20);
    XPButton1 = new QPushButton(QStringLiteral("下一条"), this);
    XPButton1->setGeometry(320, 259, 65, 20);
    Label1 = new QLabel(QStringLiteral("1/6"), this);
    connect(XPButton1, &QPushButton::clicked, this, [this] { XPButton1Click(); });
    connect(XPButton2, &QPushButton::clicked, this, [this] { XPButton2Click(); });
    pages = ReadWebMessagePages(".\\RTMSG.TMP");
    if (!pages.empty()) current = 0;
    ShowCurrent();
}

void TQQMsgDlg::DrawPicture() {
    picture = QImage(393, 283, QImage::Format_RGB32);
    // The fill wipes the whole picture, including a tick drawn earlier, which SetPopupMode
    // therefore has to draw again.
    picture.fill(QColor(231, 243, 248));
    QPainter p(&picture);
    p.fillRect(0, 0, 393, 22, QColor(58, 110, 165));
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("宋体"), 9, QFont::Bold));
    p.drawText(8, 15, kind == QQMSG_SLOW_NETWORK ? QStringLiteral("网络提示") : QStringLiteral("实时消息"));
    p.drawText(QRect(369, 0, 22, 20), Qt::AlignCenter, QStringLiteral("×"));
    p.setPen(QColor(120, 140, 160));
    // A one-pixel outline reaches one pixel past the given size, so 392 by 282 frames the full 393
    // by 283 picture.
    p.drawRect(0, 0, 392, 282);
    if (kind == QQMSG_SLOW_NETWORK) {
        p.fillRect(8, 262, 12, 12, Qt::white);
        p.drawRect(8, 262, 11, 11);
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("宋体"), 9));
        p.drawText(24, 273, QStringLiteral("今天不再提示"));
    }
}

void TQQMsgDlg::SetPopupMode(int k) {
    kind = k;
    DrawPicture();
    if (kind == QQMSG_SLOW_NETWORK && notAgainToday) {
        // Image1Click toggles the flag, so it is turned off first; the simulated click inside the
        // box turns it back on and draws the tick.
        notAgainToday = false;
        Image1Click(QPoint(10, 265)); // draws the tick of a box already ticked
    }
    update();
}

void TQQMsgDlg::ShowCurrent() {
    CppWebBrowser1->move(6, CppWebBrowser1->y());
    const std::string url = InfoServerWebAddress();
    // Without an address or a valid page the browser is left as it is, while the buttons and the
    // counter below are still updated.
    if (!url.empty() && !pages.empty() && current >= 0 && current < static_cast<int>(pages.size()))
        CppWebBrowser1->Navigate((url + "/" + pages[static_cast<size_t>(current)]).substr(0, 255));
    // With three pages and current at 2, the next button is disabled and the label reads "3/3".
    XPButton1->setEnabled(current + 1 < static_cast<int>(pages.size()));
    XPButton2->setEnabled(current > 0);
    Label1->setText(QStringLiteral("%1/%2").arg(current + 1).arg(pages.size()));
    Label1->adjustSize();
    // Centres the counter between the buttons, so it needs the width set by adjustSize. The gap
    // runs from 255 to 320; a label 25 wide starts at 255 + (65 - 25) / 2 = 275.
    const int x = XPButton2->x() + XPButton2->width() +
                  (XPButton1->x() - XPButton2->x() - XPButton2->width() - Label1->width()) / 2;
    Label1->move(x, 264);
}

void TQQMsgDlg::XPButton1Click() {
    if (current + 1 >= static_cast<int>(pages.size())) return;
    ++current;
    ShowCurrent();
}

void TQQMsgDlg::XPButton2Click() {
    if (current <= 0) return;
    --current;
    ShowCurrent();
}

void TQQMsgDlg::Image1Click(QPoint at) {
    // These bounds match the cross painted by DrawPicture, which is no widget of its own. They are
    // tested before the kind, so the cross works in every mode.
    if (at.x() >= 369 && at.x() <= 390 && at.y() >= 0 && at.y() <= 19) {
        close();
        return;
    }
    // The clickable area covers the box and its caption, and only the slow-network notice has
    // them.
    if (kind != QQMSG_SLOW_NETWORK || at.x() < 7 || at.x() > 94 || at.y() < 261 || at.y() > 273) return;
    notAgainToday = !notAgainToday;
    if (notAgainToday) {
        const QRgb tick = qRgb(33, 161, 33);
        const int points[][2] = {{16, 264}, {15, 265}, {16, 265}, {10, 266}, {14, 266}, {15, 266}, {16, 266},
                                 {10, 267}, {11, 267}, {13, 267}, {14, 267}, {15, 267}, {10, 268}, {11, 268},
                                 {12, 268}, {13, 268}, {14, 268}, {11, 269}, {12, 269}, {13, 269}, {12, 270}};
        // The tick goes into the stored picture, so paintEvent can go on copying it without
        // knowing the state.
        for (const auto& pt : points)
            picture.setPixel(pt[0], pt[1], tick);
    } else {
        QPainter p(&picture);
        p.fillRect(QRect(QPoint(8, 262), QPoint(18, 272)), Qt::white);
    }
    repaint(8, 262, 12, 12);
}

void TQQMsgDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, picture);
}

void TQQMsgDlg::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // The strip stops at 366, short of the cross at 369, so a press there closes the window
    // instead of dragging it. The stored value is the grip's offset: a window at (100, 50) pressed
    // at (110, 60) keeps (10, 10).
    if (at.x() <= 366 && at.y() <= 21) {
        dragFrom_ = e->globalPosition().toPoint() - pos(); // the top strip moves the window
        return;
    }
    // A negative x marks that no drag is running, which mouseMoveEvent checks before moving.
    dragFrom_ = QPoint(-1, -1);
    Image1Click(at);
}

void TQQMsgDlg::mouseMoveEvent(QMouseEvent* e) {
    if (dragFrom_.x() >= 0 && (e->buttons() & Qt::LeftButton))
        move(e->globalPosition().toPoint() - dragFrom_);
}

void TQQMsgDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Each show places the pop-up at the owner's lower right corner. With an owner at (0, 0) sized
    // 1000 by 800 it lands at (606, 501).
    if (QWidget* f = parentWidget()) {
        const QRect r = f->frameGeometry();
        move(r.left() + r.width() - width() - 1, r.top() + r.height() - height() - 16);
    }
}

void TQQMsgDlg::closeEvent(QCloseEvent* e) {
    if (kind == QQMSG_SLOW_NETWORK && notAgainToday) {
        const int today = TodayNumber();
        // Written only when the stored day is earlier, so closing again on the same day does not
        // rewrite the setting.
        if (ConfigureMgr::Instance()->GetInt(kNetworkBlocked) < today)
            ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Parameter", "Networkblocked", today);
    }
    e->accept(); // hidden, not deleted: the frame destroys it when the next one comes
}

// ---- the system message dialog

TSysMsgDlg::TSysMsgDlg(QWidget* owner, char k)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint), kind(k) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(512, 356);
    setFont(QFont(QStringLiteral("宋体")));
    XPRichEdit1 = new QTextBrowser(this);
    XPRichEdit1->setGeometry(8, 9, 496, 312);
    CppWebBrowser1 = new NewsBrowser(this);
    // The dialog is 512 wide, so x = 800 keeps the browser out of view until ShowWebMessage swaps
    // it with the text.
    CppWebBrowser1->setGeometry(800, 8, 497, 313);
    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    Button1->setGeometry(432, 328, 75, 22);
    Button1->setDefault(true);
    XPButton2 = new QPushButton(QStringLiteral("查看"), this);
    XPButton2->setGeometry(356, 328, 75, 22);
    XPButton2->hide();
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(XPButton2, &QPushButton::clicked, this, [this] { XPButton2Click(); });
    OpenLinksOnClick(XPRichEdit1);
    if (kind == SYSMSG_WEB) {
        // The kind counts as empty until ShowWebMessage has a page to load, and it stays so when
        // there is none.
        kind = SYSMSG_EMPTY;
        if (ShowWebMessage()) kind = SYSMSG_WEB;
        return;
    }
    // Any kind not named here reads the notice file and takes the last branch below.
    const char* file = kind == SYSMSG_REALTIME_TEXT  ? ".\\rtmsg.txt"
                       : kind == SYSMSG_UPDATE       ? ".\\update.txt"
                       : kind == SYSMSG_TRADE_NOTICE ? ".\\tradead.txt"
                                                     : ".\\notice.txt";
    std::string text;
    plat::ReadWholeFile(plat::ResolvePath(file), &text);
    if (kind == SYSMSG_REALTIME_TEXT || kind == SYSMSG_UPDATE || kind == SYSMSG_TRADE_NOTICE) {
        const size_t eol = text.find('\n');
        // Only the first line is examined, cut to 511 bytes and without its carriage return. From
        // "URL:page.htm\r\nHello" the link becomes "page.htm" and the text "Hello".
        std::string first = text.substr(0, eol).substr(0, 511);
        if (!first.empty() && first.back() == '\r') first.pop_back();
        if (first.size() > 3 && first.compare(0, 4, "URL:") == 0) {
            link = first.substr(4);
            text = eol == std::string::npos ? std::string() : text.substr(eol + 1);
            if (!link.empty()) XPButton2->show();
        }
    } else {
        // The notice loses its close button, and noticeOnly makes reject ignore Esc, which leaves
        // 确定 as the dialog's own way out. Changing flags hides a visible window, so this belongs
        // before the first show.
        setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        Button1->setText(QStringLiteral("确定"));
        noticeOnly = true;
    }
    // Addresses in the text become links, as the rich edit's automatic detection made them.
    ShowTextWithLinks(XPRichEdit1, QString::fromStdString(plat::GbkToUtf8(text)));
}

bool TSysMsgDlg::ShowWebMessage() {
    std::string data;
    if (!plat::ReadWholeFile(plat::ResolvePath(".\\SYSMSG.TMP"), &data)) return false;
    XPRichEdit1->move(800, XPRichEdit1->y());
    CppWebBrowser1->move(8, CppWebBrowser1->y());
    // Only the first record is used; a shorter file has no complete page name.
    if (data.size() < kWebMsgSize) return false;
    const std::string page(data.data() + kWebMsgPageOffset, strnlen(data.data() + kWebMsgPageOffset, 127));
    if (page.empty()) return false;
    const std::string url = InfoServerWebAddress();
    if (url.empty()) return false;
    // The random number makes the address differ between calls, so a cache that goes by address
    // does not answer with an old page. It stands last, so the cut to 255 characters takes from it
    // first.
    const std::string address =
        url + "/" + page + "?temp=" + std::to_string(QRandomGenerator::global()->bounded(1 << 30));
    CppWebBrowser1->Navigate(address.substr(0, 255));
    return true;
}

void TSysMsgDlg::OpenLink(const std::string& l) {
    OpenLinkOrTell(l);
}

void TSysMsgDlg::XPButton2Click() {
    if (!link.empty()) OpenLink(link);
}

void TSysMsgDlg::Button1Click() {
    close();
}

// Esc is the cancel button's press: a close request that goes through the close rule, and nothing where
// 确定 is no cancel button (the notice).
void TSysMsgDlg::reject() {
    if (!noticeOnly) close();
}

void TSysMsgDlg::closeEvent(QCloseEvent* e) {
    // The first close of an update text moves on to the web message and keeps the dialog open. The
    // kind is no longer SYSMSG_UPDATE afterwards, so the next close is accepted.
    if (kind == SYSMSG_UPDATE) {
        kind = SYSMSG_WEB;
        // The link belonged to the update text, so it goes together with its button.
        link.clear();
        XPButton2->hide();
        setWindowTitle(QStringLiteral("系统消息"));
        if (ShowWebMessage()) kind = SYSMSG_EMPTY;
        e->ignore();
        return;
    }
    e->accept(); // hidden, not deleted
}
