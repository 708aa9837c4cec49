/*
 * Edits the end points and colour of a line in a dialog that works on copies. The constructor
 * fills the copies and the boxes from the line, the OK button reads the boxes back into the
 * copies, and ApplyLineProperties moves them into the line once the dialog was accepted.
 * Cancelling therefore leaves the line as it was. Times are packed numbers exact to the minute.
 */
#include "chart/lines/Lineproperty.h"

#include "controls/Xpbutton.h"
#include "foundation/BaseLib.h"
#include "foundation/PriceText.h"

#include <QApplication>
#include <QColorDialog>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimeEdit>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// The packed time holds the minute in bits 0 to 5, the hour in 6 to 10, the day in 11 to 15, the
// month in 16 to 19 and the year above. Day 15 adds 15 * 2048 = 30720. A zero time has month 0 and
// gives an invalid QDate.
QDate DateOf(PACKTIME t) {
    return QDate(static_cast<int>(t >> 20), static_cast<int>((t >> 16) & 0xF),
                 static_cast<int>((t >> 11) & 0x1F));
}
// For 14:30 the low 11 bits are 14 * 64 + 30 = 926; 926 >> 6 is 14 again and 926 & 0x3F is 30.
QTime TimeOf(PACKTIME t) {
    return QTime(static_cast<int>((t >> 6) & 0x1F), static_cast<int>(t & 0x3F), 0);
}
PACKTIME PackOf(const QDate& d, const QTime& t) {
    return MakePackedTime(d.year(), d.month(), d.day(), t.hour(), t.minute());
}

} // namespace

TLinePropertyDlg::TLinePropertyDlg(QWidget* owner, int decimals, const TLine& line)
    : QDialog(owner), decimals_(decimals) {
    setObjectName("LinePropertyDlg");
    setWindowTitle(QString::fromUtf8("自画线属性"));
    QFont f("Tahoma");
    f.setPixelSize(12);
    setFont(f);
    resize(251, 200);

    // The helpers create each control as a child of the dialog, which deletes it; the member
    // pointers own nothing.
    auto label = [this](const char* name, const char* text, int x, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(name);
        l->move(x, y);
        return l;
    };
    auto rule = [this](const char* name, int y) {
        auto* p = new QFrame(this);
        p->setObjectName(name);
        p->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        p->setLineWidth(2);
        p->setGeometry(80, y, 160, 2);
        return p;
    };
    auto date = [this](const char* name, int y) {
        auto* d = new QDateEdit(this);
        d->setObjectName(name);
        d->setCalendarPopup(true);
        d->setDisplayFormat("yyyy-MM-dd");
        d->setGeometry(50, y, 100, 21);
        return d;
    };
    auto time = [this](const char* name, int y) {
        auto* t = new QTimeEdit(this);
        t->setObjectName(name);
        t->setDisplayFormat("HH:mm");
        t->setGeometry(160, y, 80, 21);
        return t;
    };
    auto edit = [this](const char* name, int y) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setGeometry(50, y, 100, 21);
        return e;
    };
    Label2 = label("Label2", "端点①坐标", 10, 8);
    Panel1 = rule("Panel1", 15);
    Label3 = label("Label3", "时间:", 10, 30);
    DateTimePicker1 = date("DateTimePicker1", 27);
    DateTimePicker2 = time("DateTimePicker2", 27);
    Label4 = label("Label4", "价格:", 10, 56);
    Edit1 = edit("Edit1", 53);
    Label5 = label("Label5", "端点②坐标", 10, 84);
    Panel2 = rule("Panel2", 91);
    Label6 = label("Label6", "时间:", 10, 106);
    DateTimePicker3 = date("DateTimePicker3", 103);
    DateTimePicker4 = time("DateTimePicker4", 103);
    Label7 = label("Label7", "价格:", 10, 132);
    Edit2 = edit("Edit2", 129);
    XPButton1 = new controls::TXPButton(QString::fromUtf8("颜色"), this);
    XPButton1->setObjectName("XPButton1");
    XPButton2 = new controls::TXPButton(QString::fromUtf8("确定"), this);
    XPButton2->setObjectName("XPButton2");
    XPButton2->setDefault(true);
    XPButton3 = new controls::TXPButton(QString::fromUtf8("取消"), this);
    XPButton3->setObjectName("XPButton3");
    // Called a second time below when the second end point is hidden, to pull the button row up.
    auto placeButtons = [this](int y) {
        XPButton1->setGeometry(10, y, 70, 24);
        XPButton2->setGeometry(90, y, 70, 24);
        XPButton3->setGeometry(170, y, 70, 24);
    };
    placeButtons(168);
    connect(XPButton1, &QPushButton::clicked, this, [this] { XPButton1Click(); });
    connect(XPButton2, &QPushButton::clicked, this, [this] { XPButton2Click(); });
    connect(XPButton3, &QPushButton::clicked, this, [this] { reject(); });

    LineType = line.Type;
    AnchorCount = 1;
    // A line without anchors shows a default one instead of reading past an empty vector.
    Anchor1 = line.Anchors.empty() ? LINEANCHOR{} : line.Anchors[0];
    DateTimePicker1->setDate(DateOf(Anchor1.Time));
    DateTimePicker2->setTime(TimeOf(Anchor1.Time));
    Edit1->setText(QString::fromStdString(FormatPrice(Anchor1.Price)));
    // With a single anchor the lower group disappears, the buttons rise from 168 to 92 and the
    // window shrinks from 200 to 158.
    if (line.AnchorCount < 2) {
        for (QWidget* w : std::initializer_list<QWidget*>{Label5, Label6, Label7, Panel2, DateTimePicker3,
                                                          DateTimePicker4, Edit2})
            w->hide();
        placeButtons(92);
        resize(251, 158);
    } else {
        // Two end points are the most the dialog edits; further anchors are neither shown nor
        // changed.
        AnchorCount = 2;
        Anchor2 = line.Anchors[1];
        DateTimePicker3->setDate(DateOf(Anchor2.Time));
        DateTimePicker4->setTime(TimeOf(Anchor2.Time));
        Edit2->setText(QString::fromStdString(FormatPrice(Anchor2.Price)));
    }
    LineColor = line.Color;
    ColorDialog1 = [this](uint32_t* color) {
        const QColor c = QColorDialog::getColor(
            QColor(plat::RedOf(*color), plat::GreenOf(*color), plat::BlueOf(*color)), this);
        // A cancelled colour dialog returns an invalid colour; *color is then left alone.
        if (!c.isValid()) return false;
        *color = plat::Rgb(c.red(), c.green(), c.blue());
        return true;
    };
    // Comes last because rect() must have its final size. A box of 251 by 158 has its centre at
    // (125, 78), so on a 1920 by 1080 screen at the origin it goes to (834, 461).
    if (QScreen* s = QApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

std::string TLinePropertyDlg::FormatPrice(float price) const {
    char format[16], text[64];
    // Builds the format first: 2 decimals give "%.2f", a negative count gives "%.4f", and more
    // than 8 are cut to 8. The largest float has 39 digits before the point, so the text fits its
    // 64 bytes.
    std::snprintf(format, sizeof(format), "%%.%df", decimals_ < 0 ? 4 : std::min(decimals_, 8));
    std::snprintf(text, sizeof(text), format, static_cast<double>(price));
    return text;
}

void TLinePropertyDlg::XPButton1Click() {
    // The dialog works on a copy, so LineColor changes only on a true result, and then only its
    // low 24 bits are kept.
    uint32_t c = LineColor;
    if (ColorDialog1 && ColorDialog1(&c)) LineColor = c & 0xFFFFFF;
}

void TLinePropertyDlg::XPButton2Click() {
    // A price box's number a float holds; 0 for anything else ("inf", "1e39", letters).
    const auto price = [](const QLineEdit* e) {
        double v = 0;
        return ReadPriceText(e->text().toStdString(), &v) && std::fabs(v) <= FLT_MAX ? static_cast<float>(v)
                                                                                     : 0.0f;
    };
    // The fields must be filled before accept(), since the caller reads them once the dialog has
    // closed.
    Anchor1.Price = price(Edit1);
    Anchor1.Time = PackOf(DateTimePicker1->date(), DateTimePicker2->time());
    if (AnchorCount == 2) {
        Anchor2.Price = price(Edit2);
        Anchor2.Time = PackOf(DateTimePicker3->date(), DateTimePicker4->time());
    }
    accept();
}

void ApplyLineProperties(const TLinePropertyDlg& dlg, TLine& line, bool dayPeriod) {
    line.Color = dlg.LineColor;
    const CLineContext& k = line.Context;
    // Bounded by both counts, so a line with one anchor never has a second one written.
    for (int i = 0; i < dlg.AnchorCount && i < line.AnchorCount; ++i) {
        const LINEANCHOR& from = i == 0 ? dlg.Anchor1 : dlg.Anchor2;
        PACKTIME t = from.Time;
        // Clears the hour and minute bits. Left in, 14:30 would sort after a bar stamped with the
        // date alone, and the search would land on the next day's bar.
        if (dayPeriod) t &= ~0x7FFu;
        LINEANCHOR& a = line.Anchors[i];
        if (k.Times && k.TimeCount > 0) {
            const PACKTIME* end = k.Times + k.TimeCount;
            // Needs the bar times in ascending order. With bars at 10:00, 10:05 and 10:10, an
            // entered 10:03 becomes 10:05 and 10:12 falls back to 10:10. Without bars the anchor
            // keeps its old time and takes only the new price.
            const PACKTIME* it = std::lower_bound(k.Times, end, t);
            a.Time = it == end ? end[-1] : *it;
        }
        a.Price = from.Price;
        // Projected only now that time and price are both final; the points are rebuilt after the
        // last anchor.
        k.AnchorToScreen(a);
    }
    line.RebuildPoints();
}
