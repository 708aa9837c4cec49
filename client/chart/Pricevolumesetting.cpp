// The settings dialog of the price-volume box.
#include "chart/Pricevolumesetting.h"
#include "chart/ChartText.h"

#include "foundation/TypedNumber.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <climits>
#include <cstdio>

// Builds the dialog that limits which ticks are counted by volume and time, and checks the entries
// before it closes. The constructor creates the controls and then lets FormCreate fill in the
// stock's session times and a default of 30 minutes. Changing a time picker or the minutes selects
// the matching radio button, the minutes only once FormShow has connected them. OK ends the dialog
// with 1 after OKClick has passed the entries, Cancel ends it with 2. The dialog stores nothing
// itself: its choices stay in the public controls.
TPriceVolumeSettingDialog::TPriceVolumeSettingDialog(QWidget* owner, STKPTR stock)
    : QDialog(owner), stock_(stock) {
    setWindowTitle(Q("价量分布图设置"));
    QFont f(QStringLiteral("SimSun"));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(300, 200);
    auto* group = new QGroupBox(Q(" 统计范围 "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    group->setGeometry(8, 8, 284, 150);
    auto label = [group](const char* text, int x, int y, int w) {
        auto* l = new QLabel(Q(text), group);
        l->setGeometry(x, y, w, 20);
        return l;
    };
    label("数量:  ≥", 12, 20, 60);
    VolumeLimit = new QLineEdit(QStringLiteral("0"), group);
    VolumeLimit->setObjectName(QStringLiteral("VolumeLimit"));
    VolumeLimit->setGeometry(76, 18, 70, 22);
    VolumeUpDown = new QSpinBox(group);
    VolumeUpDown->setObjectName(QStringLiteral("VolumeUpDown"));
    VolumeUpDown->setRange(0, 32767);
    VolumeUpDown->setGeometry(146, 18, 18, 22);
    // The spin box is only as wide as its arrows; its value is copied into the edit beside it,
    // which is the one OKClick reads.
    QObject::connect(VolumeUpDown, qOverload<int>(&QSpinBox::valueChanged),
                     [this](int v) { VolumeLimit->setText(QString::number(v)); });
    label("手", 168, 20, 20);
    label("时间:", 12, 48, 40);
    All = new QRadioButton(Q("全部"), group);
    All->setObjectName(QStringLiteral("All"));
    All->setGeometry(56, 48, 60, 20);
    Near = new QRadioButton(Q("最近"), group);
    Near->setObjectName(QStringLiteral("Near"));
    Near->setGeometry(56, 74, 50, 20);
    TimeLimit = new QLineEdit(QStringLiteral("0"), group);
    TimeLimit->setObjectName(QStringLiteral("TimeLimit"));
    TimeLimit->setGeometry(108, 72, 50, 22);
    TimeUpDown = new QSpinBox(group);
    TimeUpDown->setObjectName(QStringLiteral("TimeUpDown"));
    // 1440 is the number of minutes in a day; OKClick applies the tighter limit of the stock's
    // trading time.
    TimeUpDown->setRange(0, 1440);
    TimeUpDown->setGeometry(158, 72, 18, 22);
    QObject::connect(TimeUpDown, qOverload<int>(&QSpinBox::valueChanged),
                     [this](int v) { TimeLimit->setText(QString::number(v)); });
    label("分钟", 180, 74, 40);
    Range = new QRadioButton(Q("从"), group);
    Range->setObjectName(QStringLiteral("Range"));
    Range->setGeometry(56, 102, 40, 20);
    StartTime = new QTimeEdit(group);
    StartTime->setObjectName(QStringLiteral("StartTime"));
    StartTime->setDisplayFormat(QStringLiteral("HH:mm"));
    StartTime->setGeometry(96, 100, 70, 22);
    label("到", 170, 102, 20);
    EndTime = new QTimeEdit(group);
    EndTime->setObjectName(QStringLiteral("EndTime"));
    EndTime->setDisplayFormat(QStringLiteral("HH:mm"));
    EndTime->setGeometry(192, 100, 70, 22);
    // Touching either picker selects the time range, so the user need not click the radio button
    // as well.
    QObject::connect(StartTime, &QTimeEdit::timeChanged, [this] { TimeChange(true); });
    QObject::connect(EndTime, &QTimeEdit::timeChanged, [this] { TimeChange(true); });
    Default = new QCheckBox(Q("保存为默认设置"), this);
    Default->setObjectName(QStringLiteral("Default"));
    Default->setGeometry(12, 166, 120, 20);
    OK = new QPushButton(Q("确定"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setDefault(true);
    OK->setGeometry(140, 164, 70, 24);
    CANCEL = new QPushButton(Q("取消"), this);
    CANCEL->setObjectName(QStringLiteral("CANCEL"));
    CANCEL->setGeometry(220, 164, 70, 24);
    QObject::connect(OK, &QPushButton::clicked, [this] {
        // When OKClick returns false the dialog stays open for a correction, unless OKClick has
        // closed it itself.
        if (OKClick()) done(1);
    });
    QObject::connect(CANCEL, &QPushButton::clicked, [this] { done(2); });
    // Must come last, since it writes to the pickers, the spin box and the edit created above.
    FormCreate();
}

TPriceVolumeSettingDialog::~TPriceVolumeSettingDialog() = default;

void TPriceVolumeSettingDialog::FormCreate() {
    const STKINFO* info = stock_.GetInfo();
    const TMarketData* m = MarketOf(stock_);
    // Session minutes may run past midnight: 1500 wraps to 60 and shows as 01:00.
    auto toTime = [](int minute) {
        if (minute >= 1440) minute -= 1440;
        return QTime(minute / 60 % 24, minute % 60);
    };
    // With signals on, filling the pickers would run TimeChange and select the range as if the
    // user had chosen it.
    StartTime->blockSignals(true);
    EndTime->blockSignals(true);
    if (info && m) {
        const STKCLASS* k = m->GetClass(info);
        // The range runs from the start of the first segment to the end of the last, with the
        // breaks between them inside. A class without segments leaves the pickers unchanged.
        if (k && k->segmentCount > 0) {
            StartTime->setTime(toTime(k->segmentStart[0]));
            EndTime->setTime(toTime(k->segmentEnd[k->segmentCount - 1]));
        }
    } else {
        StartTime->setTime(QTime(9, 0));
        EndTime->setTime(QTime(15, 0));
    }
    StartTime->blockSignals(false);
    EndTime->blockSignals(false);
    TimeUpDown->blockSignals(true);
    TimeUpDown->setValue(30);
    TimeUpDown->blockSignals(false);
    // Set by hand because the blocked spin box does not pass its 30 on to the edit.
    TimeLimit->setText(QStringLiteral("30"));
}

void TPriceVolumeSettingDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TPriceVolumeSettingDialog::FormShow() {
    // A dialog can be shown more than once; a second connection would run TimeChange twice per
    // edit.
    if (shown_) return;
    shown_ = true;
    // Filling the edit in FormCreate and by the view does not count as the user's change.
    QObject::connect(TimeLimit, &QLineEdit::textChanged, [this] { TimeChange(false); });
}

// True comes from the time pickers, false from the minutes edit. The radio buttons share one
// parent, so checking one clears the others.
void TPriceVolumeSettingDialog::TimeChange(bool picker) {
    (picker ? Range : Near)->setChecked(true);
}

bool TPriceVolumeSettingDialog::OKClick() {
    const STKINFO* info = stock_.GetInfo();
    const TMarketData* m = MarketOf(stock_);
    // Without stock info or market data nothing can be checked, so the dialog closes as if
    // cancelled. The false result keeps the OK handler from ending it a second time with 1.
    if (!info || !m) {
        done(2);
        return false;
    }
    auto warn = [this](const std::string& text) {
        plat::MessageBox(plat::WindowFromWidget(this), text, plat::kTitleInfo, plat::MB_ICONWARNING);
    };
    const int start = StartTime->time().hour() * 60 + StartTime->time().minute();
    const int end = EndTime->time().hour() * 60 + EndTime->time().minute();
    // The checks do not stop at the first failure, so one click can show several messages.
    bool ok = true;
    if (Range->isChecked() && start > end) {
        // A start after the end is accepted only for a market with a night session and from its
        // opening minute on. If that market opens at 21:00 (1260), 21:00 to 02:00 passes and 14:00
        // to 02:00 is refused.
        if (!m->HasNightSession() || start < m->info.openMinute) {
            warn("起始时间应早于结束时间。  ");
            ok = false;
        }
    }
    // Read saturated: ten digits are past 32767, never 0.
    if (LimitedNumber(VolumeLimit->text().toStdString(), INT_MIN, INT_MAX) > 32767) {
        warn("数量限制不能超过 32767。  ");
        ok = false;
    }
    if (Near->isChecked()) {
        // The limit is the trading time of the stock's class, and it matters only when the last
        // minutes are selected: with a total of 240, 240 passes and 241 is refused.
        const int total = m->ClassTotalMinutes(info->classIndex);
        if (LimitedNumber(TimeLimit->text().toStdString(), INT_MIN, INT_MAX) > total) {
            char b[64];
            std::snprintf(b, sizeof(b), "分钟数不能超过 %d。  ", total);
            warn(b);
            ok = false;
        }
    }
    return ok;
}
