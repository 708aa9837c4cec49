// The date picker of the history recall: a month calendar opening on today, OK and Cancel.
#include "chart/Datepicker.h"

#include "controls/Xpbutton.h"

#include <QCalendarWidget>
#include <QDate>
#include <QGuiApplication>
#include <QScreen>

TDatePickerDlg::TDatePickerDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8("选择日期"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setGeometry(0, 0, 267, 153);
    Button1 = new controls::TXPButton(QString::fromUtf8("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->resize(70, 22);
    Button2 = new controls::TXPButton(QString::fromUtf8("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->resize(70, 22);
    QObject::connect(Button1, &QPushButton::clicked, [this] { done(1); });
    // Cancel ends with 2, while OK ends with 1 (QDialog::Accepted) and Escape with 0. Callers must
    // compare the result with 1, not test it for non-zero.
    QObject::connect(Button2, &QPushButton::clicked, [this] { done(2); });
    LayoutControls();
}

TDatePickerDlg::~TDatePickerDlg() = default;

// Lays out again on showing, which also puts the selection back on today; a date selected before
// the dialog is shown does not survive.
void TDatePickerDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    LayoutControls();
}

// Sizes the dialog around the calendar, which gets at least 267 by 153 pixels. At that minimum the
// dialog is 273 by 194, and the 70-pixel buttons stand at x 116 and 191, 5 pixels apart.
void TDatePickerDlg::LayoutControls() {
    const QSize cal = MonthCalendar1->sizeHint().expandedTo(QSize(267, 153));
    MonthCalendar1->resize(cal);
    const int border = 1;
    const int w = cal.width() + 2 * border + 4;
    const int h = cal.height() + Button1->height() + border + 18;
    setFixedSize(w, h);
    Button1->move(w - Button2->width() - Button1->width() - 17, cal.height() + 7);
    Button2->move(w - Button2->width() - 12, cal.height() + 7);
    MonthCalendar1->setSelectedDate(QDate::currentDate());
    // The picker opens in the middle of the screen, not over its chart.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
