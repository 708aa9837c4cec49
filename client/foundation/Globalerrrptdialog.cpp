// The fatal-error dialog, laid out as the program has always shown it.
#include "Globalerrrptdialog.h"

#include <algorithm>

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Builds a fixed-size, topmost error box that shows a report path and offers one working button,
// which closes it. The constructor lays out all the controls at pixel positions; SetReportPath
// then fills the read-only field, and the close button ends the dialog as accepted. Wrapped labels
// grow to the height their text needs, but never below the given one.
QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, int w, int h, bool wrap) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(x, y, w, h);
    label->setWordWrap(wrap);
    // A wrapped text takes the lines it needs, as an auto-sized label would.
    if (wrap) label->resize(w, std::max(h, label->heightForWidth(w)));
    return label;
}

} // namespace

TGlobalErrRptDlg::TGlobalErrRptDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QString::fromUtf8("程序运行出现错误"));
    QFont font(QString::fromUtf8("宋体"));
    // Set before the labels are made, because their wrapped height is measured while they are
    // built. A pixel size fits the fixed coordinates.
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(511, 183);
    Label1 = MakeLabel(this, "檀舟智析 在运行期间出现了一个错误。程序无法从错误中恢复，必须关闭。", 16, 16,
                       402, 12, true);
    Label2 = MakeLabel(this, "我们已经生成了一个错误报告文件。该文件位于：", 16, 40, 264, 12, true);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(16, 72, 481, 33);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Label3 = MakeLabel(this, "您可以将它通过电子邮件等方式寄给客服人员，以便获得更快速有效的响应。", 16, 120,
                       408, 12, false);
    XPButton1 = new QPushButton(QString::fromUtf8("发送报告"), this);
    XPButton1->setGeometry(336, 144, 75, 25);
    XPButton1->setEnabled(false);
    XPButton2 = new QPushButton(QString::fromUtf8("关闭程序"), this);
    XPButton2->setGeometry(424, 144, 75, 25);
    connect(XPButton2, &QPushButton::clicked, this, [this] { XPButton2Click(); });
    // Needs the fixed size set above: on a free area of 1920 by 1040 at the origin, (959, 519)
    // less (255, 91) puts the corner at (704, 428).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TGlobalErrRptDlg::SetReportPath(const std::string& path) {
    Memo1->setPlainText(QString::fromStdString(path));
}

void TGlobalErrRptDlg::XPButton2Click() {
    done(QDialog::Accepted);
}
