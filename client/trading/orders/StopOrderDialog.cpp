// The stop dialog.
#include "trading/orders/StopOrderDialog.h"

#include "controls/Xppriceedit.h"
#include "foundation/PriceText.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/connection/TradeText.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeRights.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/OrderPrices.h"
#include "trading/orders/StopDialogModel.h"
#include "trading/orders/StopEngine.h"
#include "views/FrameServices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Lets the user edit the stop and take-profit entries of one position in a modal dialog. An edit
// travels from the cell editor through the table cell to Commit, which hands it to
// StopDialogModel, and FillRows then draws the model's copy back into the table. Both directions
// raise the same cellChanged signal, so the filling_ flag tells a redraw from a user's edit.
// EditPositionStops builds the dialog, calls SetPosition before exec, and publishes the model only
// while exec runs. OnFill brings position changes into the open dialog through the same model.
constexpr const char* kStopHelpPage = "/helponline5/bsj/help_7-1.html";

// Set at the end of the constructor and cleared by the destructor, so a non-null value points to a
// live dialog.
TSetStopOrderDlg* g_dialog = nullptr;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A price cell's editor: the price with two arrows that step it by ticks; the wheel steps it too.
class PriceStepEdit : public controls::TXPPriceEdit {
public:
    // The edit does no price arithmetic itself: it passes itself and +1 or -1 to the step
    // callback, which the cell delegate supplies.
    PriceStepEdit(QWidget* parent, std::function<void(PriceStepEdit*, int)> step)
        : controls::TXPPriceEdit(parent), step_(std::move(step)) {
        setObjectName("XPPriceEdit");
        // The right margin of 16 pixels keeps the text clear of the 15 pixel wide arrows placed in
        // resizeEvent.
        setTextMargins(0, 0, 16, 0);
        for (int d : {1, -1}) {
            auto* b = new QToolButton(this);
            b->setObjectName(d > 0 ? "StepUp" : "StepDown");
            b->setArrowType(d > 0 ? Qt::UpArrow : Qt::DownArrow);
            // The arrows must not take the focus: an item view commits and closes a cell editor
            // that loses it, so the first click would end the edit.
            b->setFocusPolicy(Qt::NoFocus);
            b->setCursor(Qt::ArrowCursor);
            connect(b, &QToolButton::clicked, this, [this, d] { step_(this, d); });
            (d > 0 ? up_ : down_) = b;
        }
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        controls::TXPPriceEdit::resizeEvent(e);
        // Integer halving can lose a pixel, and the lower arrow takes it: a height of 21 gives 10
        // above and 11 below.
        const int h = height() / 2;
        up_->setGeometry(width() - 15, 0, 15, h);
        down_->setGeometry(width() - 15, h, 15, height() - h);
    }
    void wheelEvent(QWheelEvent* e) override {
        // One wheel event is one step, however far the wheel turned.
        step_(this, e->angleDelta().y() > 0 ? 1 : -1);
        // Accepting the event keeps it from reaching the list behind, which would scroll away
        // under the open editor.
        e->accept();
    }

private:
    std::function<void(PriceStepEdit*, int)> step_;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

// The cell editors: the quantity in a spin box up to what the position leaves, the prices with steps.
class StopCellDelegate : public QStyledItemDelegate {
public:
    // The model is borrowed: the dialog owns it and deletes it.
    StopCellDelegate(QObject* parent, StopDialogModel* model) : QStyledItemDelegate(parent), model_(model) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o,
                          const QModelIndex& i) const override {
        const int column = i.column();
        if (column == 1) {
            auto* spin = new QSpinBox(parent);
            spin->setObjectName("XPEdit1");
            // A negative maximum from the model becomes 0, so the spin box gets a proper range.
            spin->setRange(0, std::max(0, model_->MaxQuantity(i.row())));
            return spin;
        }
        if (column >= 2 && column <= 4) {
            // The callback captures this local copy of the pointer, so it depends on the model but
            // not on the delegate.
            StopDialogModel* model = model_;
            // Trailing distances step from their own value, prices from the last price when empty.
            return new PriceStepEdit(parent, [model, column](PriceStepEdit* edit, int d) {
                const double v = model->Step(ParsePrice(edit->text().toStdString()), d, column != 3);
                char text[64];
                // The small addition lifts values that binary floating point holds just under a
                // rounding boundary: with two decimals 1.005 would print as 1.00, and with the
                // addition it prints as 1.01.
                std::snprintf(text, sizeof(text), "%.*f", model->Decimals(), v + 0.00001);
                edit->setText(QString::fromLatin1(text));
                edit->setFocus();
            });
        }
        if (column == 5) {
            // The validity is chosen from its two words.
            auto* box = new QComboBox(parent);
            box->setObjectName("XPComboBox1");
            box->addItems({QStringLiteral("永久"), QStringLiteral("当日")});
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, o, i);
    }
    void setEditorData(QWidget* editor, const QModelIndex& i) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // Anything but 当日, an empty cell included, selects the first word.
            box->setCurrentIndex(i.data().toString() == QStringLiteral("当日") ? 1 : 0);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, i);
    }

private:
    StopDialogModel* model_;
};

// The list of entries: a left press on a cell opens that cell's editor at once, whether or not its row was
// selected (the first column, the set time, has none).
class StopList : public QTableWidget {
public:
    // Six columns are fixed here; FillRows, Commit and the delegate address them by these numbers,
    // 0 for the set time up to 5 for the validity.
    StopList() : QTableWidget(0, 6) {}
    // The text of a cell editor still open reaches its cell (and through it the entry).
    void CommitOpenEditor() {
        // state() and commitData() are protected in the Qt view, so this has to live in a
        // subclass.
        if (state() != EditingState) return;
        // Qt makes cell editors direct children of the viewport. A closed editor is hidden first
        // and deleted later, so the visibility test passes over one that has already finished.
        for (QWidget* w : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible()) commitData(w);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The base class goes first, so selection and current cell are settled before the new
        // editor opens.
        QTableWidget::mousePressEvent(e);
        if (e->button() != Qt::LeftButton) return;
        const QModelIndex at = indexAt(e->position().toPoint());
        // A press below the last row gives an invalid index and opens nothing.
        if (at.isValid() && at.column() >= 1) edit(at);
    }
};

} // namespace

TSetStopOrderDlg* OpenStopOrderDialog() {
    return g_dialog;
}

// Builds the widgets and their connections around a model the dialog owns. The list stays empty
// until SetPosition names a position.
TSetStopOrderDlg::TSetStopOrderDlg(QWidget* owner) : QDialog(owner), model_(new StopDialogModel) {
    setObjectName("TSetStopOrderDlg");
    setWindowTitle(QStringLiteral("止损止盈设置"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(470, 400);
    auto* l = new QVBoxLayout(this);
    auto* title = new QLabel;
    title->setObjectName("Label1");
    l->addWidget(title);
    auto* note = new QLabel(QStringLiteral("修改结束之前，该商品的止损止盈功能已暂停。"));
    note->setObjectName("Label12");
    note->setStyleSheet("color: red;");
    l->addWidget(note);
    auto* helpRow = new QHBoxLayout;
    helpRow->addWidget(new QLabel(QStringLiteral("使用此功能前，请先")));
    auto* help = new QLabel(QStringLiteral("<a href=\"#\">查看帮助</a>"));
    help->setObjectName("Label9");
    help->setCursor(Qt::PointingHandCursor);
    connect(help, &QLabel::linkActivated, this, [this] { HelpClick(); });
    helpRow->addWidget(help);
    helpRow->addStretch(1);
    l->addLayout(helpRow);
    list_ = new StopList;
    list_->setObjectName("XPListView1");
    list_->setHorizontalHeaderLabels({QStringLiteral("设置时间"), QStringLiteral("数量"),
                                      QStringLiteral("止损价"), QStringLiteral("浮动止损"),
                                      QStringLiteral("止盈价"), QStringLiteral("有效期")});
    list_->verticalHeader()->setVisible(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setWordWrap(false);
    list_->setColumnWidth(0, 120);
    for (int c = 1; c < 6; ++c)
        list_->setColumnWidth(c, 62);
    list_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // setItemDelegate does not take ownership, so the list is given as parent to free the
    // delegate.
    list_->setItemDelegate(new StopCellDelegate(list_, model_));
    l->addWidget(list_, 1);
    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(QStringLiteral("单位数量:")));
    const char* captions[] = {"自动", "1 手", "默认手数"};
    // The loop index is cast to StopDialogUnit below, so the captions must stay in the order of
    // that enum.
    for (int i = 0; i < 3; ++i) {
        units_[i] = new QRadioButton(QString::fromUtf8(captions[i]));
        units_[i]->setObjectName(QString("XPRadioButton%1").arg(i + 1));
        unitRow->addWidget(units_[i]);
        // clicked comes from the user and not from setChecked, so selecting the first button in
        // code does not run this handler.
        connect(units_[i], &QRadioButton::clicked, this, [this, i] {
            model_->unit = static_cast<StopDialogUnit>(i);
            model_->TopUp(true);
            FillRows();
        });
    }
    units_[0]->setChecked(true);
    unitRow->addStretch(1);
    l->addLayout(unitRow);
    for (const char* text :
         {"说明: 1. "
          "直接点击“数量”、“止损价”、“浮动止损”、“止盈价”及“有效期”进行修改。如不填价格则表示不使用该功能；",
          "      2. "
          "“止损止盈”由本软件在用户本机实现，如遇网络断线或软件被关闭则失效；开盘前请确认止损设置，以免跳空开"
          "盘导致损失；",
          "      3. “止损止盈”不保证能以指定价成交；",
          "      4. 在“参数设置”界面中可设置该商品的“自动止损止盈”。"}) {
        auto* n = new QLabel(QString::fromUtf8(text));
        n->setWordWrap(true);
        l->addWidget(n);
    }
    auto* buttons = new QHBoxLayout;
    auto* deleteAll = new QPushButton(QStringLiteral("全部删除"));
    deleteAll->setObjectName("XPButton1");
    auto* save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName("XPButton4");
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName("XPButton2");
    buttons->addWidget(deleteAll);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    l->addLayout(buttons);
    // Fires for an editor's commit and for text set by FillRows alike; Commit sorts them out by
    // filling_.
    connect(list_, &QTableWidget::cellChanged, this, [this](int r, int c) { Commit(r, c); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        // The model answers with an error text, empty on success. On an error the dialog stays
        // open and the rows are redrawn from the model, so the user can correct them.
        const std::string error = model_->Save();
        if (!error.empty()) {
            TradeMessage(error, plat::kTitleWarning, plat::MB_ICONWARNING | plat::MB_TOPMOST);
            FillRows();
            return;
        }
        if (const InvestorPosition_Lite* row = model_->Row()) UpdatePositionStopColumns(*row);
        accept();
    });
    connect(deleteAll, &QPushButton::clicked, this, [this] {
        // Any answer but yes leaves the entries alone.
        if (TradeMessage("删除所有的止损止盈设置？  ", plat::kTitleConfirm,
                         plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) != plat::IDYES)
            return;
        model_->DeleteAll();
        FillRows();
    });
    // Registered last, so OpenStopOrderDialog hands out a fully built dialog.
    g_dialog = this;
}

TSetStopOrderDlg::~TSetStopOrderDlg() {
    if (g_dialog == this) g_dialog = nullptr;
    // An editor still open commits while the dialog goes; nothing reaches the model from then on.
    list_->blockSignals(true);
    // The list and its delegate are child objects and are destroyed after this body, when the
    // model is already gone. That is why the list's signals are blocked before this line.
    delete model_;
}

std::string StopHelpAddress() {
    return TradeHelpAddress(kStopHelpPage);
}

void TSetStopOrderDlg::HelpClick() {
    OpenTradeHelp(kStopHelpPage);
}

// The model must take the row first, since the title and the rows are both read from it.
void TSetStopOrderDlg::SetPosition(InvestorPosition_Lite* row) {
    model_->SetPosition(row);
    if (auto* t = findChild<QLabel*>("Label1")) t->setText(Q(model_->Title()));
    units_[0]->setChecked(true);
    FillRows();
}

// Redraws in one of two ways: with an unchanged number of entries only differing cells are
// rewritten, otherwise all rows are rebuilt.
void TSetStopOrderDlg::FillRows() {
    std::vector<std::vector<std::string>> rows;
    for (const StopOrder* e = model_->Copy().First; e; e = e->Next)
        rows.push_back(model_->Cells(*e));
    if (static_cast<int>(rows.size()) == list_->rowCount()) {
        // The same entries: the cells that changed take their new text, and a cell editor the user has
        // opened meanwhile (the click that committed the last cell opened it) stays open with its text.
        filling_ = true;
        for (int i = 0; i < list_->rowCount(); ++i)
            for (int c = 0; c < 6; ++c) {
                QTableWidgetItem* item = list_->item(i, c);
                if (item && item->text() != Q(rows[i][c])) item->setText(Q(rows[i][c]));
            }
        filling_ = false;
        return;
    }
    // Other entries: what an open editor holds is committed before its row goes.
    static_cast<StopList*>(list_)->CommitOpenEditor();
    // The commit above runs through Commit and may have changed the model's copy, so the rows
    // collected earlier are out of date. It also has to happen while filling_ is false, or Commit
    // would ignore it.
    rows.clear();
    for (const StopOrder* e = model_->Copy().First; e; e = e->Next)
        rows.push_back(model_->Cells(*e));
    // Setting items raises cellChanged; without the flag each redrawn cell would be written back
    // to the model as an edit.
    filling_ = true;
    list_->setRowCount(0);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        list_->insertRow(i);
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(Q(rows[i][c]));
            // The set time must not open an editor through the keyboard or a double click either.
            if (c == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            list_->setItem(i, c, item);
        }
    }
    filling_ = false;
}

// The timer is bound to the dialog, so a warning still waiting when the dialog is destroyed is
// dropped.
void TSetStopOrderDlg::Warn(int warning) {
    if (warning == STOPWARN_NONE) return;
    // Shown after the edit has finished, as a posted warning.
    QTimer::singleShot(0, this, [warning] {
        TradeMessage(StopDialogWarningText(warning), plat::kTitleWarning,
                     plat::MB_ICONWARNING | plat::MB_TOPMOST);
    });
}

// Reads the cell's new text, passes it to the model setter for that column, and queues a redraw,
// because the model may settle on another value than the one typed.
void TSetStopOrderDlg::Commit(int row, int column) {
    if (filling_) return;
    const std::string text = list_->item(row, column) ? list_->item(row, column)->text().toStdString() : "";
    double v = 0;
    // A blank price is accepted and leaves v at 0, the value for an unused price. For bad text,
    // column 3 picks names[1], the trailing stop.
    if (column >= 2 && column <= 4 && text.find_first_not_of(" \t") != std::string::npos &&
        !ReadPriceText(text, &v)) {
        // Text that is no price (pasted, "inf") changes nothing: the row shows its value again.
        const char* names[] = {"止损价", "浮动止损", "止盈价"};
        const std::string msg = std::string("“") + names[column - 2] + "”不是有效的价格。  ";
        // The message is captured by value because it outlives this call. The redraw comes before
        // the box, so the old value is already back when the user reads it.
        QTimer::singleShot(0, this, [this, msg] {
            FillRows();
            TradeMessage(msg.c_str(), plat::kTitleWarning, plat::MB_ICONWARNING | plat::MB_TOPMOST);
        });
        return;
    }
    int warning = STOPWARN_NONE;
    switch (column) {
    case 1:
        // Text that is no number counts as 0, and the result is held to the allowed range: with a
        // maximum of 5, "12" becomes 5 and "-3" becomes 0.
        model_->SetQuantity(row,
                            std::clamp(std::atoi(text.c_str()), 0, std::max(0, model_->MaxQuantity(row))));
        break;
    case 2:
        warning = model_->SetStop(row, v);
        break;
    case 3:
        warning = model_->SetTrailing(row, v);
        break;
    case 4:
        warning = model_->SetProfit(row, v);
        break;
    case 5:
        model_->SetValidity(row, text == "当日");
        break;
    default:
        break;
    }
    // Delayed until the edit has finished, and queued ahead of the warning, so the list is up to
    // date when the box appears.
    QTimer::singleShot(0, this, [this] { FillRows(); });
    Warn(warning);
}

// The model decides what a fill means here: nothing, closing the dialog, a redraw with a possible
// warning, or only a new limit for an open quantity edit.
void TSetStopOrderDlg::OnFill(const InvestorPosition_Lite& row, const StopOrder* added) {
    bool close = false, refill = false;
    int warning = STOPWARN_NONE;
    if (!model_->FillList(row, added, &close, &warning, &refill)) return;
    if (close) {
        // Closing is posted, so the caller of OnFill returns before the dialog ends.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    if (refill) {
        FillRows();
        Warn(warning);
        return;
    }
    // The entries stayed: an open quantity edit goes on, its maximum following the position.
    auto* spin = list_->findChild<QSpinBox*>("XPEdit1");
    // Found by the object name the delegate gave it. If the maximum falls to 3 while the editor
    // shows 4, it then shows 3.
    if (spin && list_->currentIndex().isValid()) {
        const int max = std::max(0, model_->MaxQuantity(list_->currentRow()));
        if (spin->value() > max) spin->setValue(max);
        spin->setMaximum(max);
    }
}

void EditPositionStops(InvestorPosition_Lite* row) {
    // Only a held long or short row can carry stops; anything else is ignored without a message.
    if (!row || row->Quantity < 1 ||
        (row->Direction != DirectionCode::Long && row->Direction != DirectionCode::Short))
        return;
    // The market number is checked against the table before the security is used.
    if (!row->Security.IsValid() || row->Security.market >= MarketTable.count) {
        TradeMessage("该商品不存在或不可交易。  ", plat::kTitleInfo,
                     plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return;
    }
    TradePanelForm* form = GetTradePanelForm();
    TSetStopOrderDlg dlg(form ? form->window() : nullptr);
    dlg.SetPosition(row);
    // Matches on market and index. Without a match the model keeps the tick and default quantity
    // it has.
    for (int i = 0; i < ContractTable.count; ++i)
        if (ContractTable.entries[i].Security.market == row->Security.market &&
            ContractTable.entries[i].Security.index == row->Security.index) {
            dlg.Model().tick = ContractTable.entries[i].PriceTick;
            dlg.Model().defaultUnit = ContractTable.entries[i].DefCloseVol;
        }
    const std::string contract = row->Contract;
    const char direction = row->Direction, hedge = row->HedgeFlag;
    char record[96];
    // The log record is formed before the dialog opens, so the opening and closing log lines name
    // the same position whatever happens to the row meanwhile.
    std::snprintf(record, sizeof(record), "|%s|%c|%c", contract.c_str(), direction, hedge);
    TradeLog(TLOG_STOP_ORDER, std::string("3|手动修改") + record);
    // Tells the rest of the program which position is being edited and gives it the model, for
    // just as long as exec runs.
    OpenStopDialogPosition() = {true, row->Security, direction, hedge};
    SetOpenStopDialog(&dlg.Model());
    // The frame's keyboard handling stays away from the dialog while it is open.
    dlg.exec();
    // Both must be cleared before returning: the dialog lives on this stack, and its model goes
    // with it.
    OpenStopDialogPosition() = {};
    SetOpenStopDialog(nullptr);
    TradeLog(TLOG_STOP_ORDER, std::string("4|手动修改") + record);
    TradeView().RefillList(TradeList::Positions);
    TradeView().FocusOrderPanel();
}

// Checks the right, then the selection, and opens the dialog for the selected position.
void StopButtonClick() {
    TradePanelView& v = TradeView();
    if (!HasTradeRight(RIGHT_STOP_ORDERS)) {
        TradeMessage("您没有使用止损止盈的权限。  ", plat::kTitleWarning,
                     plat::MB_ICONWARNING | plat::MB_TOPMOST);
        v.RefocusTradePanel();
        return;
    }
    const int selected = v.ListSelected(TradeList::Positions);
    if (selected < 0) {
        // An empty list gets no message, since there is nothing to select.
        if (v.ListCount(TradeList::Positions) > 0) {
            TradeMessage("请先选中需要修改止损止盈价的商品。  ", plat::kTitleInfo,
                         plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
            v.RefocusTradePanel();
        }
        return;
    }
    // The list stores an index into Positions, which need not equal the visible row number. It is
    // checked against the current count before use.
    const intptr_t index = v.ListData(TradeList::Positions, selected);
    if (index >= 0 && index < Positions.GetCount()) EditPositionStops(&Positions.GetData()[index]);
}
