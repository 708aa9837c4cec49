// Control gallery: every control of the pack and the base library's window kit in each of its states,
// for people to look at and for screenshot checks (--screenshot <file.png> writes the window and exits).
#include "controls/Msgdrawgrid.h"
#include "controls/Ownerdrawpanel.h"
#include "controls/Qzpagetab.h"
#include "controls/Xemoscrollbar.h"
#include "controls/Xemotabset.h"
#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpchecklistbox.h"
#include "controls/Xpcombobox.h"
#include "controls/Xpdatetimepicker.h"
#include "controls/Xpedit.h"
#include "controls/Xpimgedit.h"
#include "controls/Xplistbox.h"
#include "controls/Xplistview.h"
#include "controls/Xpmemo.h"
#include "controls/Xppriceedit.h"
#include "controls/Xppushradiobutton.h"
#include "controls/Xpradiobutton.h"
#include "controls/Xprichedit.h"
#include "controls/Xpstringgrid.h"
#include "controls/Xptabcontrol.h"
#include "controls/Xptreeview.h"
#include "controls/Xpupdown.h"
#include "foundation/EMenuBar.h"
#include "foundation/EToolTip.h"
#include "foundation/SkinMenu.h"
#include "platform/Messages.h"
#include "platform/Window.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>

using namespace controls;
using plat::Rgb;

namespace {

// The parent of the captions and controls below. main sets it before the first Build function
// runs.
QWidget* g_page = nullptr;

QLabel* Caption(const char* text, int x, int y) {
    auto* l = new QLabel(QString::fromUtf8(text), g_page);
    l->move(x, y);
    l->setStyleSheet("color: #1c5180; font-weight: bold;");
    return l;
}

// Sends a made-up move event straight to the widget, so the hot look appears without a real
// pointer. With held set, the control sees a move with the button down, which is enough for some
// pressed looks without any press event.
void Hover(QWidget* w, int x = 3, int y = 3, Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::NoButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Moves first, as a real pointer would, then presses. No release follows, so the control stays in
// its pressed state for the picture.
void PressDown(QWidget* w, int x = 3, int y = 3) {
    Hover(w, x, y);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Returns the widget with its own type, so that it can be created, placed and stored in one
// expression.
template <class T> T* Place(T* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, width, height);
    return w;
}

// Four plain pictures whose order counts: BuildButtons uses index 1 for hover, 2 for down and 3
// for disabled.
TCustomImageList* MakeButtonPictures(QObject* owner) {
    auto* list = new TCustomImageList(75, 23, owner);
    const QColor faces[] = {QColor(90, 140, 200), QColor(240, 170, 60), QColor(40, 80, 140),
                            QColor(190, 190, 190)};
    for (QColor c : faces) {
        QImage img(75, 23, QImage::Format_RGB32);
        img.fill(c);
        QPainter p(&img);
        p.setPen(c.darker(160));
        // A one-pixel outline covers one pixel more than the given size, so 74 by 22 fills the 75
        // by 23 picture exactly.
        p.drawRoundedRect(0, 0, 74, 22, 4, 4);
        list->Add(img);
    }
    return list;
}

// The order again matches the callers: 0 normal, 1 hover, 2 disabled, 3 editing.
TCustomImageList* MakeEditPictures(QObject* owner) {
    auto* list = new TCustomImageList(135, 22, owner);
    const QColor faces[] = {QColor(250, 250, 250), QColor(255, 248, 220), QColor(225, 225, 225),
                            QColor(235, 245, 255)};
    for (QColor c : faces) {
        QImage img(135, 22, QImage::Format_RGB32);
        img.fill(c);
        QPainter p(&img);
        p.setPen(QColor(127, 157, 185));
        p.drawRect(0, 0, 134, 21);
        list->Add(img);
    }
    return list;
}

void BuildButtons() {
    Caption("TXPButton: normal, default, hot, pressed, disabled, focused, pictures, caption event", 10, 8);
    const char* names[] = {"Normal", "Default", "Hot", "Pressed", "Disabled", "Focused"};
    TXPButton* b[6];
    for (int i = 0; i < 6; ++i)
        b[i] = Place(new TXPButton(QString::fromUtf8(names[i]), g_page), 10 + i * 82, 28, 75, 25);
    b[1]->setDefault(true);
    // Runs once the event loop starts, by which time main has shown the window; focus and
    // activation would have no visible window to act on here. The capture copies the array of
    // pointers, so it may outlive this function.
    QTimer::singleShot(0, [=]() {
        Hover(b[2]);
        PressDown(b[3]);
        b[5]->window()->activateWindow();
        QApplication::setActiveWindow(b[5]->window());
        b[5]->setFocus();
    });
    b[4]->setEnabled(false);
    // Sized 75 by 23 to match the pictures, not 25 high like its neighbours.
    auto* pic = Place(new TXPButton(QString::fromUtf8("图片"), g_page), 10 + 6 * 82, 28, 75, 23);
    pic->SetImages(MakeButtonPictures(g_page));
    pic->SetImageHover(1);
    pic->SetImageDown(2);
    pic->SetImageDisable(3);
    auto* own = Place(new TXPButton("", g_page), 10 + 7 * 82, 28, 75, 25);
    // The handler draws the caption itself. The text is given as GBK bytes, the encoding the
    // canvas text calls take, while Qt's own strings in this gallery come from UTF-8.
    own->OnDrawCaption = [](TXPButton*, plat::Canvas& dc, plat::Rect* r) {
        dc.SetBkMode(plat::BK_TRANSPARENT);
        dc.SetTextColor(Rgb(200, 0, 0));
        dc.DrawText("\xC2\xF2\xC8\xEB", r, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE); // 买入
    };
    // Buttons of unusual height, to show that the painting follows the size.
    auto* tall = Place(new TXPButton(QString::fromUtf8("Tall"), g_page), 10 + 8 * 82, 20, 60, 40);
    (void)tall;
    auto* tiny = Place(new TXPButton("", g_page), 10 + 8 * 82 + 66, 28, 20, 8); // too small for gradients
    (void)tiny;
}

void BuildChecks() {
    Caption("TXPCheckBox / TXPRadioButton / TXPPushRadioButton", 10, 66);
    const char* names[] = {"Unchecked", "Checked", "Hot", "Pressed", "Disabled", "Grayed"};
    TXPCheckBox* c[6];
    // The disabled box is checked too, so the greyed mark can be seen as well as the greyed frame.
    for (int i = 0; i < 6; ++i)
        c[i] = Place(new TXPCheckBox(QString::fromUtf8(names[i]), g_page), 10 + i * 100, 86, 95, 17);
    c[1]->setChecked(true);
    c[4]->setChecked(true);
    c[4]->setEnabled(false);
    c[5]->setTristate(true);
    c[5]->setCheckState(Qt::PartiallyChecked);
    // Three lines of caption at this width: the box is high enough for all of them.
    auto* wrap = Place(new TXPCheckBox(QString::fromUtf8("A caption that wraps onto a second line"), g_page),
                       710, 80, 130, 48);
    (void)wrap;
    // Delayed like the button states, so that hot and pressed are set on a window already shown.
    QTimer::singleShot(0, [=]() {
        Hover(c[2]);
        PressDown(c[3]);
    });

    auto* group = new QWidget(g_page);
    group->setGeometry(10, 112, 700, 22);
    const char* rn[] = {"Normal", "Checked", "Hot", "Pressed", "Disabled"};
    TXPRadioButton* r[5];
    for (int i = 0; i < 5; ++i) {
        auto* holder = new QWidget(group); // one group per radio so that several can show a dot
        holder->setGeometry(i * 100, 0, 95, 20);
        r[i] = Place(new TXPRadioButton(QString::fromUtf8(rn[i]), holder), 0, 0, 95, 17);
    }
    r[1]->setChecked(true);
    r[4]->setChecked(true);
    r[4]->setEnabled(false);
    QTimer::singleShot(0, [=]() {
        Hover(r[2]);
        PressDown(r[3]);
    });

    const char* pn[] = {"Normal", "Hot", "Checked", "Disabled"};
    for (int i = 0; i < 4; ++i) {
        // A parent of its own for each button again, so that checking one leaves the others alone.
        auto* holder = new QWidget(g_page);
        holder->setGeometry(10 + i * 70, 138, 65, 25);
        auto* p = Place(new TXPPushRadioButton(QString::fromUtf8(pn[i]), holder), 0, 0, 65, 25);
        // Only the pointer state has to wait for the event loop; checked and disabled are set
        // directly.
        if (i == 1) QTimer::singleShot(0, [p]() { Hover(p); });
        if (i == 2) p->setChecked(true);
        if (i == 3) p->setEnabled(false);
    }
    // A tall, narrow button with its caption written downwards. A single-line draw does not break
    // the text, so each character gets its own rectangle. For a rectangle from 0 to 34 these are
    // -2 to 12 and 12 to 36.
    auto* vertical = Place(new TXPPushRadioButton("", g_page), 300, 134, 24, 34);
    vertical->OnDrawCaption = [](TXPPushRadioButton*, plat::Canvas& dc, plat::Rect* r) {
        dc.SetBkMode(plat::BK_TRANSPARENT);
        plat::Rect top{r->left, r->top - 2, r->right, r->top + 12},
            bottom{r->left, r->top + 12, r->right, r->bottom + 2};
        dc.DrawText("\xC2\xF2", &top, plat::DT_CENTER | plat::DT_SINGLELINE);    // 买
        dc.DrawText("\xC8\xEB", &bottom, plat::DT_CENTER | plat::DT_SINGLELINE); // 入
    };
}

void BuildTabs() {
    Caption("TXemoTabSet (hot, selected, overflow)  /  TQZPageTab (slope 4, slope 0)", 10, 172);
    // Six captions in 330 pixels, to show the overflow named in the heading.
    auto* ts = Place(new TXemoTabSet(g_page), 10, 192, 330, 22);
    ts->SetTabs({QString::fromUtf8("自选"), QString::fromUtf8("上期所"), QString::fromUtf8("大商所"),
                 QString::fromUtf8("郑商所"), QString::fromUtf8("中金所"), QString::fromUtf8("能源中心")});
    ts->SetTabIndex(1);
    ts->OnDrawBackGround = [](TXemoTabSet*, plat::Canvas& dc, const plat::Rect* r) {
        dc.FillRect(*r, Rgb(24, 24, 24));
    };
    ts->OnDrawItem = [](TXemoTabSet*, plat::Canvas& dc, const plat::Rect* r, const std::string& s, bool sel,
                        bool hot) {
        // One pixel less on the right leaves a column of background between neighbouring tabs.
        plat::Rect in{r->left, r->top, r->right - 1, r->bottom};
        // Selected wins over hot, so the selected tab does not change under the pointer.
        dc.FillRect(in, sel ? Rgb(60, 60, 140) : hot ? Rgb(80, 80, 80) : Rgb(40, 40, 40));
        dc.SetTextColor(sel ? Rgb(255, 255, 0) : Rgb(220, 220, 220));
        dc.DrawText(s, &in, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
    };
    ts->OnLButtonDown = [](TXemoTabSet* t, int item, int) {
        // The handler itself makes the pressed tab the selected one, so the strip can be tried out
        // by hand.
        t->SetTabIndex(item);
        return true;
    };
    QTimer::singleShot(0, [ts]() {
        ts->repaint();
        Hover(ts, 60, 5);
    });

    // Keeps the default slope; the strip after it is set to slope 0, so that both edge shapes
    // stand side by side.
    auto* pt = Place(new TQZPageTab(g_page), 360, 192, 300, 22);
    for (const char* t : {"Search", "News", "Notices", "Research", "Reports", "Archive"})
        pt->AddTitle(t);
    pt->SetColor(Rgb(30, 30, 30));
    pt->SetActiveButtonColor(Rgb(0, 0, 128));
    pt->SetActiveFontColor(Rgb(255, 255, 0));
    pt->SetActiveTabItem(1);
    auto* flat = Place(new TQZPageTab(g_page), 680, 192, 300, 22);
    for (const char* t : {"Branch 1", "Branch 2", "Branch 3"})
        flat->AddTitle(t);
    flat->SetSlope(0);
    flat->SetColor(Rgb(30, 30, 30));
    flat->SetButtonColor(Rgb(60, 90, 140));
    flat->SetActiveTabItem(1);
}

void BuildEdits() {
    Caption("Flat edits, lists and trees; TXPComboBox (normal, hot, pressed); TXPDateTimePicker; TXPImgEdit; "
            "TXPUpDown",
            10, 222);
    auto* e = Place(new TXPEdit(g_page), 10, 242, 110, 21);
    e->setText("TXPEdit");
    auto* pe = Place(new TXPPriceEdit(g_page), 130, 242, 90, 21);
    pe->setText("-3512.5");
    auto* dt = Place(new TXPDateTimePicker(g_page), 230, 242, 100, 21);
    dt->SetText("2014-12-05");
    TXPComboBox* cb[3];
    for (int i = 0; i < 3; ++i) {
        cb[i] = Place(new TXPComboBox(g_page), 340 + i * 110, 242, 100, 21);
        cb[i]->addItems({QString::fromUtf8("IF2412"), QString::fromUtf8("IC2412")});
    }
    // The third box gets a move with the left button held instead of a press, so it looks pressed
    // without a drop-down list opening over the page.
    QTimer::singleShot(0, [=]() {
        Hover(cb[1], 5, 5);
        Hover(cb[2], 5, 5, Qt::LeftButton);
    });
    auto* upEdit = Place(new TXPEdit(g_page), 680, 242, 60, 21);
    // Placed by hand at 740, the edit's right edge at 680 + 60. SetAssociate moves only an up-down
    // that is still at 0, 0, so this one stays.
    auto* ud = Place(new TXPUpDown(g_page), 740, 242, 16, 21);
    // Raised before SetPosition, which limits to the range: with the default of 100 the position
    // 1250 would become 100. The edit ends up showing 1,250.
    ud->Max = 9999;
    ud->SetAssociate(upEdit);
    ud->SetPosition(1250);
    auto* ud2 = Place(new TXPUpDown(g_page), 762, 242, 16, 21);
    auto* ud3 = Place(new TXPUpDown(g_page), 784, 242, 16, 21);
    // In a control 21 high, y = 4 is in the upper half and y = 17 in the lower. The first
    // therefore shows its upper half hot, the second its lower half pressed.
    QTimer::singleShot(0, [=]() {
        Hover(ud2, 5, 4);
        Hover(ud3, 5, 17, Qt::LeftButton);
    });

    // One list serves all four edits below; it is owned by the page, not by any of them.
    TCustomImageList* pics = MakeEditPictures(g_page);
    const char* states[] = {"normal", "hot", "disabled", "editing"};
    for (int i = 0; i < 4; ++i) {
        // Two columns and two rows: index 3 lands at 810 + 140 = 950 and 236 + 26 = 262.
        auto* ie = Place(new TXPImgEdit(g_page), 810 + (i % 2) * 140, 236 + (i / 2) * 26, 135, 22);
        ie->SetImages(pics);
        ie->SetImageNormal(0);
        ie->SetImageHover(1);
        ie->SetImageDisable(2);
        ie->SetImageEditting(3);
        ie->SetClientRectLeft(4);
        ie->SetClientRectTop(3);
        ie->setText(QString::fromUtf8(states[i]));
        if (i == 1) QTimer::singleShot(0, [ie]() { Hover(ie); });
        if (i == 2) ie->setEnabled(false);
        if (i == 3) {
            ie->SetPasswordChar('*');
            // Six characters behind the password character; the selection from 2 with length 3
            // covers the third to the fifth.
            ie->setText("secret");
            QTimer::singleShot(50, [ie]() { ie->setSelection(2, 3); }); // after the focus has settled
        }
    }

    auto* memo = Place(new TXPMemo(g_page), 10, 270, 120, 60);
    memo->setPlainText("TXPMemo\nsecond line");
    auto* rich = Place(new TXPRichEdit(g_page), 140, 270, 120, 60);
    rich->setHtml("<b>TXPRichEdit</b> <i>rich</i>");
    auto* lb = Place(new TXPListBox(g_page), 270, 270, 110, 60);
    lb->addItems({"Plain item", "Owner drawn", "Third"});
    lb->SetStyle(lbOwnerDrawFixed);
    // Draws the whole item, background included. Selection is tested first, then odd and even rows
    // alternate.
    lb->OnDrawItem2 = [](TXPListBox*, plat::Canvas& dc, int i, const plat::Rect& r, TOwnerDrawState st) {
        dc.FillRect(r, (st & odSelected) ? Rgb(49, 106, 197)
                                         : (i % 2 ? Rgb(240, 244, 250) : Rgb(255, 255, 255)));
        dc.SetBkMode(plat::BK_TRANSPARENT);
        dc.SetTextColor((st & odSelected) ? Rgb(255, 255, 255) : Rgb(0, 0, 0));
        plat::Rect t = r;
        t.left += 4;
        // The handler gets an index and no text, so the captions are repeated here and must match
        // addItems above.
        dc.DrawText(i == 0   ? "Plain item"
                    : i == 1 ? "Owner drawn"
                             : "Third",
                    &t, plat::DT_VCENTER | plat::DT_SINGLELINE);
    };
    lb->setCurrentRow(1);
    auto* cl = Place(new TXPCheckListBox(g_page), 390, 270, 110, 60);
    cl->AddItem("Alpha");
    cl->AddItem("Beta");
    // One box checked and one not, to show both marks.
    cl->SetChecked(0, true);
    auto* tv = Place(new TXPTreeView(g_page), 510, 270, 120, 60);
    // An item created with a parent belongs to that parent, so the tree frees it and the child's
    // pointer need not be kept.
    auto* root = new QTreeWidgetItem(tv, QStringList{QString::fromUtf8("期货")});
    new QTreeWidgetItem(root, QStringList{QString::fromUtf8("上期所")});
    // Without this the child item would stay hidden under its closed parent.
    root->setExpanded(true);
    auto* lv = Place(new TXPListView(g_page), 640, 270, 160, 60);
    lv->setHeaderLabels({"Code", "Last", "Change"});
    // One left, one right and one centred heading, to show each alignment in the flat header.
    lv->headerItem()->setTextAlignment(1, Qt::AlignRight);
    lv->headerItem()->setTextAlignment(2, Qt::AlignHCenter);
    new QTreeWidgetItem(lv, QStringList{"IF2412", "3912.4", "+12.2"});
    TXPListView::UseFlatHeader(lv->header());
}

void BuildPanels() {
    Caption(
        "TXPTabControl / TXPPageControl / TXPStringGrid / TMsgDrawGrid / TOwnerDrawPanel / TXemoScrollBar",
        10, 338);
    auto* tc = Place(new TXPTabControl(g_page), 10, 358, 220, 110);
    tc->SetTabs({QString::fromUtf8("委托"), QString::fromUtf8("成交"), QString::fromUtf8("持仓")});
    // Has to follow SetTabs, since an index beyond the present tabs is ignored.
    tc->SetTabIndex(1);
    auto* pc = Place(new TXPPageControl(g_page), 240, 358, 200, 110);
    auto* page1 = new QLabel("Page one");
    // The label is made without a parent; AddPage gives it one. The first page is selected at
    // once, so the second starts hidden.
    pc->AddPage(page1, "One");
    pc->AddPage(new QLabel("Page two"), "Two");

    auto* sg = Place(new TXPStringGrid(g_page), 450, 358, 200, 110);
    // The size is set before the cells are filled.
    sg->SetColCount(3);
    sg->SetRowCount(6);
    sg->SetFixedCols(0);
    sg->SetDefaultRowHeight(18);
    sg->SetDefaultColWidth(62);
    sg->Color = Rgb(255, 255, 255);
    const char* hdr[] = {"Code", "Price", "Qty"};
    // Row 0 holds the headings; the data loop below therefore starts at 1.
    for (int c = 0; c < 3; ++c)
        sg->SetCells(c, 0, hdr[c]);
    for (int r = 1; r < 6; ++r) {
        // Pads the number to two digits: rows 1 to 5 become cu2402 to cu2406.
        sg->SetCells(0, r, QString("cu24%1").arg(r + 1, 2, 10, QChar('0')));
        sg->SetCells(1, r, QString::number(68000 + r * 10));
        sg->SetCells(2, r, QString::number(r * 3));
    }
    sg->FocusCell(1, 2);

    auto* mg = Place(new TMsgDrawGrid(g_page), 660, 358, 190, 110);
    mg->SetColCount(3);
    mg->SetRowCount(6);
    mg->SetDefaultRowHeight(17);
    mg->SetDefaultColWidth(60);
    mg->OnDrawCell = [](TGridBase*, int c, int r, const plat::Rect& rect, TGridDrawState st,
                        plat::Canvas& dc) {
        // Fixed is tested before selected, so a heading cell keeps its dark grey whatever the
        // selection.
        dc.FillRect(rect, (st & gdFixed)      ? Rgb(40, 40, 40)
                          : (st & gdSelected) ? Rgb(60, 60, 140)
                                              : Rgb(0, 0, 0));
        dc.SetBkMode(plat::BK_TRANSPARENT);
        dc.SetTextColor((c + r) % 2 ? Rgb(255, 80, 80) : Rgb(80, 255, 80));
        plat::Rect t = rect;
        // The number tells the cell's place: row 2, column 1 shows 21. Text colours alternate like
        // a chessboard through (c + r) % 2, so a cell drawn in the wrong place stands out.
        std::string s = std::to_string(r * 10 + c);
        dc.DrawText(s, &t, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
    };

    auto* panel = Place(new TOwnerDrawPanel(g_page), 860, 358, 120, 50);
    panel->OnDraw = [](TOwnerDrawPanel*, plat::Canvas& dc, const plat::Rect* r) {
        dc.GradientFill(*r, Rgb(20, 40, 90), Rgb(80, 140, 220), false);
        dc.SetBkMode(plat::BK_TRANSPARENT);
        dc.SetTextColor(Rgb(255, 255, 255));
        plat::Rect t = *r;
        dc.DrawText("TOwnerDrawPanel", &t, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
    };
    // No OnDraw handler here, to show the panel with nothing but its Color set.
    auto* plain = Place(new TOwnerDrawPanel(g_page), 860, 412, 120, 20);
    plain->Color = Rgb(200, 220, 200);
    auto* sb = Place(new TXemoScrollBar(Qt::Horizontal, g_page), 860, 438, 120, 14);
    sb->OnDraw = [](TXemoScrollBar* s, plat::Canvas& dc, const plat::Rect* r) {
        dc.FillRect(*r, Rgb(30, 30, 30));
        // The thumb is 20 wide, so its left edge can travel the width less 20. For a width of 120,
        // a range of 0 to 100 and value 40, x is 100 * 40 / 100 = 40. An empty range would divide
        // by zero and puts the thumb at 0 instead.
        int span = r->Width() - 20;
        int x = s->maximum() > s->minimum()
                    ? span * (s->value() - s->minimum()) / (s->maximum() - s->minimum())
                    : 0;
        dc.FillRect(plat::Rect{x, 2, x + 20, r->bottom - 2}, Rgb(120, 120, 120));
    };
    sb->setValue(40);
    // The same control without a handler, for comparison with the drawn one.
    auto* plainSb = Place(new TXemoScrollBar(Qt::Horizontal, g_page), 860, 456, 120, 14);
    (void)plainSb;
}

// A top-to-bottom gradient from a to b that stands in for skin artwork, so the gallery needs no
// picture files.
QImage SkinBitmap(int w, int h, QColor a, QColor b) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
    return img;
}

// Owns what has to outlive BuildKit. Members are destroyed in reverse order, which would take
// mainMenu before the bar that was given its pointer; main therefore resets the bar itself first.
struct KitParts {
    std::unique_ptr<EMenuBar> bar;
    std::unique_ptr<EToolTip> tip;
    std::unique_ptr<QMenu> mainMenu;
};

void BuildKit(KitParts& kit, plat::WndHandle page) {
    Caption("EMenuBar (hot item, caption) / EToolTip / skinned pop-up menu", 10, 478);
    auto* panel = new QWidget(g_page);
    panel->setGeometry(10, 498, 700, 30);
    // The menu bar is created as a child window and needs a window handle for its parent, which a
    // plain widget gets here.
    plat::WndHandle panelWnd = plat::AttachWidget(panel);
    kit.mainMenu = std::make_unique<QMenu>();
    for (const char* t : {"系统", "行情", "分析", "交易", "特色功能", "帮助"}) {
        // The submenus belong to mainMenu and go with it. One entry each is enough, as only the
        // bar is shown.
        QMenu* m = kit.mainMenu->addMenu(QString::fromUtf8(t));
        m->addAction("Item");
    }
    kit.bar = std::make_unique<EMenuBar>(kit.mainMenu.get());
    kit.bar->bmpLeft = SkinBitmap(60, 30, QColor(40, 90, 160), QColor(20, 50, 110));
    kit.bar->bmpRight = SkinBitmap(220, 30, QColor(90, 150, 220), QColor(50, 100, 170));
    // One picture does for all four window buttons; only their places in the bar matter here.
    for (QImage* b : {&kit.bar->bmpMin, &kit.bar->bmpMax, &kit.bar->bmpRestore, &kit.bar->bmpClose}) {
        *b = SkinBitmap(18, 16, QColor(230, 230, 240), QColor(180, 190, 210));
    }
    kit.bar->clrMenuText = Rgb(255, 255, 255);
    kit.bar->clrHighlightText = Rgb(255, 220, 0);
    kit.bar->Create(0, plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 700, 30, panelWnd);
    kit.bar->RecalcLayout();
    kit.bar->SetCaption("\xC6\xDA\xBB\xF5\xD0\xD0\xC7\xE9"); // 期货行情
    // Makes the second item hot through a window message, since the bar is not a widget that Hover
    // could reach. The point lies 5 pixels inside the item's left edge and 10 down, packed with x
    // in the low and y in the high half.
    plat::SendMessage(kit.bar->GetHandle(), plat::WM_MOUSEMOVE, 0,
                      plat::MakeLParam(kit.bar->ItemRects().GetAt(1).left + 5, 10));

    kit.tip = std::make_unique<EToolTip>(page);
    // The line break and the GBK bytes show a tip of two lines with mixed text.
    kit.tip->Show(plat::Point{730, 500}, "EToolTip\r\n\xB5\xDA\xB6\xFE\xD0\xD0 (second line)"); // 第二行

    InstallMenuSkinHook();
    QMenu* menu = new QMenu(g_page);
    menu->addAction(QString::fromUtf8("打开页面"));
    // A checkable entry, a separator and a submenu, so that each kind of menu row is in the
    // picture.
    menu->addAction(QString::fromUtf8("保存页面"))->setCheckable(true);
    menu->addSeparator();
    menu->addMenu(QString::fromUtf8("更多"))->addAction("x");
    auto* shot = new QLabel(g_page);
    shot->move(900, 478);
    // A pop-up is a window of its own and would be missing from a picture of the page, so the menu
    // is shown briefly, grabbed into a label and hidden again. processEvents lets it be laid out
    // and painted first. The label was empty until now and has to be resized to the picture.
    QTimer::singleShot(0, [menu, shot]() {
        menu->popup(QPoint(2000, 2000));
        QApplication::processEvents();
        shot->setPixmap(menu->grab());
        shot->adjustSize();
        menu->hide();
    });
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    RegisterAll();
    std::string screenshot;
    // Stops one short of the end, so the option without a file name after it is ignored. If it is
    // given twice, the last one counts.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];

    QWidget window;
    window.setWindowTitle(QString::fromUtf8("控件一览"));
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(236, 233, 216));
    window.setPalette(pal);
    // A fixed palette colour behind the controls keeps the picture the same whatever the desktop
    // theme.
    window.setAutoFillBackground(true);
    window.resize(1100, 600);
    g_page = &window;
    plat::WndHandle page = plat::AttachWidget(&window);

    BuildButtons();
    BuildChecks();
    BuildTabs();
    BuildEdits();
    BuildPanels();
    // Declared after the window, so it is destroyed before it, and kept in main because the timer
    // below refers to it while the event loop runs.
    KitParts kit;
    BuildKit(kit, page);
    // Shown only after everything is built: children created earlier appear with their parent,
    // later ones would each need their own show.
    window.show();

    if (!screenshot.empty()) {
        // Long enough for the zero-delay timers and the 50 ms selection to have run, so the hot,
        // pressed and focused states are in the picture. Capturing by reference works because main
        // is still inside exec.
        QTimer::singleShot(300, [&]() {
            window.grab().save(QString::fromStdString(screenshot), "PNG");
            kit.tip.reset();
            kit.bar.reset();
            app.quit();
        });
    }
    int rc = app.exec();
    // Covers the ordinary way out, when the user closes the window; after a screenshot both are
    // already null and reset does nothing. Tip and bar go while the page and the menu they were
    // given still exist.
    kit.tip.reset();
    kit.bar.reset();
    return rc;
}
