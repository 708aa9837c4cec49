// The parameter dialog of a chart's indicator.
#include "formula/Indexparam.h"

#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpedit.h"
#include "controls/Xpmemo.h"
#include "formula/IndexDialogKit.h"
#include "formula/Qzindex.h"
#include "platform/Canvas.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <QFontMetrics>
#include <QLabel>

#include <cstdio>

using namespace indexdlg;

namespace {

// Lets the user edit the parameter values of one indicator in a modal dialog. The constructor
// fills up to sixteen label and edit pairs from the indicator's params and lays the rest of the
// dialog out below them. The OK handler checks and, if told to, corrects the edit texts, but
// writes nothing to the indicator. RunIndexParamDialog reads the edits again after an accepted
// exec and stores the values there, so a cancelled dialog leaves the indicator as it was. The
// dialog holds a plain pointer to the indicator, which must outlive it.
constexpr int kRowTop = 12;
constexpr int kRowPitch = 26;
constexpr int kColumnLeft[2] = {10, 166};
constexpr int kColumnRight[2] = {156, 314};

} // namespace

// The slot code is the position in the table: 0 gives 即时, 7 gives 60分 and 8 gives 日线.
const char* IndexSlotName(uint8_t slot) {
    static const char* const names[15] = {"即时", "1分",  "3分",  "任意分", "5分",    "15分",  "30分", "60分",
                                          "日线", "周线", "月线", "季线",   "任意天", "120分", "240分"};
    return slot < 15 ? names[slot] : "";
}

TIndexParamDlg::TIndexParamDlg(QWidget* owner, CQzIndex* index, uint8_t slot)
    : QDialog(owner), index_(index), slot_(slot) {
    indexdlg::DialogLook(this);
    const std::string name = plat::GbkToUtf8(index->name);
    char caption[128];
    std::snprintf(caption, sizeof(caption), "%s 指标参数（%s）", name.c_str(), IndexSlotName(slot));
    setWindowTitle(QString::fromUtf8(caption));

    // All sixteen pairs are created whatever the count, two to a row. For i = 5 the column is 1
    // and the top is 12 + 2 * 26 = 64.
    for (int i = 0; i < 16; ++i) {
        const int column = i % 2, top = kRowTop + (i / 2) * kRowPitch;
        Label[i] = new QLabel(QStringLiteral("P%1:").arg(i + 1), this);
        Label[i]->setGeometry(kColumnLeft[column], top + 3, 30, 16);
        Edit[i] = new controls::TXPEdit(this);
        Edit[i]->setMaxLength(63);
        Edit[i]->setGeometry(kColumnLeft[column] + 33, top, kColumnRight[column] - kColumnLeft[column] - 33,
                             22);
    }
    CheckBox1 = new controls::TXPCheckBox(QStringLiteral("应用到所有周期"), this);
    Memo1 = new controls::TXPMemo(this);
    Memo1->setReadOnly(true);
    Button3 = new controls::TXPButton(QStringLiteral("恢复默认值"), this);
    Button1 = new controls::TXPButton(QStringLiteral("确定"), this);
    Button1->setDefault(true);
    Button2 = new controls::TXPButton(QStringLiteral("取消"), this);
    // Qt moves the default to a focused auto-default button; with that off, Enter stays with
    // Button1.
    for (auto* b : {Button3, Button1, Button2})
        b->setAutoDefault(false);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    // The arrays hold sixteen pairs, so paramCount must not exceed 16.
    const int count = static_cast<int>(index->paramCount);
    // Every edit starts 3 pixels past the widest label of its column, its right edge staying.
    const QFontMetrics metrics(font());
    // One width serves both columns. With a widest label of 40 pixels the edits start at 10 + 43 =
    // 53 and 166 + 43 = 209.
    int labelWidth = 0;
    for (int i = 0; i < count; ++i) {
        Label[i]->setText(QString::fromStdString(plat::GbkToUtf8(index->params[i].name)) + QLatin1Char(':'));
        Edit[i]->setText(FloatText(index->params[i].value));
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(Label[i]->text()));
    }
    for (int i = 0; i < 16; ++i) {
        const int column = i % 2;
        if (i < count) {
            Label[i]->resize(labelWidth, Label[i]->height());
            const int left = kColumnLeft[column] + labelWidth + 3;
            Edit[i]->setGeometry(left, Edit[i]->y(), kColumnRight[column] - left, Edit[i]->height());
        }
        // Without parameters the first label stays visible to carry the message set below.
        Label[i]->setVisible(i < count || (count == 0 && i == 0));
        Edit[i]->setVisible(i < count);
    }
    const int width = 324;
    if (count > 0) {
        Memo1->setPlainText(QString::fromStdString(plat::GbkToUtf8(index->notes ? index->notes : "")));
        // This is the bottom edge of the last used row: five parameters take three rows, so 12 + 2
        // * 26 + 22 = 86.
        const int lastLeft = kRowTop + ((count - 1) / 2) * kRowPitch + 22;
        CheckBox1->setGeometry(10, lastLeft + 11, 200, 18);
        Memo1->setGeometry(10, CheckBox1->y() + 27, width - 20, 150);
        const int buttons = Memo1->geometry().bottom() + 1 + 8;
        Button3->setGeometry(10, buttons, 90, 25);
        Button1->setGeometry(width - 170, buttons, 75, 25);
        Button2->setGeometry(width - 85, buttons, 75, 25);
        setFixedSize(width, buttons + 25 + 12);
    } else {
        Label[0]->setText(QStringLiteral("此指标无需设置参数。"));
        Label[0]->setGeometry(10, kRowTop + 3, width - 20, 16);
        for (QWidget* w : std::initializer_list<QWidget*>{CheckBox1, Memo1, Button2, Button3})
            w->setVisible(false);
        Button1->setGeometry((width - 75) / 2, Label[0]->geometry().bottom() + 1 + 8, 75, 25);
        Button1->setFocus();
        setFixedSize(width, Button1->geometry().bottom() + 1 + 12);
    }
}

// Checks the edits in order and stops at the first one the user has to correct. Corrections
// already made to earlier edits stay in place.
void TIndexParamDlg::Button1Click() {
    for (uint32_t i = 0; i < index_->paramCount; ++i) {
        const QString text = Edit[i]->text();
        if (text.trimmed().isEmpty()) {
            plat::MessageBox(0, "参数值不能留空。  ", plat::kTitleError,
                             plat::MB_OK | plat::MB_ICONERROR | plat::MB_TOPMOST);
            Edit[i]->setFocus();
            return;
        }
        const CQzIndexParam& p = index_->params[i];
        const double v = ReadNumber(text);
        if (v > p.maximum || v < p.minimum) {
            char question[256];
            std::snprintf(question, sizeof(question),
                          "参数 %u 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。", i + 1);
            // Yes goes back to the edit; No puts the nearer bound there and the check goes on.
            // With bounds 1 to 100, an entry of 250 becomes 100.
            if (plat::MessageBox(0, question, plat::kTitleWarning,
                                 plat::MB_YESNO | plat::MB_ICONWARNING | plat::MB_TOPMOST) == plat::IDYES) {
                Edit[i]->setFocus();
                return;
            }
            Edit[i]->setText(FloatText(v < p.minimum ? p.minimum : p.maximum));
        }
    }
    accept();
}

// Changes the edit texts alone; the defaults reach the indicator when OK is accepted.
void TIndexParamDlg::Button3Click() {
    for (uint32_t i = 0; i < index_->paramCount; ++i)
        Edit[i]->setText(FloatText(index_->params[i].defaultValue));
}

// *allPeriods is cleared first, so a null indicator or a cancelled dialog leaves it false.
bool RunIndexParamDialog(QWidget* owner, CQzIndex* index, uint8_t slot, bool* allPeriods) {
    *allPeriods = false;
    if (!index) return false;
    TIndexParamDlg dlg(owner, index, slot);
    const int result = dlg.exec();
    if (result != QDialog::Accepted) return false;
    bool changed = false;
    for (uint32_t i = 0; i < index->paramCount; ++i) {
        CQzIndexParam& p = index->params[i];
        const double v = ReadNumber(dlg.Edit[i]->text());
        // The text is parsed anew, so the bounds are tested again; a value outside them leaves the
        // old one in force.
        if (v != p.value && v >= p.minimum && v <= p.maximum) {
            p.value = v;
            changed = true;
        }
    }
    *allPeriods = dlg.CheckBox1->isChecked();
    return changed || *allPeriods;
}
