// The reference list of the built-in hot keys.
#include "mainframe/Hotkey.h"

#include "controls/Xpbutton.h"
#include "controls/Xpmemo.h"
#include "platform/Window.h"

#include <QFontMetrics>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Shows a fixed table of keys and their descriptions in a read-only memo. The constructor does
// nearly all the work: it splits each entry into key and description, measures the keys in the
// memo's font, and joins the pairs again with a tab. The spaces in the table therefore only mark
// where to split and don't set the final alignment. One button closes the dialog; the other hands
// over to the OnCustomize callback.
const char* const kLines[] = {
    "系统默认快捷键",
    "",
    "ESC               后退",
    "F1 或 01          成交明细列表",
    "F2 或 02          价量分布图",
    "F3 或 03          上证领先指标",
    "F4 或 04          深证领先指标",
    "F5 或 05          切换走势图与技术分析图",
    "F6 或 06          自选品种",
    "F7 或 07          窗口放大、还原",
    "F8 或 08          技术分析图周期循环",
    "F9 或 09          新闻",
    "F10 或 10         背景资料",
    "F12               网上交易",
    "0                 闪电图",
    "1 至 9、M、D      技术分析图周期切换",
    ".0 至 .64         切换自定义页面",
    "← 和 →          报价窗口切换板块，走势图技术分析图查价",
    "Ctrl  + ← 和 →  闪电图、技术分析图向左、右移动整屏",
    "Shift + ← 和 →  闪电图、技术分析图向左、右移动半屏",
    "/ 和 *            技术分析指标循环",
    "-                 循环报价",
    "↑ 和 ↓          闪电图技术分析图放大、缩小，走势图历史回忆",
    "Del               技术分析图删除选中的指标或自画线",
    "Ctrl+S            页面循环",
    "Shift+Ctrl+S      反向页面循环",
    "Ctrl+Z            设为自选",
    "Ctrl+L            走势图、技术分析图显隐信息窗口",
    "Ctrl+O            技术分析图商品叠加",
    "Ctrl+A            技术分析图套利",
    "Ctrl+R            技术分析图坐标反转",
    "Ctrl+F            技术分析图指标管理",
    "Alt+F12           技术分析图画线",
    "Ctrl+M            报价窗口添加板块",
    "Ctrl+C            报价窗口关闭板块",
    "Ctrl+F4           关闭窗口",
    "Ctrl+P            全屏显示",
};

} // namespace

Thotkeydlg::Thotkeydlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8("快捷键说明"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(402, 336);
    XPMemo1 = new controls::TXPMemo(this);
    XPMemo1->setGeometry(8, 8, 386, 284);
    XPMemo1->setReadOnly(true);
    // A wrapped description would continue at the left edge, under the keys.
    XPMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    XPMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    XPMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Each line is a key and what it does: the descriptions line up at one tab stop right of the widest
    // key, whatever widths the font gives to Chinese characters and arrows.
    const QFontMetrics fm(XPMemo1->font());
    QStringList lines;
    int widest = 0;
    std::vector<std::pair<QString, QString>> rows;
    for (const char* l : kLines) {
        const QString line = QString::fromUtf8(l);
        // The last double space is the split, because a key may hold one itself: "Ctrl  + ← 和 →
        // 闪电图…" must not be cut after "Ctrl". So an entry needs at least two spaces before its
        // description and no double space inside it.
        const qsizetype gap = line.lastIndexOf(QStringLiteral("  "));
        // The title and the blank line have no description; they stay whole and don't widen the
        // key column.
        if (gap < 0) {
            rows.emplace_back(line, QString());
            continue;
        }
        const QString key = line.left(gap).trimmed();
        rows.emplace_back(key, line.mid(gap).trimmed());
        widest = std::max(widest, fm.horizontalAdvance(key));
    }
    for (const auto& [key, what] : rows)
        lines << (what.isEmpty() ? key : key + QLatin1Char('\t') + what);
    // The stop lies beyond the widest key, so one tab takes each description to the same first
    // stop.
    XPMemo1->setTabStopDistance(widest + fm.horizontalAdvance(QStringLiteral("    ")));
    XPMemo1->setPlainText(lines.join('\n'));
    XPButton1 = new controls::TXPButton(QString::fromUtf8("自定义快捷键"), this);
    XPButton1->setGeometry(8, 302, 100, 25);
    Button1 = new controls::TXPButton(QString::fromUtf8("确定"), this);
    Button1->setGeometry(319, 302, 75, 25);
    Button1->setDefault(true);
    connect(XPButton1, &QPushButton::clicked, this, [this] { XPButton1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    plat::PlaceClearOfOwner(this);
}

void Thotkeydlg::Button1Click() {
    // This class sets no WA_DeleteOnClose, so closing only hides the dialog.
    close();
}

void Thotkeydlg::XPButton1Click() {
    // Calling an empty std::function would throw, so without a handler the click does nothing.
    if (OnCustomize) OnCustomize();
}
