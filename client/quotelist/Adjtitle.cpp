// The column layout editor: working copies of the layouts, the column lists, widths, fixed columns,
// names, the factory reset and the commit on OK.
#include "quotelist/Adjtitle.h"

#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "controls/Xptabcontrol.h"
#include "controls/Xpupdown.h"
#include "foundation/Configure.h"
#include "platform/Text.h"
#include "quotelist/QuoteColumns.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <cstring>

namespace {

// Layout names and column titles are held in GBK, so they pass through here before a widget shows
// them; Q below is for the UTF-8 literals of this source.
QString U(const std::string& gbk) {
    return QString::fromUtf8(plat::GbkToUtf8(gbk).c_str());
}

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Ids the option board's layout can hold.
bool OptionColumn(int id) {
    return (id >= 0 && id <= 12) || id == 20 || (id >= 24 && id <= 33) || id == 39 || id == 40 || id == 45 ||
           id == 59 || id == 60 || id == 61 || (id >= 74 && id <= 87);
}

// The name as the layout keeps it: the first 15 bytes, whole characters only.
void SetName(char (&name)[16], const std::string& gbk) {
    // Clearing all 16 bytes first keeps the tail of a longer earlier name from surviving behind a
    // shorter new one.
    std::memset(name, 0, sizeof(name));
    // Eight two-byte characters would need 16 bytes, so the first seven (14 bytes) are kept and
    // the terminating zero still fits.
    plat::GbkCopy(name, sizeof(name), gbk);
}

} // namespace

// Builds the controls and connects them, but loads no layout: work_ stays empty until Setup fills
// it. Setup must therefore run before the dialog is shown, because the handlers index work_
// without checking that it has entries.
TAdjTitle::TAdjTitle(QWidget* owner) : QDialog(owner) {
    setWindowTitle(Q("编辑栏目"));
    setModal(true);
    XPTabControl1 = new controls::TXPTabControl(this);
    // The layout's controls stand on the tab control's page, below however many rows its tabs take.
    Page = new QWidget(XPTabControl1);
    NameLabel = new QLabel(Q("方案名称:"), Page);
    NameLabel->setGeometry(4, 6, 70, 20);
    Edit4 = new controls::TXPEdit(Page);
    Edit4->setGeometry(78, 4, 120, 22);
    Edit4->setMaxLength(8);
    (new QLabel(Q("已选栏目:"), Page))->setGeometry(4, 34, 100, 18);
    (new QLabel(Q("可选栏目:"), Page))->setGeometry(278, 34, 100, 18);
    ListBox1 = new controls::TXPListBox(Page);
    ListBox2 = new controls::TXPListBox(Page);
    for (controls::TXPListBox* l : {ListBox1, ListBox2}) {
        l->SetStyle(controls::lbOwnerDrawFixed);
        // Several rows can be selected at once, which is why the add, remove and move handlers
        // walk the whole list instead of taking the current row.
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    ListBox1->setGeometry(4, 54, 160, 200);
    ListBox2->setGeometry(278, 54, 160, 200);
    Button3 = new controls::TXPButton(Q("添加 <-"), Page);
    Button4 = new controls::TXPButton(Q("删除 ->"), Page);
    Button7 = new controls::TXPButton(Q("上移"), Page);
    Button8 = new controls::TXPButton(Q("下移"), Page);
    Button3->setGeometry(178, 64, 86, 24);
    Button4->setGeometry(178, 96, 86, 24);
    Button7->setGeometry(178, 154, 86, 24);
    Button8->setGeometry(178, 186, 86, 24);
    (new QLabel(Q("所选栏宽度（数字位数）:"), Page))->setGeometry(4, 264, 170, 20);
    Edit1 = new controls::TXPEdit(Page);
    Edit1->setGeometry(178, 262, 40, 22);
    Edit1->setMaxLength(2);
    UpDown1 = new controls::TXPUpDown(Page);
    // The same range as the clamp in Edit1Change; change both together, or the arrows and the
    // typed text will allow different widths.
    UpDown1->Min = 1;
    UpDown1->Max = 20;
    UpDown1->SetAssociate(Edit1);
    (new QLabel(Q("固定栏目的数量:"), Page))->setGeometry(238, 264, 120, 20);
    Edit2 = new controls::TXPEdit(Page);
    Edit2->setGeometry(358, 262, 40, 22);
    UpDown2 = new controls::TXPUpDown(Page);
    // Matches the clamp to 0..5 in Edit2Change.
    UpDown2->Min = 0;
    UpDown2->Max = 5;
    UpDown2->SetAssociate(Edit2);
    auto* note = new QLabel(Q("注：修改栏目请同时修改对应栏目宽度。"), Page);
    note->setGeometry(4, 294, 300, 20);
    note->setStyleSheet(QStringLiteral("color: red"));
    XPButton5 = new controls::TXPButton(Q("恢复为初始值"), this);
    Button5 = new controls::TXPButton(Q("确定"), this);
    Button2 = new controls::TXPButton(Q("取消"), this);
    Button5->setDefault(true);
    LayOut();

    // The handlers are connected last, so that setting up the fields above cannot call one of them
    // while work_ is still empty.
    XPTabControl1->OnChange = [this](controls::TXPTabBase*) { XPTabControl1Change(); };
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    // A double click runs the button's handler, which acts on the selected rows and not on the
    // item the signal carries.
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { Button3Click(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Button4Click(); });
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    connect(Edit4, &QLineEdit::textChanged, this, [this] { Edit4Change(); });
    connect(XPButton5, &QPushButton::clicked, this, [this] { ResetToDefaults(); });
    // The table is updated before done() ends the dialog, so the caller finds the new layouts in
    // it as soon as exec returns. Result 1 alone means they were stored: Cancel gives 2 and Esc
    // gives QDialog's own 0.
    connect(Button5, &QPushButton::clicked, this, [this] {
        StoreToTable();
        done(1);
    });
    connect(Button2, &QPushButton::clicked, this, [this] { done(2); });
}

TAdjTitle::~TAdjTitle() = default;

// The result is borrowed from the global owner and is null while that table is not loaded. Methods
// ask for it each time instead of keeping the pointer.
ColumnLayoutTableData* TAdjTitle::LayoutTable() const {
    return mode_ == 1 ? OptionColumnLayoutTable.get() : ColumnLayoutTable.get();
}

// Prepares the dialog for one mode. The working copies are loaded before the tabs are touched,
// since the captions come from them and a tab change reads them. The option table is loaded here
// on demand; the quote-list table is taken as it is, loaded or not.
void TAdjTitle::Setup(int tabIndex, int mode) {
    mode_ = mode == 1 ? 1 : 0;
    NameLabel->setVisible(mode_ == 0);
    Edit4->setVisible(mode_ == 0);
    if (mode_ == 1) LoadOptionColumnLayouts();
    LoadFromTable();
    QStringList tabs;
    for (int i = 0; i < LayoutCount(); ++i)
        tabs << U(work_[static_cast<size_t>(i)].name);
    XPTabControl1->SetTabs(tabs);
    // The clamp accepts an index from the other mode: with the single option layout, any tabIndex
    // becomes 0.
    XPTabControl1->SetTabIndex(std::clamp(tabIndex, 0, LayoutCount() - 1));
    LayOut();
    XPTabControl1Change();
}

// Must run again after each change of the captions, because everything below the tabs is placed
// from TabsBottom().
void TAdjTitle::LayOut() {
    // The tabs run in as many rows as their captions need; the page below them keeps its size, and the
    // dialog grows or shrinks with the rows.
    constexpr int kMargin = 8, kWidth = 454, kPageHeight = 318;
    // With TabsBottom() at 24, for example, the height is 24 + 4 + 318 + 6 = 352, the buttons
    // stand at y = 8 + 352 + 8 = 368, and the dialog becomes 470 by 404.
    XPTabControl1->setGeometry(kMargin, kMargin, kWidth, XPTabControl1->TabsBottom() + 4 + kPageHeight + 6);
    const plat::Rect page = XPTabControl1->DisplayRect();
    Page->setGeometry(page.left, page.top, page.Width(), page.Height());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to reach the first row
    // below it.
    const int y = XPTabControl1->geometry().bottom() + 1 + kMargin;
    XPButton5->setGeometry(16, y, 110, 26);
    Button5->setGeometry(290, y, 76, 26);
    Button2->setGeometry(376, y, 76, 26);
    setFixedSize(kWidth + 2 * kMargin, y + 26 + 10);
}

// Discards all unsaved edits and takes fresh copies of the current mode's layouts. Places past a
// layout's count hold -1 in both arrays.
void TAdjTitle::LoadFromTable() {
    work_.assign(static_cast<size_t>(LayoutCount()), WorkLayout{});
    const ColumnLayoutTableData* table = LayoutTable();
    for (int n = 0; n < LayoutCount(); ++n) {
        WorkLayout& w = work_[static_cast<size_t>(n)];
        std::fill(std::begin(w.ids), std::end(w.ids), -1);
        std::fill(std::begin(w.widths), std::end(w.widths), -1);
        // The name comes from the settings, since the table holds none, and so it is read even
        // when the table is missing.
        SetName(w.name, ConfigureMgr::Instance()->GetString(CFG_TABLEDEF, ColumnLayoutSection(n, mode_ == 1),
                                                            "Name", plat::Utf8ToGbk("未命名")));
        if (!table) continue;
        // The count bounds the two copies below. A layout still holding the table's initial fill
        // has a count of -1, which becomes 0 and copies nothing.
        w.count = std::clamp(table->columnCount[n], 0, kMaxLayoutColumns);
        w.fixed = table->fixedColumns[n];
        std::copy(table->ids[n], table->ids[n] + w.count, w.ids);
        std::copy(table->widths[n], table->widths[n] + w.count, w.widths);
    }
}

// Tab 7 of the quote lists shows some columns under other titles while their ids stay the same: id
// 30 reads 订货差 there and has its usual QuoteColumnTitle on every other tab.
std::string TAdjTitle::TitleOn(int tab, int id) const {
    if (mode_ == 0 && tab == 7) {
        const char* spot = id == 2    ? "前均"
                           : id == 6  ? "现价"
                           : id == 24 ? "现量"
                           : id == 27 ? "均价"
                           : id == 30 ? "订货差"
                           : id == 59 ? "订货量"
                                      : nullptr;
        if (spot) return plat::Utf8ToGbk(spot);
    }
    return QuoteColumnTitle(id);
}

bool TAdjTitle::Offered(int id) const {
    return mode_ == 0 ? id >= 0 && id < kQuoteColumnCount : OptionColumn(id);
}

// The current row counts only while it is also selected. After a deselection Qt still has a
// current item, and without this test a typed width would go to a column that is not highlighted.
int TAdjTitle::SelectedColumn() const {
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item || !item->isSelected()) return -1;
    return ListBox1->currentRow();
}

// Rebuilds the right-hand list in ascending id order from the offered columns that the layout does
// not already hold.
void TAdjTitle::ShowCandidates() {
    const WorkLayout& w = work_[static_cast<size_t>(current_)];
    ListBox2->clear();
    for (int id = 0; id < kQuoteColumnCount; ++id) {
        if (!Offered(id) || std::find(w.ids, w.ids + w.count, id) != w.ids + w.count) continue;
        auto* item = new QListWidgetItem(U(TitleOn(current_, id)));
        // The row number says nothing about the column here, as chosen ids are skipped, so each
        // item carries its own id for Button3Click.
        item->setData(Qt::UserRole, id);
        ListBox2->addItem(item);
    }
    if (ListBox2->count()) ListBox2->setCurrentRow(0);
}

// Switches the editor to the layout of the current tab and refills every control from its working
// copy. Nothing has to be saved from the tab being left, because each edit goes into work_ at
// once.
void TAdjTitle::XPTabControl1Change() {
    current_ = std::clamp(XPTabControl1->TabIndex(), 0, LayoutCount() - 1);
    const WorkLayout& w = work_[static_cast<size_t>(current_)];
    // Without the blockers, setting Edit1 would run Edit1Change while current_ already names the
    // new layout and ListBox1 still shows the old one: with row 3 selected, the new layout's
    // widths[3] would be overwritten by its widths[0].
    QSignalBlocker b4(Edit4), b2(Edit2), b1(Edit1);
    Edit4->setText(U(w.name));
    UpDown2->SetPosition(w.fixed);
    Edit2->setText(QString::number(w.fixed));
    // The first column's width is shown because row 0 is selected below, and selecting a row from
    // code does not emit itemClicked, so ListBox1Click will not run. An empty layout shows 1.
    UpDown1->SetPosition(w.count > 0 ? w.widths[0] : 1);
    Edit1->setText(QString::number(w.count > 0 ? w.widths[0] : 1));
    ListBox1->clear();
    // Items of this list carry no id: row i stands for ids[i] and widths[i]. Every handler that
    // moves, adds or removes a row must change the arrays in the same step.
    for (int i = 0; i < w.count; ++i)
        ListBox1->addItem(U(TitleOn(current_, w.ids[i])));
    if (ListBox1->count()) ListBox1->setCurrentRow(0);
    ShowCandidates();
}

// Appends the selected candidates to the layout in the order they are listed. The index advances
// only past rows that stay, since taking a row brings the next one to the same index.
void TAdjTitle::Button3Click() {
    WorkLayout& w = work_[static_cast<size_t>(current_)];
    for (int i = 0; i < ListBox2->count();) {
        QListWidgetItem* item = ListBox2->item(i);
        if (!item->isSelected()) {
            ++i;
            continue;
        }
        // At the limit the loop stops with a beep; columns added so far remain, and the rest stay
        // among the candidates.
        if (w.count >= kMaxLayoutColumns) {
            QApplication::beep();
            break;
        }
        int id = item->data(Qt::UserRole).toInt();
        w.ids[w.count] = id;
        // AddedColumnWidth gives 14 for amount-like columns and 8 for the others.
        w.widths[w.count] = AddedColumnWidth(id);
        ++w.count;
        ListBox1->addItem(item->text());
        delete ListBox2->takeItem(i);
    }
    if (ListBox1->count()) {
        ListBox1->clearSelection();
        ListBox1->setCurrentRow(ListBox1->count() - 1);
    }
}

// Returns the selected columns to the end of the candidate list; they fall back into id order when
// ShowCandidates next rebuilds it.
void TAdjTitle::Button4Click() {
    WorkLayout& w = work_[static_cast<size_t>(current_)];
    for (int i = 0; i < ListBox1->count() && i < w.count;) {
        QListWidgetItem* item = ListBox1->item(i);
        if (!item->isSelected()) {
            ++i;
            continue;
        }
        auto* back = new QListWidgetItem(item->text());
        // The id has to be read before the shift below overwrites its place.
        back->setData(Qt::UserRole, w.ids[i]);
        ListBox2->addItem(back);
        // Closes the gap in both arrays: removing place 1 from ids 0,9,1 gives 0,1,1, then the
        // count drops to 2 and the freed last place is set to -1.
        std::copy(w.ids + i + 1, w.ids + w.count, w.ids + i);
        std::copy(w.widths + i + 1, w.widths + w.count, w.widths + i);
        --w.count;
        w.ids[w.count] = -1;
        w.widths[w.count] = -1;
        delete ListBox1->takeItem(i);
    }
}

// Moves each selected row up by one, from the top down, so a selected block keeps its order. With
// B and C selected in A,B,C,D, B passes A, then C passes A, giving B,C,A,D. A block already at the
// top stays, because a row below a selected one is not moved.
void TAdjTitle::Button7Click() {
    WorkLayout& w = work_[static_cast<size_t>(current_)];
    for (int i = 1; i < w.count && i < ListBox1->count(); ++i) {
        QListWidgetItem* item = ListBox1->item(i);
        if (!item->isSelected() || ListBox1->item(i - 1)->isSelected()) continue;
        std::swap(w.ids[i], w.ids[i - 1]);
        std::swap(w.widths[i], w.widths[i - 1]);
        QListWidgetItem* taken = ListBox1->takeItem(i);
        ListBox1->insertItem(i - 1, taken);
        // Taking an item out of the list drops its selection; restoring it lets repeated clicks
        // keep moving the same columns.
        taken->setSelected(true);
    }
}

// The mirror of Button7Click, walking from the bottom up: with B and C selected in A,B,C,D, C
// passes D first and then B does, giving A,D,B,C. The walk starts at the last row but one, as the
// last has nowhere to go.
void TAdjTitle::Button8Click() {
    WorkLayout& w = work_[static_cast<size_t>(current_)];
    for (int i = std::min(w.count, ListBox1->count()) - 2; i >= 0; --i) {
        QListWidgetItem* item = ListBox1->item(i);
        if (!item->isSelected() || ListBox1->item(i + 1)->isSelected()) continue;
        std::swap(w.ids[i], w.ids[i + 1]);
        std::swap(w.widths[i], w.widths[i + 1]);
        QListWidgetItem* taken = ListBox1->takeItem(i);
        ListBox1->insertItem(i + 1, taken);
        taken->setSelected(true);
    }
}

void TAdjTitle::ListBox1Click() {
    int i = SelectedColumn();
    if (i < 0 || i >= work_[static_cast<size_t>(current_)].count) return;
    int width = work_[static_cast<size_t>(current_)].widths[i];
    // Showing a stored width must not come back through Edit1Change as if the user had typed it.
    QSignalBlocker block(Edit1);
    UpDown1->SetPosition(width);
    Edit1->setText(QString::number(width));
}

// Stores the typed width for the selected column at once; with no column selected the text is left
// alone. Empty or non-numeric text counts as 9, and numbers are held to 1..20, so 35 becomes 20
// and 0 becomes 1.
void TAdjTitle::Edit1Change() {
    int i = SelectedColumn();
    WorkLayout& w = work_[static_cast<size_t>(current_)];
    if (i < 0 || i >= kMaxLayoutColumns) return;
    bool ok = false;
    int value = Edit1->text().toInt(&ok);
    value = std::clamp(ok ? value : 9, 1, 20);
    QSignalBlocker block(Edit1);
    // The text is replaced only when it differs, since setText also moves the cursor to the end.
    // The blocker above keeps this from calling the handler again.
    if (Edit1->text() != QString::number(value)) Edit1->setText(QString::number(value));
    UpDown1->SetPosition(value);
    w.widths[i] = value;
}

// Applies to the whole layout, so no column needs to be selected. Empty text counts as 0 and 9
// becomes 5.
void TAdjTitle::Edit2Change() {
    bool ok = false;
    int value = Edit2->text().toInt(&ok);
    value = std::clamp(ok ? value : 0, 0, 5);
    QSignalBlocker block(Edit2);
    if (Edit2->text() != QString::number(value)) Edit2->setText(QString::number(value));
    UpDown2->SetPosition(value);
    work_[static_cast<size_t>(current_)].fixed = value;
}

void TAdjTitle::Edit4Change() {
    // Clearing the field keeps the last name that was not empty, so typing can never leave a tab
    // without a caption.
    if (Edit4->text().isEmpty()) return;
    WorkLayout& w = work_[static_cast<size_t>(current_)];
    SetName(w.name, plat::Utf8ToGbk(Edit4->text().toStdString()));
    RefreshCaptions();
}

void TAdjTitle::RefreshCaptions() {
    QStringList tabs;
    for (const WorkLayout& w : work_)
        tabs << U(w.name);
    // The index is read before SetTabs replaces the captions and set again afterwards, so that the
    // same layout stays in front.
    int keep = XPTabControl1->TabIndex();
    XPTabControl1->SetTabs(tabs);
    XPTabControl1->SetTabIndex(keep);
    // A longer or shorter caption can change the number of tab rows, which moves everything below
    // them.
    LayOut();
}

// Resets every layout of the mode, not just the one shown, and only in the working copies: Cancel
// still drops it.
void TAdjTitle::ResetToDefaults() {
    auto* cfg = ConfigureMgr::Instance();
    const bool option = mode_ == 1;
    for (int n = 0; n < LayoutCount(); ++n) {
        WorkLayout& w = work_[static_cast<size_t>(n)];
        std::string section = ColumnLayoutSection(n, option);
        SetName(w.name, cfg->GetString(CFG_TABLEDEF, section, "Name", plat::Utf8ToGbk("未命名"), true));
        // The columns as the lists read them when the user has chosen none (one set of defaults).
        ColumnLayout l = FactoryColumnLayout(n, option);
        l.columnCount = std::max(l.columnCount, 0);
        // The repair puts the default column where an id names none: an unusable id at place 2 of
        // a quote-list layout becomes 1, the third of 0,9,1. It also sets the places past the
        // count to -1, so the whole arrays can be copied below.
        RepairColumnLayout(l, option);
        w.count = l.columnCount;
        w.fixed = l.fixedColumns;
        std::copy(std::begin(l.ids), std::end(l.ids), w.ids);
        std::copy(std::begin(l.widths), std::end(l.widths), w.widths);
    }
    XPTabControl1Change();
    // The tab change fills Edit4 with its signals blocked, so Edit4Change does not renew the
    // captions and it has to be done here.
    RefreshCaptions();
}

// Names go to the settings and columns only to the table in memory, which SaveColumnLayouts later
// writes out for the quote lists. The sort column is left as it was.
void TAdjTitle::StoreToTable() {
    ColumnLayoutTableData* table = LayoutTable();
    for (int n = 0; n < LayoutCount(); ++n) {
        const WorkLayout& w = work_[static_cast<size_t>(n)];
        ConfigureMgr::Instance()->SetString(CFG_TABLEDEF, ColumnLayoutSection(n, mode_ == 1), "Name",
                                            std::string(w.name, strnlen(w.name, sizeof(w.name))));
        if (!table) continue;
        table->columnCount[n] = w.count;
        table->fixedColumns[n] = w.fixed;
        // Places past the count keep their old values in the table, so readers must go by
        // columnCount.
        std::copy(w.ids, w.ids + w.count, table->ids[n]);
        std::copy(w.widths, w.widths + w.count, table->widths[n]);
    }
}
