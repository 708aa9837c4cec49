/*
 * Runs two dialogs: a picker that lists the members of the block chosen in a tree and keeps one of
 * them, and a chooser that lists the markets and keeps the index of one. In the picker, a new tree
 * node refills the list, and a new list row becomes the picked security together with its market
 * code and code text. Refills run with signals blocked and then call the next handler directly, so
 * the pick is resolved once per refill. The saved codes let a rebuilt tree find the same security
 * again.
 */
#include "quotelist/Selstock.h"

#include "marketdata/BlockGroup.h"
#include "marketdata/StockLookup.h"
#include "platform/Text.h"
#include "quotelist/BlockTree.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <cstring>

namespace {

// The button is a child of its panel: x and y count from the panel's corner, and hiding the panel
// hides the button too.
controls::TXPRadioButton* Radio(QWidget* panel, const char* name, const char* caption, int x, int y, int w) {
    auto* r = new controls::TXPRadioButton(QString::fromUtf8(caption), panel);
    r->setObjectName(QString::fromUtf8(name));
    r->setGeometry(x, y, w, 20);
    return r;
}

// The caption takes the first 52 pixels, which is why the first option of a panel starts at x 56.
QWidget* Panel(QWidget* parent, const char* name, const char* label, int y, int h) {
    auto* p = new QWidget(parent);
    p->setObjectName(QString::fromUtf8(name));
    p->setGeometry(8, y, 404, h);
    auto* l = new QLabel(QString::fromUtf8(label), p);
    l->setGeometry(0, 2, 52, 20);
    return p;
}

} // namespace

// Returns a reference so that the constructor and destructor can assign through it; the pointer
// does not own the dialog.
TSelStockDlg*& OpenStockPicker() {
    static TSelStockDlg* open = nullptr;
    return open;
}

TSelStockDlg::TSelStockDlg(QWidget* owner, int blockId, int kind) : QDialog(owner) {
    setObjectName(QStringLiteral("SelStockDlg"));
    setWindowTitle(QStringLiteral("选择商品"));
    XPTreeView1 = new controls::TXPTreeView(this);
    XPTreeView1->setObjectName(QStringLiteral("XPTreeView1"));
    XPTreeView1->setHeaderHidden(true);
    XPTreeView1->setGeometry(8, 8, 200, 300);
    ListBox1 = new controls::TXPListBox(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Four columns of 18-pixel items, each wide enough for a name of eight Chinese characters.
    ListBox1->setGeometry(212, 8, 484, 300);
    ListBox1->SetColumns(4);
    ListBox1->SetItemHeight(18);
    // Design positions of the option panels; the layout kind decides which stay.
    Panel3 = Panel(this, "Panel3", "坐标:", 314, 24);
    RadioButton1 = Radio(Panel3, "RadioButton1", "绝对坐标", 56, 2, 90);
    RadioButton2 = Radio(Panel3, "RadioButton2", "相对坐标", 150, 2, 90);
    RadioButton2->setChecked(true);
    Panel2 = Panel(this, "Panel2", "数据项:", 342, 24);
    RadioButton8 = Radio(Panel2, "RadioButton8", "开盘价", 56, 2, 70);
    RadioButton9 = Radio(Panel2, "RadioButton9", "最高价", 130, 2, 70);
    RadioButton10 = Radio(Panel2, "RadioButton10", "最低价", 204, 2, 70);
    RadioButton7 = Radio(Panel2, "RadioButton7", "收盘价", 278, 2, 70);
    RadioButton7->setChecked(true);
    Panel1 = Panel(this, "Panel1", "类型:", 370, 24);
    RadioButton3 = Radio(Panel1, "RadioButton3", "差价（D1 - D2）", 56, 2, 120);
    RadioButton4 = Radio(Panel1, "RadioButton4", "比价（D1 / D2）", 180, 2, 120);
    XPRadioButton1 = Radio(Panel1, "XPRadioButton1", "差价及比价", 304, 2, 96);
    RadioButton3->setChecked(true);
    Label1 = new QLabel(QStringLiteral("提示: 可以使用智能键盘"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Button1 = new controls::TXPButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new controls::TXPButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    // Everything below the lists hangs on labelTop: the buttons sit 4 pixels above it and the
    // dialog's height follows from the buttons. QRect::bottom() is the last row inside the
    // rectangle, hence each + 1. For kind 1, Panel3 covers 314 to 337, so labelTop is 337 + 1 + 14
    // = 352, the buttons start at 348 and the dialog is 383 high.
    int labelTop = 0;
    if (kind == 1) {
        Panel1->hide();
        Panel2->hide();
        labelTop = Panel3->geometry().bottom() + 1 + 14;
    } else if (kind == 2) {
        Panel3->hide();
        // Panel2 takes the place of the hidden Panel3 and must move first, since Panel1 is placed
        // from its new bottom: 337 + 1 + 5 = 343.
        Panel2->move(Panel3->pos());
        Panel1->move(Panel1->x(), Panel2->geometry().bottom() + 1 + 5);
        labelTop = Panel1->geometry().bottom() + 1 + 16;
    } else if (kind == 3) {
        Panel1->hide();
        Panel2->hide();
        Panel3->hide();
        labelTop = Panel3->y() + 14;
    } else {
        Panel1->hide();
        Panel2->hide();
        Panel3->hide();
        labelTop = XPTreeView1->geometry().bottom() + 1 + 14;
    }
    Label1->setGeometry(8, labelTop, 200, 20);
    Button1->setGeometry(536, labelTop - 4, 75, 25);
    Button2->setGeometry(620, labelTop - 4, 75, 25);
    setFixedSize(704, Button1->geometry().bottom() + 1 + 40 - 30);

    QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    QObject::connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(XPTreeView1, &QTreeWidget::currentItemChanged, this, [this] { XPTreeView1Change(); });
    // Follows the current row, not the mouse, so moving through the list with the arrow keys picks
    // as well.
    QObject::connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    QObject::connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Button1Click(); });
    // Needs both widgets in place, as it fills the tree and the list and makes the first pick.
    BuildTree(blockId);
    OpenStockPicker() = this;
}

TSelStockDlg::~TSelStockDlg() {
    // A picker opened later may have replaced this one in the pointer; its entry must survive this
    // destructor.
    if (OpenStockPicker() == this) OpenStockPicker() = nullptr;
}

void TSelStockDlg::BuildTree(int blockId) {
    picked = STKPTR();
    // Without the blocker each setCurrentItem below would refill the list; the single call at the
    // end does it once for the node that stays.
    const QSignalBlocker quiet(XPTreeView1);
    BuildBlockTree(XPTreeView1);
    if (blockId >= 0) {
        // Every node of that block is selected in turn: the last one in tree order stays.
        for (QTreeWidgetItemIterator it(XPTreeView1); *it; ++it)
            if (BlockIdOf(*it) == blockId) XPTreeView1->setCurrentItem(*it);
    }
    XPTreeView1Change();
}

// Row i of the list is member i of the block, and ListBox1Click relies on that to turn a row back
// into a security.
void TSelStockDlg::XPTreeView1Change() {
    const QSignalBlocker quiet(ListBox1);
    ListBox1->clear();
    if (const BLOCKINFO* b = BlockOf(XPTreeView1->currentItem()); b && b->members)
        for (int i = 0; i < b->Count(); ++i) {
            const BLOCKMEMBER& m = b->members[i];
            const STKINFO* s = STKPTR(m.market, m.cls, m.index).GetInfo();
            // A member without a record still gets an empty row, otherwise the rows after it would
            // point at the wrong members.
            ListBox1->addItem(s ? GbkField(s->name, sizeof(s->name)) : QString());
        }
    if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
    // The blocker also silences setCurrentRow, so the first row has to be picked by hand.
    ListBox1Click();
}

void TSelStockDlg::ListBox1Click() {
    const BLOCKINFO* b = BlockOf(XPTreeView1->currentItem());
    const int row = ListBox1->currentRow();
    // The current row is -1 when the list is empty; picked is then left as it was.
    if (!b || !b->members || row < 0 || row >= b->Count()) return;
    const BLOCKMEMBER& m = b->members[row];
    picked = STKPTR(m.market, m.cls, m.index);
    const STKINFO* info = picked.GetInfo();
    // The market entry is only looked up once GetInfo has found the security. The code is copied
    // up to its terminator or the full field width, so it does not depend on the table staying
    // loaded.
    pickedMarketCode = info ? MarketTable.markets[picked.market]->marketCode : 0;
    pickedCode = info ? std::string(info->code, strnlen(info->code, sizeof(info->code))) : std::string();
}

// The block id and both codes are copied before BuildTree, because BuildTree picks the first
// member of the block and so overwrites them.
void TSelStockDlg::ListAgain() {
    const int blockId = BlockIdOf(XPTreeView1->currentItem());
    const int16_t marketCode = pickedMarketCode;
    const std::string code = pickedCode;
    BuildTree(blockId);
    const int market = GetMarketIndex(marketCode);
    // 255 is the index of a market that was not found. In that case, or when no code was saved,
    // row becomes -1 and the pick made by BuildTree stands.
    const STKINFO* info = code.empty() || market == 255 ? nullptr : FindStkInfo(code.c_str(), market);
    const BLOCKINFO* b = BlockOf(XPTreeView1->currentItem());
    const int row = info && b ? MemberPosition(*b, STKPTR(info)) : -1;
    if (row >= 0) ListBox1->setCurrentRow(row); // picks it
}

void TSelStockDlg::SelectStock(const STKPTR& s) {
    // A node whose block holds the security stays; otherwise the first that holds it, in tree order, is
    // chosen. Either way the block's first member is the one picked (the list shows where the security is).
    if (const BLOCKINFO* b = BlockOf(XPTreeView1->currentItem()); b && MemberPosition(*b, s) >= 0) return;
    XPTreeView1->collapseAll();
    for (QTreeWidgetItemIterator it(XPTreeView1); *it; ++it)
        if (const BLOCKINFO* b = BlockOf(*it); b && MemberPosition(*b, s) >= 0) {
            // Signals are not blocked here, so this call also refills the list and picks its first
            // row.
            XPTreeView1->setCurrentItem(*it);
            return;
        }
}

void TSelStockDlg::Button1Click() {
    // Nothing picked is not a choice.
    if (!picked.GetInfo()) return;
    accept();
}

// ---- the market chooser

const char* MarketTypeText(int type) {
    // The position in the array is the type number, so 1 gives 国内期货. The bound 9 is written by
    // hand and must grow with the array.
    static const char* texts[] = {"国内股票",     "国内期货", "外汇",     "全球指数", "国外期货",
                                  "现货电子交易", "香港股票", "板块指数", "债券"};
    return type >= 0 && type < 9 ? texts[type] : "未知";
}

const char* MarketStatusText(int status) {
    // Indexed by status in the same way: 2 gives 转码, while 3 or -1 gives 未知.
    static const char* texts[] = {"休眠", "初始化", "转码"};
    return status >= 0 && status < 3 ? texts[status] : "未知";
}

TMarketSelectDlg::TMarketSelectDlg(QWidget* frame) : QDialog(frame) {
    setObjectName(QStringLiteral("MarketSelectDlg"));
    setWindowTitle(QStringLiteral("市场选择"));
    XPListView1 = new QTreeWidget(this);
    XPListView1->setObjectName(QStringLiteral("XPListView1"));
    XPListView1->setRootIsDecorated(false);
    XPListView1->setHeaderHidden(true);
    XPListView1->setColumnCount(4);
    XPListView1->setGeometry(8, 8, 290, 240);
    for (auto [c, w] : {std::pair{0, 39}, {1, 118}, {2, 64}, {3, 48}})
        XPListView1->setColumnWidth(c, w);
    for (int m = 0; m < GetMarketCount(); ++m) {
        TMarketData* md = MarketTable.markets[m].get();
        if (!md) continue;
        auto* item = new QTreeWidgetItem(XPListView1);
        item->setText(0, QString::number(m));
        item->setText(1, GbkField(md->info.name, sizeof(md->info.name)));
        item->setText(2, QString::fromUtf8(MarketTypeText(md->info.marketType)));
        item->setText(3, QString::fromUtf8(MarketStatusText(md->status)));
        // Empty market slots are skipped, so a row number is not a market index. With slots 0 and
        // 2 filled, row 1 carries 2 here.
        item->setData(0, Qt::UserRole, m);
    }
    auto* ok = new controls::TXPButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("XPButton1"));
    ok->setGeometry(140, 256, 75, 25);
    auto* cancel = new controls::TXPButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("XPButton2"));
    cancel->setGeometry(222, 256, 75, 25);
    setFixedSize(306, 290);
    QObject::connect(ok, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* item = XPListView1->currentItem();
        // A tree can have a current item that is not selected; only a highlighted row counts as a
        // choice.
        if (!item || !item->isSelected()) return;
        // 0 is also the initial value and a valid index, so the caller must tell a choice from a
        // cancel by the dialog's result.
        chosenMarket = static_cast<uint8_t>(item->data(0, Qt::UserRole).toInt());
        accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
