/*
 * Shows the box of drawing tools and keeps its buttons in step with the current line tool, a
 * number held outside the box and read by CurrentLineTool. Button presses set that number, -1
 * meaning none. While the box exists it also answers the shared line hooks, through which other
 * code asks for snapping or releases the pressed button. Two buttons are not tools:
 * LINE_TOOL_LUOLI is a switch of its own, and LINE_TOOL_DELETE_ALL acts at once.
 */
#include "chart/lines/Linetool.h"

#include "chart/lines/Line.h"
#include "controls/Xpcheckbox.h"
#include "foundation/Configure.h"
#include "platform/MessageBox.h"
#include "views/FrameServices.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QToolButton>

namespace {

// Button layout: rows of three tool codes (0: empty cell).
constexpr int kLayout[10][3] = {
    {1, 2, 3},    {24, 25, 8},  {26, 27, 4},  {7, 12, 9},   {5, 6, 29},
    {11, 10, 13}, {14, 15, 28}, {16, 22, 23}, {17, 20, 21}, {18, 19, 0},
};

// The helper line runs from the tip back to the start, so strokes turned 30 degrees to either side
// of it form the head. For an arrow from (10, 18) up to (10, 3) its angle is 270, and the strokes
// lie at 300 and 240, both pointing down from the tip.
void Arrow(QPainter& p, const QPointF& from, const QPointF& to) {
    p.drawLine(from, to);
    const QLineF l(to, from);
    QLineF a = l;
    a.setLength(5);
    a.setAngle(l.angle() + 30);
    p.drawLine(a);
    a.setAngle(l.angle() - 30);
    p.drawLine(a);
}

const QColor kIconInk(20, 20, 20), kIconRed(200, 30, 30), kIconGreen(20, 140, 40);

QPen IconPen(Qt::PenStyle style) {
    QPen pen(kIconInk);
    pen.setStyle(style);
    return pen;
}

// The tools drawn as one plain segment.
struct IconSegment {
    int code;
    int x1, y1, x2, y2;
};
constexpr IconSegment kIconSegments[] = {
    {1, 1, 18, 19, 2}, {24, 1, 10, 19, 10}, {25, 10, 1, 10, 19}, {26, 3, 17, 17, 3}, {27, 3, 3, 17, 17},
};

// The arrows: red ones point down, green ones up.
struct IconArrow {
    int code;
    bool red;
    QPointF from, to;
};
const IconArrow kIconArrows[] = {
    {16, false, {10, 18}, {10, 3}}, {17, true, {10, 3}, {10, 18}}, {20, true, {3, 3}, {17, 17}},
    {21, true, {17, 3}, {3, 17}},   {22, false, {3, 17}, {17, 3}}, {23, false, {17, 17}, {3, 3}},
};

// False means the code is in neither table and nothing was painted, so the next painter may try.
// Segments use the caller's pen, while arrows set their own.
bool DrawTableIcon(QPainter& p, int code) {
    for (const IconSegment& s : kIconSegments)
        if (s.code == code) {
            p.drawLine(s.x1, s.y1, s.x2, s.y2);
            return true;
        }
    for (const IconArrow& a : kIconArrows)
        if (a.code == code) {
            p.setPen(QPen(a.red ? kIconRed : kIconGreen, 2));
            Arrow(p, a.from, a.to);
            return true;
        }
    return false;
}

// The rulers: a solid line with dotted companions (levels, fans, time lines, angles, channels).
bool DrawRulerIcon(QPainter& p, int code) {
    const QPen solid = IconPen(Qt::SolidLine), dot = IconPen(Qt::DotLine);
    switch (code) {
    case 5:
    case 6:
    case 29: {
        const int n = code == 5 ? 5 : code == 6 ? 4 : 6;
        for (int i = 0; i < n; ++i) {
            // The outer two lines are solid, those between them dotted.
            p.setPen(i == 0 || i == n - 1 ? solid : dot);
            // Spreads n lines from y 2 to 18 in whole pixels: five give 2, 6, 10, 14, 18; six give
            // 2, 5, 8, 11, 14, 18, the last gap taking the rounding.
            const int y = 2 + i * 16 / (n - 1);
            p.drawLine(1, y, 19, y);
        }
        return true;
    }
    case 9:
        for (int i = 0; i < 5; ++i) {
            p.setPen(i == 2 ? solid : dot);
            // All rays start at (2, 18) and end at (6, 2), (10, 2), (14, 2), (18, 7) and (22, 12);
            // the middle one is solid, and the last is cut by the edge of the pixmap.
            p.drawLine(2, 18, 2 + 4 * (i + 1) - (i > 2 ? 0 : 0), 18 - (i < 3 ? 16 : 16 - 5 * (i - 2)));
        }
        return true;
    case 10: {
        // The gaps widen to the right: 2, 2, 3, 5.
        const int xs[] = {2, 4, 6, 9, 14};
        for (int i = 0; i < 5; ++i) {
            p.setPen(i == 0 ? solid : dot);
            p.drawLine(xs[i], 2, xs[i], 18);
        }
        return true;
    }
    case 11:
        for (int x = 2; x < 20; x += 5) {
            p.setPen(x == 2 ? solid : dot);
            p.drawLine(x, 2, x, 18);
        }
        return true;
    case 12:
        // Drawn with the solid pen the caller has set; only the two rays after it are dotted.
        p.drawLine(2, 18, 18, 2);
        p.setPen(dot);
        p.drawLine(2, 18, 18, 8);
        p.drawLine(2, 18, 18, 13);
        return true;
    case 13:
    case 14:
        // The middle line keeps the caller's solid pen; the two beside it are dotted for 13 and
        // solid for 14.
        p.drawLine(2, 13, 18, 7);
        p.setPen(code == 13 ? dot : solid);
        p.drawLine(2, 9, 18, 3);
        p.drawLine(2, 17, 18, 11);
        return true;
    default:
        return false;
    }
}

// The tools with a picture of their own.
void DrawShapeIcon(QPainter& p, int code) {
    switch (code) {
    case 2:
        p.drawLine(4, 16, 16, 4);
        p.drawRect(2, 14, 4, 4);
        p.drawRect(14, 2, 4, 4);
        break;
    case 3:
        p.drawLine(1, 14, 14, 1);
        p.drawLine(6, 19, 19, 6);
        break;
    case 4: {
        // One full sine wave over 18 pixels. As y grows downwards, the subtraction puts the crest
        // first: about y 3 near x 5, back to 10 at x 10, then the trough.
        QPainterPath path(QPointF(1, 10));
        for (int x = 1; x <= 19; ++x)
            path.lineTo(x, 10 - 7 * std::sin((x - 1) * 3.14159 / 9));
        p.drawPath(path);
        break;
    }
    case 7:
        // QPainter counts arc angles in sixteenths of a degree, from three o'clock anticlockwise,
        // so this is the upper half of the ellipse, y 4 to 16.
        p.drawArc(2, 4, 16, 24, 0, 180 * 16);
        break;
    case 8:
        p.drawRect(3, 5, 14, 10);
        break;
    case 15: {
        QFont f("Tahoma");
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 21, 21), Qt::AlignCenter, "A");
        break;
    }
    case 18:
        p.setPen(QPen(kIconRed, 2));
        p.drawLine(5, 5, 15, 15);
        p.drawLine(15, 5, 5, 15);
        break;
    case 28:
        p.drawRect(2, 2, 16, 16);
        p.drawLine(2, 7, 18, 7);
        p.drawLine(10, 7, 10, 18);
        break;
    default:
        break;
    }
}

} // namespace

QIcon LineToolIcon(int code) {
    QPixmap pm(21, 21);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(IconPen(Qt::SolidLine));
    // The painters are tried in turn until one knows the code. A code none of them knows, such as
    // 19, leaves the icon transparent.
    if (!DrawTableIcon(p, code) && !DrawRulerIcon(p, code)) DrawShapeIcon(p, code);
    return QIcon(pm);
}

TLineToolBox::TLineToolBox(QWidget* owner) : QWidget(owner, Qt::Tool) {
    setObjectName("LineToolBox");
    setWindowTitle(QString::fromUtf8("画线"));
    // Neither showing the box nor clicking in it may take the keyboard focus from the chart; the
    // buttons and the check box refuse it too.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    // The frame shows the box as a child over the chart: it paints its own face so that the chart does
    // not shine through its flat buttons.
    QPalette face = palette();
    face.setColor(QPalette::Window, QColor(236, 233, 216));
    face.setColor(QPalette::WindowText, QColor(0, 0, 0));
    face.setColor(QPalette::ButtonText, QColor(0, 0, 0));
    setPalette(face);
    setAutoFillBackground(true);
    QFont f("Tahoma");
    f.setPixelSize(11);
    setFont(f);
    resize(115, 280);
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < 3; ++col) {
            const int code = kLayout[row][col];
            if (!code) continue;
            auto* b = new QToolButton(this);
            b->setObjectName(QString("B%1").arg(code));
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            b->setToolTip(QString::fromUtf8(LineToolHint(code)));
            b->setIcon(LineToolIcon(code));
            b->setIconSize(QSize(21, 21));
            b->setProperty("Tag", code);
            if (code == LINE_TOOL_DELETE_ALL) {
                // Starts in the middle column and covers two cells (26 + 51 = 77), which is why
                // the layout's last cell is empty. The button is not checkable, so its clicks
                // arrive with on false.
                b->setGeometry(26, row * 26, 51, 25);
                b->setText(QString::fromUtf8("全部删除"));
                b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            } else {
                // Cells are 26 pixels apart: code 12, in row 3 and column 1, sits at (26, 78).
                b->setGeometry(col * 26, row * 26, 25, 25);
                b->setCheckable(true);
            }
            // This button has its own handler because it must never become the current tool.
            if (code == LINE_TOOL_LUOLI)
                connect(b, &QToolButton::clicked, this, [this](bool on) { B28Click(on); });
            else
                connect(b, &QToolButton::clicked, this, [this, b](bool on) { BClick(b, on); });
            // Codes start at 1, the array at 0; every lookup below shifts by one in the same way.
            Buttons[code - 1] = b;
        }
    }
    XPCheckBox1 = new controls::TXPCheckBox(QString::fromUtf8("自动吸附"), this);
    XPCheckBox1->setObjectName("XPCheckBox1");
    XPCheckBox1->setGeometry(5, 263, 90, 16);
    XPCheckBox1->setFocusPolicy(Qt::NoFocus);
    // On when nothing is stored yet. Restoring the state does not write it back, as setChecked
    // emits no clicked signal.
    XPCheckBox1->setChecked(ConfigureMgr::Instance()->GetInt(CFG_DEFUI, "UI", "LineSnap", 1) != 0);
    connect(XPCheckBox1, &QCheckBox::clicked, this, [this] { XPCheckBox1Click(); });

    // The hooks are shared and two of them capture this box, so they may not outlive it; the
    // destructor empties them.
    LineHooks& h = GetLineHooks();
    h.snap = [this] { return SnapOn(); };
    h.toolBoxExists = [] { return true; };
    h.releaseToolButton = [this] { ReleaseToolButton(); };
}

TLineToolBox::~TLineToolBox() {
    LineHooks& h = GetLineHooks();
    h.snap = nullptr;
    h.toolBoxExists = nullptr;
    h.releaseToolButton = nullptr;
}

bool TLineToolBox::SnapOn() const {
    return XPCheckBox1->isChecked();
}

// Finds the button through the current tool, so it must run before the tool is set to -1. It only
// lifts the button and leaves the tool armed.
void TLineToolBox::ReleaseToolButton() {
    const int t = CurrentLineTool();
    if (t >= 1 && t <= 29 && Buttons[t - 1] && t != LINE_TOOL_LUOLI) Buttons[t - 1]->setChecked(false);
}

bool TLineToolBox::ButtonDown(int code) const {
    return code >= 1 && code <= 29 && Buttons[code - 1] && Buttons[code - 1]->isChecked();
}

void TLineToolBox::SetButtonDown(int code, bool down) {
    // Codes outside 1 to 29 are ignored, and the delete-all button has no down state to set.
    if (code < 1 || code > 29 || !Buttons[code - 1] || code == LINE_TOOL_DELETE_ALL) return;
    // The switch changes alone: tools keep their state, and pressing a tool leaves the switch as
    // it is.
    if (code == LINE_TOOL_LUOLI) {
        Buttons[code - 1]->setChecked(down);
        return;
    }
    if (down) {
        // One tool at a time.
        for (int i = 0; i < 29; ++i)
            if (Buttons[i] && i + 1 != code && i + 1 != LINE_TOOL_LUOLI) Buttons[i]->setChecked(false);
        Buttons[code - 1]->setChecked(true);
        SetCurrentLineTool(code);
    } else {
        Buttons[code - 1]->setChecked(false);
        // Lifting a button that is not the current tool's must not disarm the tool in use.
        if (CurrentLineTool() == code) SetCurrentLineTool(-1);
    }
}

// Unlike ReleaseToolButton this lifts every tool button and disarms the tool as well.
void TLineToolBox::ReleaseButtons() {
    for (int i = 0; i < 29; ++i)
        if (Buttons[i] && i + 1 != LINE_TOOL_LUOLI) Buttons[i]->setChecked(false);
    SetCurrentLineTool(-1);
}

void TLineToolBox::BClick(QToolButton* sender, bool on) {
    const int tag = sender->property("Tag").toInt();
    // Qt has toggled the button before this runs, so on is the new state; a second click on a
    // pressed tool arrives as false and disarms it.
    if (on) {
        SetButtonDown(tag, true);
    } else {
        SetCurrentLineTool(-1);
    }
    if (tag != LINE_TOOL_DELETE_ALL) return;
    SetCurrentLineTool(-1);
    // Without an active chart nothing is asked or deleted; an unset callback counts as no chart.
    if (!activeIsChart || !activeIsChart()) return;
    const int answer = plat::MessageBox(0, "删除所有的自画线吗？  ", "确认",
                                        plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST);
    if (answer == plat::IDYES && deleteAllLines) deleteAllLines();
}

void TLineToolBox::B28Click(bool on) {
    if (activeIsChart && activeIsChart() && setLuoli) setLuoli(on);
}

void TLineToolBox::XPCheckBox1Click() {
    ConfigureMgr::Instance()->SetInt(CFG_DEFUI, "UI", "LineSnap", XPCheckBox1->isChecked() ? 1 : 0);
}

void TLineToolBox::FormClose() {
    hide();
    // Has to come before the reset below, which would leave no tool to find the button by.
    ReleaseToolButton();
    SetCurrentLineTool(-1);
    if (closed) closed();
}

void TLineToolBox::closeEvent(QCloseEvent* e) {
    // Refusing the close keeps the box alive but hidden, so its hooks still answer and it can be
    // shown again.
    e->ignore();
    FormClose();
}
