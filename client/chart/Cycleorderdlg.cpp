/*
 * Lets the user arrange and tick the periods that F8 steps through. The list is filled from the
 * shared arrays PeriodOrder and PeriodVisible; moving and ticking change the list alone, and OK
 * copies the rows back into the arrays and saves them. Position is what links the two arrays:
 * entry i of one belongs to entry i of the other, so both are written together from the same row.
 * The dialog runs modally, one at a time.
 */
#include "chart/Cycleorderdlg.h"

#include "controls/Xpbutton.h"
#include "controls/Xpchecklistbox.h"
#include "foundation/UtilData.h"
#include "platform/MessageBox.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// Indexed by period code, not by list position: the code stored in PeriodOrder picks the name, so
// the sequence here must not be rearranged.
const char* kPeriodNames[kPeriodCount] = {"闪电图", "1分钟",  "3分钟",  "任意分",  "5分钟",
                                          "15分钟", "30分钟", "60分钟", "日线",    "周线",
                                          "月线",   "季线",   "任意天", "120分钟", "240分钟"};
}

TCycleOrder::TCycleOrder(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8("周期循环次序"));
    QFont font(QStringLiteral("SimSun"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(345, 252);
    auto* box = new QVBoxLayout(this);
    auto* label = new QLabel(
        QString::fromUtf8("按下 F8 键后，周期将按以下次序（由上至下）循环。其中未勾选的周期将被跳过。"),
        this);
    label->setWordWrap(true);
    box->addWidget(label);
    auto* row = new QHBoxLayout;
    XPCheckListBox1 = new controls::TXPCheckListBox(this);
    XPCheckListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int i = 0; i < kPeriodCount; ++i) {
        const uint8_t code = PeriodOrder[i];
        // A stored code beyond the name table gets no row, as it would read past the end of
        // kPeriodNames.
        if (code >= kPeriodCount) continue;
        auto* item = new QListWidgetItem(QString::fromUtf8(kPeriodNames[code]), XPCheckListBox1);
        // The row carries its period code, which is how OK recovers the period after rows have
        // moved.
        item->setData(Qt::UserRole, code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(PeriodVisible[i] ? Qt::Checked : Qt::Unchecked);
    }
    row->addWidget(XPCheckListBox1);
    auto* buttons = new QVBoxLayout;
    auto* up = new controls::TXPButton(QString::fromUtf8("上移"), this);
    auto* down = new controls::TXPButton(QString::fromUtf8("下移"), this);
    auto* ok = new controls::TXPButton(QString::fromUtf8("确定"), this);
    auto* cancel = new controls::TXPButton(QString::fromUtf8("取消"), this);
    ok->setDefault(true);
    connect(up, &QPushButton::clicked, this, [this] { XPButton1Click(); });
    connect(down, &QPushButton::clicked, this, [this] { XPButton2Click(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (XPButton3Click()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (controls::TXPButton* b : {up, down, ok, cancel})
        buttons->addWidget(b);
    buttons->addStretch();
    row->addLayout(buttons);
    box->addLayout(row);
}

// Runs from the top so that a selected block moves as one: with A, B*, C* first B passes A, then C
// passes A, giving B, C, A. A block already at the top stays.
void TCycleOrder::XPButton1Click() {
    QListWidget* l = XPCheckListBox1;
    for (int i = 1; i < l->count(); ++i)
        if (l->item(i)->isSelected() && !l->item(i - 1)->isSelected()) {
            QListWidgetItem* it = l->takeItem(i);
            l->insertItem(i - 1, it);
            // Taking an item out of the list drops its selection; it is selected again so that
            // repeated clicks keep moving it.
            it->setSelected(true);
        }
}

void TCycleOrder::XPButton2Click() {
    QListWidget* l = XPCheckListBox1;
    // Runs from the bottom, the mirror of moving up, so that a row just moved is not met again.
    for (int i = l->count() - 2; i >= 0; --i)
        if (l->item(i)->isSelected() && !l->item(i + 1)->isSelected()) {
            QListWidgetItem* it = l->takeItem(i);
            l->insertItem(i + 1, it);
            it->setSelected(true);
        }
}

bool TCycleOrder::XPButton3Click() {
    int checked = 0;
    for (int i = 0; i < XPCheckListBox1->count() && i < kPeriodCount; ++i) {
        const QListWidgetItem* it = XPCheckListBox1->item(i);
        PeriodOrder[i] = static_cast<uint8_t>(it->data(Qt::UserRole).toInt());
        PeriodVisible[i] = it->checkState() == Qt::Checked ? 1 : 0;
        checked += PeriodVisible[i];
    }
    // Returning false keeps the dialog open, since the OK handler calls accept() on true alone.
    if (checked < 2) {
        plat::MessageBox(0, "请至少勾选 2 种周期，以实现周期的循环。  ", plat::kTitleError,
                         plat::MB_ICONWARNING | plat::MB_TOPMOST);
        return false;
    }
    SaveCycleOrder();
    return true;
}

bool ShowCycleOrderDialog(QWidget* owner) {
    static TCycleOrder* open = nullptr;
    // A second call while the dialog is up, possible from its nested event loop, returns false at
    // once.
    if (open) return false;
    TCycleOrder dialog(owner);
    open = &dialog;
    const bool ok = dialog.exec() == QDialog::Accepted;
    open = nullptr;
    return ok;
}
