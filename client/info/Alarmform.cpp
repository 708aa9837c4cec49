/*
 * Shows the alarms of g_Alarm in a grid and lets the user add, change and delete them and switch
 * the alarm sound. The grid holds only text: whenever a handler here has changed the list,
 * RefreshList fills all rows again from g_Alarm, and the frame is asked through a hook to rebuild
 * its quote subscription. Grid row r shows alarm r - 1, because row 0 is the header, so the
 * handlers turn Row() into an index and check its range first. g_Alarm may be null; the handlers
 * that need it then do nothing. Closing only hides the form, which keeps it for the next use.
 */
#include "Alarmform.h"

#include "AlarmUi.h"
#include "Alarmodi.h"
#include "Alarmwindow.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpstringgrid.h"
#include "foundation/CheckItems.h"
#include "info/Alarm.h"
#include "platform/Canvas.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "views/FrameServices.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

TAlartfm* g_AlarmForm = nullptr;

namespace {

// Must stay the position of the last title in FormCreate and the column RefreshList writes the
// state to.
constexpr int kStateCol = 7;

// The alarm grid: the state column shows a picture, a double click edits the row.
class AlarmGrid final : public controls::TXPStringGrid {
public:
    using TXPStringGrid::TXPStringGrid;
    std::function<void()> onDoubleClick;

protected:
    // The base class paints first, so the lamp lies on top of the finished cell. An empty state
    // cell means the row holds no alarm, as in the blank row of an empty list, and gets no lamp.
    void Paint(plat::Canvas& dc) override {
        TXPStringGrid::Paint(dc);
        for (int r = FixedRows; r < RowCount(); ++r) {
            const QString s = Cells(kStateCol, r);
            if (s.isEmpty()) continue;
            const plat::Rect cell = CellRect(kStateCol, r);
            if (cell.IsEmpty()) continue;
            // Armed: a green lamp; triggered: a red one.
            const plat::Color c = s == QStringLiteral(" ") ? plat::Rgb(0, 160, 0) : plat::Rgb(220, 0, 0);
            // The lamp is at most 14 pixels wide and keeps a pixel free above and below: a cell 20
            // high gives 14, one 12 high gives 10.
            const int d = std::min(14, cell.Height() - 2);
            dc.SetPen(plat::Rgb(64, 64, 64));
            dc.SetBrush(c);
            dc.Ellipse(plat::Rect{cell.left + 5, cell.top + 1, cell.left + 5 + d, cell.top + 1 + d});
        }
    }
    // The position of the click is not looked at; BModifyClick works on the grid's current row.
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (onDoubleClick) onDoubleClick();
    }
};

// The fixed-size fields may be filled to the last byte without a terminator, so the length is
// bounded by the field size before the text is converted.
std::string Gbk(const char* field, size_t size) {
    return plat::GbkToUtf8(std::string(field, strnlen(field, size)));
}

// True only for Yes. The box gets no parent window and is made topmost because the form itself
// stays on top.
bool Ask(QWidget* owner, const std::string& text) {
    return plat::MessageBox(0, text, plat::kTitleConfirm,
                            plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) == plat::IDYES;
    (void)owner;
}

// The hook is tested first, since calling an empty std::function throws.
void UpdateSubscription() {
    if (GetAlarmUiHooks().updateSubscription) GetAlarmUiHooks().updateSubscription();
}

} // namespace

TAlartfm::TAlartfm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("预警设置"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* menu = new QMenuBar(this);
    layout->setMenuBar(menu);
    QMenu* control = menu->addMenu(QStringLiteral("控制(&C)"));
    control->addAction(QStringLiteral("报警记录(&W)"), this, [this] { tbToolBar1Click(); });
    control->addAction(QStringLiteral("添加行(&A)"), this, [this] { BAddClick(); });
    control->addAction(QStringLiteral("删除行(&D)"), this, [this] { BEraiseClick(); });
    control->addAction(QStringLiteral("清空列表(&E)"), this, [this] { BRemoveAllClick(); });
    control->addSeparator();
    control->addAction(QStringLiteral("关闭(&C)"), this, [this] { hide(); });
    QMenu* view = menu->addMenu(QStringLiteral("显示(&V)"));
    N8 = OnCheckItem(view->addAction(QStringLiteral("工具栏(&T)")), true, this,
                     [this](bool on) { N8Click(on); });

    auto* grid = new AlarmGrid(this);
    grid->onDoubleClick = [this] { BModifyClick(); };
    // The grid receives the keys while it has the focus, so Escape is handled here as well as in
    // keyPressEvent.
    grid->OnKeyDown = [this](controls::TGridBase*, int key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Escape) hide();
    };
    BaseGrid = grid;
    layout->addWidget(BaseGrid, 1);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Makes a text button on the tool bar whose click calls the given member function; the order
    // of the calls below is the order on the bar.
    auto button = [this](const char* caption, void (TAlartfm::*click)()) {
        auto* b = new QToolButton(ToolBar1);
        b->setText(QString::fromUtf8(caption));
        b->setAutoRaise(true);
        QObject::connect(b, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
        ToolBar1->addWidget(b);
        return b;
    };
    BAdd = button("添加", &TAlartfm::BAddClick);
    BModify = button("修改", &TAlartfm::BModifyClick);
    BEraise = button("删除", &TAlartfm::BEraiseClick);
    ToolBar1->addSeparator();
    BRemoveAll = button("清空列表", &TAlartfm::BRemoveAllClick);
    tbToolBar1 = button("报警记录", &TAlartfm::tbToolBar1Click);
    layout->addWidget(ToolBar1);

    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 2, 8, 4);
    CBSound = new controls::TXPCheckBox(QStringLiteral("预警时播放声音"), panel);
    CBSound->setChecked(true);
    CBPopWin = new controls::TXPCheckBox(QStringLiteral("预警时弹出提示窗口"), panel);
    CBPopWin->setChecked(true);
    // The pop-up switch stays hidden, yet it is still loaded from g_Alarm and connected like the
    // sound switch.
    CBPopWin->setVisible(false);
    row->addWidget(CBSound);
    row->addWidget(CBPopWin);
    row->addStretch(1);
    layout->addWidget(panel);
    // clicked comes from the user's action only, not from setChecked, so loading the switches in
    // FormCreate does not write them back.
    QObject::connect(CBSound, &QCheckBox::clicked, this, [this] { CBSoundClick(); });
    QObject::connect(CBPopWin, &QCheckBox::clicked, this, [this] { CBPopWinClick(); });
    // Has to come last: it uses the grid and both check boxes, which are null until created above.
    FormCreate();
}

void TAlartfm::FormCreate() {
    static const char* const kTitles[8] = {"代码",     "名称",       "价格上限",         "价格下限",
                                           "现手上限", "成交量上限", "持仓（金额）上限", "状态"};
    BaseGrid->SetColCount(8);
    BaseGrid->SetFixedCols(0);
    BaseGrid->SetFixedRows(1);
    BaseGrid->SetRowCount(2);
    BaseGrid->Options |= controls::goRowSelect;
    const QFontMetrics fm(BaseGrid->font());
    // Widths are counted in full-width characters, so the columns follow the font.
    const int w = fm.horizontalAdvance(QStringLiteral("商"));
    for (int c = 0; c < 8; ++c) {
        BaseGrid->SetCells(c, 0, QString::fromUtf8(kTitles[c]));
        // The columns add up to 33 * w + 98: five of 4 * w + 10, one of 5 * w + 10, one of 8 * w +
        // 10 and the lamp's 28. The resize below adds 20 to that, so a change here needs one
        // there.
        BaseGrid->SetColWidths(c, c < 5 ? 4 * w + 10 : c == 5 ? 5 * w + 10 : c == 6 ? 8 * w + 10 : 28);
    }
    BaseGrid->SetDefaultRowHeight(fm.height() + 4);
    resize(33 * w + 118, 316);
    if (g_Alarm) {
        CBSound->setChecked(g_Alarm->soundOn);
        CBPopWin->setChecked(g_Alarm->popupOn);
    }
    RefreshList();
}

void TAlartfm::RefreshList() {
    const int n = g_Alarm ? g_Alarm->Count() : 0;
    // One data row remains even without alarms: 0 alarms give 2 rows, 3 alarms give 4. Row 1 is
    // blanked next, because it would otherwise still show a deleted last alarm.
    BaseGrid->SetRowCount(1 + std::max(n, 1));
    for (int c = 0; c < 8; ++c)
        BaseGrid->SetCells(c, 1, QString());
    for (int i = 0; i < n; ++i) {
        const AlarmData& a = g_Alarm->At(i);
        const STKINFO* info = a.security.GetInfo();
        const int r = i + 1;
        BaseGrid->SetCells(0, r,
                           info ? QString::fromStdString(Gbk(info->code, sizeof info->code)) : QString());
        BaseGrid->SetCells(1, r,
                           info ? QString::fromStdString(Gbk(info->name, sizeof info->name)) : QString());
        const float limits[5] = {a.upperPrice, a.lowerPrice, a.tradeVolume, a.totalVolume, a.amountOrOI};
        for (int k = 0; k < 5; ++k) {
            QString text;
            // An unset limit leaves its cell blank. Prices take the decimals of the security, or 2
            // when it is not known; the other limits are shown as whole numbers.
            if (AlarmData::IsSet(limits[k]))
                text = k < 2 ? QString::asprintf("%.*f", info ? info->decimals : 2, double(limits[k]))
                             : QString::asprintf("%.0f", double(limits[k]));
            BaseGrid->SetCells(2 + k, r, text);
        }
        // Both states are blanks, so no text shows beside the lamp; Paint tells them apart by
        // length, one blank for armed and two for triggered.
        BaseGrid->SetCells(7, r, a.flags ? QStringLiteral("  ") : QStringLiteral(" "));
    }
    BaseGrid->update();
}

void TAlartfm::BAddClick() {
    if (!g_Alarm) return;
    // Tested before the picker opens, so the user does not choose a security and fill in
    // conditions for nothing.
    if (g_Alarm->Count() >= TAlarm::kMaxAlarms) {
        plat::MessageBox(0, "报警项目个数已达到上限，无法添加。  ", plat::kTitleError,
                         plat::MB_OK | plat::MB_ICONERROR | plat::MB_TOPMOST);
        return;
    }
    auto& choose = GetAlarmUiHooks().chooseSecurity;
    STKPTR stock;
    const bool chosen = choose && choose(this, &stock);
    if (!chosen) return;
    // AddAlarmForStock already asks for the new subscription, so only the grid is left to refresh.
    if (AddAlarmForStock(this, stock) >= 0) RefreshList();
}

// Takes the alarm out of the list, edits a copy and puts it back. From RemoveAlarm to AddAlarm the
// local copy is the only one, so a return between them would lose the alarm.
void TAlartfm::BModifyClick() {
    if (!g_Alarm) return;
    const int index = BaseGrid->Row() - 1;
    if (index < 0 || index >= g_Alarm->Count()) return;
    // A copy, not a reference: At refers into the list, which RemoveAlarm changes.
    AlarmData copy = g_Alarm->At(index);
    g_Alarm->RemoveAlarm(index); // not checked while the dialog is open
    RefreshList();
    {
        TModifyAlert dlg(this, copy);
        dlg.Label5->setText(AlarmTitle(copy.security));
        const int result = dlg.exec();
        if (result == QDialog::Accepted) {
            copy = dlg.alarm;
            // OK arms the alarm again, even with unchanged limits; after Cancel a fired alarm
            // keeps its trigger bits and time.
            copy.flags = 0;
            copy.triggerTime = plat::SystemTime();
        }
    }
    // Back at the end of the list, whatever was answered; it was in the list, so there is room.
    const int flags = copy.flags;
    const plat::SystemTime when = copy.triggerTime;
    const int at = g_Alarm->AddAlarm(copy);
    if (at >= 0) {
        // Set again on the stored entry, so that the state chosen above holds whatever AddAlarm
        // does with these two fields.
        g_Alarm->At(at).flags = flags;
        g_Alarm->At(at).triggerTime = when;
    }
    RefreshList();
    // The selection follows the alarm to its new row: of three alarms, the first one edited comes
    // back at index 2 and is focused in row 3.
    if (at >= 0) BaseGrid->FocusCell(0, at + 1);
    UpdateSubscription();
}

void TAlartfm::BEraiseClick() {
    if (!g_Alarm) return;
    const int index = BaseGrid->Row() - 1;
    // Also catches the blank row of an empty list, where index 0 is not below a count of 0.
    if (index < 0 || index >= g_Alarm->Count()) return;
    const STKINFO* info = g_Alarm->At(index).security.GetInfo();
    const std::string name = info ? Gbk(info->name, sizeof info->name) : std::string();
    if (!Ask(this, "删除 " + name + " ？  ")) return;
    g_Alarm->RemoveAlarm(index);
    RefreshList();
    UpdateSubscription();
}

void TAlartfm::BRemoveAllClick() {
    if (!g_Alarm || g_Alarm->Count() == 0) return;
    if (!Ask(this, "删除全部项目？  ")) return;
    g_Alarm->RemoveAll();
    RefreshList();
    UpdateSubscription();
}

void TAlartfm::tbToolBar1Click() {
    ShowTriggeredAlarms();
}

void TAlartfm::CBSoundClick() {
    if (g_Alarm) g_Alarm->soundOn = CBSound->isChecked();
}

void TAlartfm::CBPopWinClick() {
    if (g_Alarm) g_Alarm->popupOn = CBPopWin->isChecked();
}

void TAlartfm::N8Click(bool on) {
    ToolBar1->setVisible(on);
}

// Hides directly instead of letting QDialog turn Escape into reject().
void TAlartfm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TAlartfm::closeEvent(QCloseEvent* e) {
    // The event is refused so that Qt does not go on to close the window; hiding is all that
    // happens.
    e->ignore();
    hide();
}
