/*
 * Edits the conditions and the sound of one alarm in a modal dialog, and opens that dialog for a
 * new alarm. The dialog works on its own copy: the constructor builds the controls, FormCreate
 * fills them from the copy, and Button1Click reads them back, checks them and accepts only when
 * all is valid. Callers take the copy after Accepted alone, so a cancelled or half-read edit
 * changes nothing. The five limits are handled by index, and captions, check boxes, edits and
 * Limit must keep the same order, with the two prices first.
 */
#include "Alarmodi.h"

#include "AlarmUi.h"
#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpedit.h"
#include "controls/Xppriceedit.h"
#include "foundation/PriceText.h"
#include "foundation/TypedNumber.h"
#include "marketdata/MarketData.h"
#include "platform/Canvas.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Sound.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"

#include <QFileDialog>
#include <QLabel>
#include <QThread>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

const char* const kBoxCaptions[5] = {"价格上限", "价格下限", "现手上限", "成交量上限", "持仓（金额）上限"};

// Lets the loops reach the five limit fields by index, in the order of kBoxCaptions; i must be 0
// to 4.
float* Limit(AlarmData& a, int i) {
    float* limits[5] = {&a.upperPrice, &a.lowerPrice, &a.tradeVolume, &a.totalVolume, &a.amountOrOI};
    return limits[i];
}

// OK reads this text back, so a limit is kept as it is shown here: with two decimals a price of
// 10.256 becomes 10.26, and a volume of 1500.6 becomes 1501.
QString LimitText(const AlarmData& a, int i, float v) {
    const STKINFO* info = a.security.GetInfo();
    if (i < 2) return QString::asprintf("%.*f", info ? info->decimals : 2, static_cast<double>(v));
    return QString::asprintf("%.0f", static_cast<double>(v));
}

int Box(QWidget* owner, const char* text, const char* title, uint32_t style) {
    return plat::MessageBox(owner ? plat::WindowFromWidget(owner) : 0, text, title, style);
}

} // namespace

// Kept in a replaceable function object, as is playSound below. An empty result means the user
// cancelled, and XPButton1Click then leaves the path alone.
std::function<QString(QWidget*, const QString&)> TModifyAlert::chooseSoundFile = [](QWidget* owner,
                                                                                    const QString& current) {
    return QFileDialog::getOpenFileName(
        owner, QStringLiteral("选择预警声音"), current.isEmpty() ? QStringLiteral(".") : current,
        QStringLiteral("声音波形文件(*.wav)"), nullptr, QFileDialog::DontUseNativeDialog);
};

std::function<void(const std::string&)> TModifyAlert::playSound = [](const std::string& path) {
    plat::PlaySoundFile(path);
};

TModifyAlert::TModifyAlert(QWidget* owner, const AlarmData& a) : QDialog(owner), alarm(a) {
    setWindowTitle(QStringLiteral("修改预警条件"));
    setFixedSize(345, 259);
    Label5 = new QLabel(this);
    QFont f = Label5->font();
    f.setPixelSize(20);
    Label5->setFont(f);
    Label5->setGeometry(16, 8, 313, 30);
    for (int i = 0; i < 5; ++i) {
        CheckBox[i] = new controls::TXPCheckBox(QString::fromUtf8(kBoxCaptions[i]), this);
        CheckBox[i]->setGeometry(24, 46 + i * 26, 130, 22);
        // The two price limits take only the characters of a price.
        Edit[i] = i < 2 ? new controls::TXPPriceEdit(this) : new controls::TXPEdit(this);
        Edit[i]->setGeometry(160, 46 + i * 26, 160, 22);
        // Each edit starts disabled; its check box, or a limit found by FormCreate, enables it.
        Edit[i]->setEnabled(false);
        QObject::connect(CheckBox[i], &QCheckBox::clicked, this, [this, i] { CheckBoxClick(i); });
    }
    auto* label1 = new QLabel(QStringLiteral("预警声音（如不填则播放默认提示音）:"), this);
    label1->setGeometry(24, 178, 300, 18);
    XPEdit1 = new controls::TXPEdit(this);
    XPEdit1->setGeometry(24, 198, 216, 22);
    XPButton1 = new controls::TXPButton(QStringLiteral("浏览..."), this);
    XPButton1->setGeometry(244, 198, 54, 22);
    XPButton2 = new controls::TXPButton(QString(), this);
    XPButton2->setGeometry(300, 198, 22, 22);
    // The play glyph: a black triangle pointing right.
    XPButton2->OnDrawCaption = [](controls::TXPButton*, plat::Canvas& dc, plat::Rect*) {
        const plat::Color black = plat::Rgb(0, 0, 0);
        dc.SetPixel(6, 6, black);
        dc.SetPixel(6, 16, black);
        // The right ends of nine lines at y 7 to 15: they grow from 9 to 16 at the middle line, y
        // 11, and shrink back. The two single pixels above are the corners at y 6 and 16.
        const int ends[9] = {9, 11, 13, 15, 16, 15, 13, 11, 9};
        dc.SetPen(black);
        for (int r = 0; r < 9; ++r) {
            dc.MoveTo(6, 7 + r);
            dc.LineTo(ends[r], 7 + r);
        }
    };
    Button1 = new controls::TXPButton(QStringLiteral("确定"), this);
    Button1->setGeometry(180, 228, 70, 24);
    Button1->setDefault(true);
    Button2 = new controls::TXPButton(QStringLiteral("取消"), this);
    Button2->setGeometry(258, 228, 70, 24);
    QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    QObject::connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(XPButton1, &QPushButton::clicked, this, [this] { XPButton1Click(); });
    QObject::connect(XPButton2, &QPushButton::clicked, this, [this] { XPButton2Click(); });
    // Runs after all controls exist, since it writes to the edits and the check boxes.
    FormCreate();
}

void TModifyAlert::FormCreate() {
    for (int i = 0; i < 5; ++i) {
        const float v = *Limit(alarm, i);
        // An unset limit leaves its box unticked and its edit empty and disabled.
        if (!AlarmData::IsSet(v)) continue;
        Edit[i]->setText(LimitText(alarm, i, v));
        // Done by hand, because setChecked does not emit clicked and so CheckBoxClick is not run.
        Edit[i]->setEnabled(true);
        CheckBox[i]->setChecked(true);
    }
    XPEdit1->setText(QString::fromStdString(plat::GbkToUtf8(alarm.soundFile)));
}

// Unticking must clear the text, not only disable the edit: Button1Click looks at the texts and
// never at the boxes.
void TModifyAlert::CheckBoxClick(int i) {
    if (CheckBox[i]->isChecked()) {
        Edit[i]->setEnabled(true);
        Edit[i]->setFocus();
    } else {
        Edit[i]->clear();
        Edit[i]->setEnabled(false);
    }
}

// Rebuilds the limits and the sound from the controls. Each failed check returns with the dialog
// still open and the copy partly filled, which does no harm because the next OK starts from empty
// again.
void TModifyAlert::Button1Click() {
    for (int i = 0; i < 5; ++i)
        *Limit(alarm, i) = NAN;
    alarm.soundFile[0] = 0;
    for (int i = 0; i < 5; ++i) {
        const QString text = Edit[i]->text().trimmed().left(31);
        // A ticked box with nothing typed counts as no limit.
        if (text.isEmpty()) continue;
        // A limit is kept as a float: a number past what a float holds ("1e39") is none.
        bool ok = false;
        double v = 0;
        if (i < 2) {
            ok = ReadPriceText(text.toStdString(), &v);
        } else if (const std::optional<double> a = AmountWithin(text.toStdString(), -FLT_MAX, FLT_MAX)) {
            ok = true;
            v = *a;
        }
        // For prices this is the only range test here, while AmountWithin was already given the
        // float range. It has to stand before the cast to float below.
        if (!ok || !std::isfinite(v) || std::fabs(v) > FLT_MAX) {
            // A limit that is not a number would be lost silently: say which one.
            Box(this, (std::string("“") + kBoxCaptions[i] + "”不是有效的数字。  ").c_str(), plat::kTitleError,
                plat::MB_OK | plat::MB_ICONERROR | plat::MB_TOPMOST);
            Edit[i]->setFocus();
            return;
        }
        *Limit(alarm, i) = static_cast<float>(v);
    }
    // An alarm without a limit could not fire on anything, so it is refused.
    if (!alarm.HasLimit()) {
        Box(this, "必须设定至少一项报警条件。  ", plat::kTitleError,
            plat::MB_OK | plat::MB_ICONERROR | plat::MB_TOPMOST);
        return;
    }
    // An upper limit below the lower one would fire on every price.
    if (AlarmData::IsSet(alarm.upperPrice) && AlarmData::IsSet(alarm.lowerPrice) &&
        alarm.upperPrice < alarm.lowerPrice) {
        Box(this, "价格上限不能低于价格下限。  ", plat::kTitleError,
            plat::MB_OK | plat::MB_ICONERROR | plat::MB_TOPMOST);
        Edit[0]->setFocus();
        return;
    }
    // The cut counts characters, but a GBK character can take two bytes, so 150 Chinese characters
    // need 300. GbkCopy is therefore given the size of the field as well.
    const QString sound = XPEdit1->text().left(259);
    if (!sound.isEmpty()) {
        plat::GbkCopy(alarm.soundFile, sizeof alarm.soundFile, plat::Utf8ToGbk(sound.toStdString()));
        // Tests the path as it was stored, not as it was typed, so a path that lost its end in the
        // field is normally caught too; hence the question also speaks of a path too deep.
        if (!plat::FileExists(plat::ResolvePath(alarm.soundFile))) {
            const std::string q =
                "指定的报警声音“" + sound.toStdString() + "”不存在或路径太深，是否重新指定？  ";
            if (Box(this, q.c_str(), plat::kTitleInfo,
                    plat::MB_YESNO | plat::MB_ICONWARNING | plat::MB_TOPMOST) == plat::IDYES)
                return;
            // The user answered No: the alarm is accepted with an empty sound field, which stands
            // for the default sound.
            alarm.soundFile[0] = 0;
        }
    }
    accept();
}

void TModifyAlert::XPButton1Click() {
    const QString chosen = chooseSoundFile(this, XPEdit1->text());
    if (!chosen.isEmpty()) XPEdit1->setText(chosen);
}

// Plays the path now in the edit, before anything is stored. It is converted to GBK as
// Button1Click does, and an empty path skips the file test and plays the default sound.
void TModifyAlert::XPButton2Click() {
    const std::string path = plat::Utf8ToGbk(XPEdit1->text().toStdString());
    if (!path.empty() && !plat::FileExists(plat::ResolvePath(path))) {
        Box(this, "指定的报警声音不存在。  ", plat::kTitleInfo,
            plat::MB_OK | plat::MB_ICONWARNING | plat::MB_TOPMOST);
        return;
    }
    // The default is the triggered alarms' own default sound, spelt as they spell it.
    playSound(path.empty() ? std::string(TAlarm::kDefaultSound) : path);
}

// ---- the shared opener

QString AlarmTitle(const STKPTR& stock) {
    const STKINFO* info = stock.GetInfo();
    // Without a known security the title is empty.
    if (!info) return {};
    const std::string code = plat::GbkToUtf8(std::string(info->code, strnlen(info->code, sizeof info->code)));
    // Code and name are bounded by their field sizes, as they may lack a terminator.
    const std::string name = plat::GbkToUtf8(std::string(info->name, strnlen(info->name, sizeof info->name)));
    // The market number is checked before it is used as an index, and the entry may still be null.
    // In both cases the title takes the form with name and code.
    const TMarketData* md =
        stock.market < GetMarketCount() ? MarketTable.markets[stock.market].get() : nullptr;
    QString title;
    if (md && (md->IsClass110To112(info->classIndex) || md->IsClass211(info->classIndex)))
        title = QString::fromStdString(code);
    else
        title = QString::fromStdString(name + "(" + code + ")");
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Returns -1 without a manager, for an unknown security or after Cancel, otherwise what AddAlarm
// returns.
int AddAlarmForStock(QWidget* owner, const STKPTR& stock) {
    if (!g_Alarm || !stock.GetInfo()) return -1;
    AlarmData a;
    a.security = stock;
    TModifyAlert dlg(plat::DialogOwner(owner), a);
    // The dialog does not fill this label itself, so whoever opens it must.
    dlg.Label5->setText(AlarmTitle(stock));
    const int result = dlg.exec();
    if (result != QDialog::Accepted) return -1;
    const int index = g_Alarm->AddAlarm(dlg.alarm);
    // Only an alarm that was really added needs a new subscription.
    if (index >= 0 && GetAlarmUiHooks().updateSubscription) GetAlarmUiHooks().updateSubscription();
    return index;
}
