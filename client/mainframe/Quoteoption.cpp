/*
 * Builds a modal settings dialog with four pages, fills it from the stored configuration and
 * writes the choices back. ShowQuoteOptions drives it in a fixed order: page choice, full or
 * reduced form, loading, then exec, because loading depends on the form already chosen. The row
 * style and the two enlarged-font sizes are stored and shown in the open panes as they change,
 * while the other choices wait for Apply. Data items are edited in a working copy, items_, with
 * one zero-ended id list per kind of security; shownTab_ tells which list the rows on screen
 * belong to. Configuration strings are GBK and widget text is Unicode, so text is converted on the
 * way in and out.
 */
#include "Quoteoption.h"

#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpchecklistbox.h"
#include "controls/Xpcombobox.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "controls/Xptabcontrol.h"
#include "controls/Xpupdown.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/TypedNumber.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "marketdata/DetailItems.h"
#include "marketdata/MarketData.h"
#include "marketdata/StockLookup.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/Cview.h"
#include "views/FrameServices.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"
#include "views/ViewRecords.h"

#include <QGroupBox>
#include <QLabel>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}
ConfigureMgr* Cfg() {
    return ConfigureMgr::Instance();
}
constexpr uint32_t kErrorBox = plat::MB_ICONERROR | plat::MB_TOPMOST;

// The default period list: item to chart period.
constexpr int kCycles[12] = {8, 9, 10, 11, 1, 2, 4, 5, 6, 7, 13, 14};
// Runs parallel to kCycles: an entry's position is its index in the period box, and kCycles gives
// the stored value. Position 7 is "15分钟" and is stored as 5, so both arrays must change together.
constexpr const char* kCycleNames[12] = {"日线",  "周线",   "月线",   "季线",   "1分钟",   "3分钟",
                                         "5分钟", "15分钟", "30分钟", "60分钟", "120分钟", "240分钟"};
// The position is the set number used by items_, ShowItemsOfTab and DetailItemCaption: 6 is spot
// goods, and 0, 5 and 8 are the futures sets. Reordering the names would break those tests.
constexpr const char* kSetNames[9] = {"期货",     "股票", "外汇",     "指数",    "港股",
                                      "国外期货", "现货", "国债利率", "国债期货"};
// Name, market code, security code and index in the figure box, in the form SaveStatusBarStock
// writes. The last field, 2, selects "成交金额". These literals are UTF-8, so LoadPages converts them
// to GBK before they serve as defaults.
constexpr const char* kStatusDefaults[3] = {"沪,1000,000001,2", "深,1001,399001,2", "300,1000,000300,2"};

// Returns the widget it was given, so creation, placement and assignment fit in one expression.
// The widget belongs to the Qt parent passed to its constructor.
template <typename T> T* Place(T* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, width, height);
    return w;
}

// The 3 added to y centres the 16-high text beside a 20-high control given the same y: at y 106
// the label spans 109 to 125 and the edit 106 to 126.
QLabel* Label(QWidget* parent, const char* text, int x, int y, int width = 120) {
    return Place(new QLabel(U(text), parent), x, y + 3, width, 16);
}

controls::TXPCheckBox* Box(QWidget* parent, const char* text, int x, int y, int width = 200) {
    return Place(new controls::TXPCheckBox(U(text), parent), x, y, width, 20);
}

controls::TXPComboBox* Combo(QWidget* parent, int x, int y, int width,
                             std::initializer_list<const char*> items) {
    auto* c = Place(new controls::TXPComboBox(parent), x, y, width, 22);
    for (const char* i : items)
        c->addItem(U(i));
    return c;
}

// The items of a width box, 1 to count: the narrowest, the widest and the setting's default say so. The
// default's label follows the one default the readers of the setting use, so the box opens on it.
void FillWidthItems(controls::TXPComboBox* box, int count, int defaultIndex) {
    // The label counts from 1 but the setting holds the index from 0, so the item labelled 1 is
    // stored as 0. A default that falls on the first or last item keeps the narrowest or widest
    // label instead.
    for (int i = 1; i <= count; ++i) {
        QString text = QString::number(i).rightJustified(2, QLatin1Char(' '));
        if (i == 1)
            text += U("(最窄)");
        else if (i == count)
            text += U("(最宽)");
        else if (i - 1 == defaultIndex)
            text += U("(默认)");
        box->addItem(text);
    }
}

// The text of an edit as a decimal number (0 when it is none), within 0 to 100 (ten digits are 100).
int Clamped(const QString& text) {
    return LimitedNumber(text.toStdString(), 0, 100);
}

// Changes the given bit and leaves the rest of the word alone: 0x5 with bit 0x4 switched off
// becomes 0x1.
void SetBit(int& word, int bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
}

// The pieces of an indicator list: each cut to 15 characters and trimmed of blanks and control characters.
std::vector<std::string> IndicatorPieces(std::string text) {
    if (text.size() > 255) text.resize(255);
    std::vector<std::string> pieces;
    std::stringstream in(text);
    std::string piece;
    while (std::getline(in, piece, ','))
        pieces.push_back(piece);
    // getline yields no piece after a final comma, so one is added: "A,B," gives "A", "B" and an
    // empty piece.
    if (!text.empty() && text.back() == ',') pieces.emplace_back();
    for (std::string& p : pieces) {
        // The cut comes before the trimming, so leading blanks use up part of the 15: three blanks
        // and 14 letters leave 12 letters.
        if (p.size() > 15) p.resize(15);
        // The cast matters where char is signed: the high bytes of GBK characters would be
        // negative, compare below a blank and be trimmed away.
        auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
        while (!p.empty() && blank(p.back()))
            p.pop_back();
        size_t b = 0;
        while (b < p.size() && blank(p[b]))
            ++b;
        p.erase(0, b);
    }
    // Empty input still gives one empty piece, so a caller may read pieces[0] without a size test.
    if (pieces.empty()) pieces.emplace_back();
    return pieces;
}

} // namespace

// The ids that can be offered, 40 in four ranges. Their order here is the order in which
// ShowItemsOfTab lists the unticked ones. The list is built on the first call and lives until the
// program ends, so the returned reference stays valid.
const std::vector<int>& DetailItemCatalogue() {
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (int i = 1; i <= 21; ++i)
            v.push_back(i);
        for (int i = 27; i <= 31; ++i)
            v.push_back(i);
        for (int i = 37; i <= 40; ++i)
            v.push_back(i);
        for (int i = 43; i <= 52; ++i)
            v.push_back(i);
        return v;
    }();
    return ids;
}

// The same id can read differently by set: id 2 is "结算" in set 0 and "均价" elsewhere. An id without
// a caption gives an empty string, so an id added to the catalogue needs a caption here too.
std::string DetailItemCaption(int id, int set) {
    const bool spot = set == 6, futures = set == 0 || set == 5 || set == 8;
    switch (id) {
    case 1:
        return spot ? "现价" : "最新";
    case 2:
        return set == 0 ? "结算" : "均价";
    case 3:
        return "涨跌";
    case 4:
        return spot ? "前均" : "昨结";
    case 5:
        return "幅度";
    case 6:
        return "开盘";
    case 7:
        return spot ? "成交量" : "总手";
    case 8:
        return "最高";
    case 9:
        return spot ? "现量" : "现手";
    case 10:
        return "最低";
    case 11:
        // Three wordings for one id: sets 0, 5 and 8 take the first, set 6 the second and the
        // other sets the last. Set 1, for example, shows "金额".
        return futures ? "持仓" : spot ? "订货量" : "金额";
    case 12:
        return futures ? "仓差" : spot ? "订货差" : "量比";
    case 13:
        return "外盘";
    case 14:
        return "内盘";
    case 15:
        return "委比";
    case 16:
        return "委差";
    case 37:
        return "涨停";
    case 38:
        return "跌停";
    case 39:
        return "买均";
    case 40:
        return "卖均";
    case 43:
        return "昨收";
    case 44:
        return "市盈";
    case 45:
        return "市净";
    case 46:
        return "换手";
    case 47:
        return "均价";
    case 48:
        return "利率";
    case 49:
        return "利息";
    case 50:
        return "全价";
    case 51:
        return "±BP";
    case 52:
        return "金额";
    default:
        break;
    }
    static const char* const kLevels[5] = {"一", "二", "三", "四", "五"};
    // The five price levels on each side are built from the id's offset: 19 - 17 = 2 gives "买三",
    // and 27 - 27 = 0 gives "卖一".
    if (id >= 17 && id <= 21) return std::string("买") + kLevels[id - 17];
    if (id >= 27 && id <= 31) return std::string("卖") + kLevels[id - 27];
    return {};
}

// Calls f for the non-null panes of the page. Without a page it does nothing, so the dialog can
// also be opened with page_ null.
template <typename F> void TQuoteOptionDlg::ForEachPane(F&& f) {
    if (!page_) return;
    for (int i = 0; i < page_->panes.GetCount(); ++i)
        if (TMultiViewChild* p = page_->panes.GetAt(i)) f(p);
}

TQuoteOptionDlg::TQuoteOptionDlg(QWidget* owner, TMultiViewMain* page, plat::WndHandle frame)
    : QDialog(owner), page_(page), frame_(frame) {
    setWindowTitle(U("参数设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QFont(U("宋体"), 9));
    setFixedSize(564, 421);

    XPListBox1 = Place(new controls::TXPListBox(this), 8, 8, 101, 340);
    for (const char* p : {"界面", "报价窗口", "走势图和K线图", "状态栏和工具栏"})
        XPListBox1->addItem(U(p));
    // Clicking a row and calling SelectPage lead to the same place. The row is -1 when the list
    // has no current item, and the page shown then stays.
    QObject::connect(XPListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) SelectPage(row);
    });
    // The four panels lie on the same rectangle, so exactly one may be visible at a time;
    // SelectPage(0) at the end of the constructor sees to that for the first time.
    Panel3 = Place(new QWidget(this), 117, 8, 439, 365);
    Panel2 = Place(new QWidget(this), 117, 8, 439, 365);
    Panel1 = Place(new QWidget(this), 117, 8, 439, 365);
    Panel4 = Place(new QWidget(this), 117, 8, 439, 365);

    BuildInterfacePage();
    BuildQuoteListPage();
    BuildChartPage();
    BuildStatusBarPage();
    BuildButtons();
    SelectPage(0);
}

// Page 0: 界面.
void TQuoteOptionDlg::BuildInterfacePage() {
    Label(Panel3, "界面布局:", 10, 12);
    XPComboBox4 = Combo(Panel3, 90, 10, 160, {"工具栏靠左", "工具栏靠上"});
    // Connected after the two items are in: adding the first item changes the current index, and
    // the handler uses XPComboBox5, which is created only below.
    QObject::connect(XPComboBox4, &QComboBox::currentIndexChanged, this, [this] { RebuildSkinList(); });
    Label(Panel3, "视觉效果:", 10, 44);
    XPComboBox5 = Combo(Panel3, 90, 42, 160, {});
}

// Page 1: 报价窗口.
void TQuoteOptionDlg::BuildQuoteListPage() {
    Label(Panel2, "滚动鼠标滚轮时:", 10, 12);
    XPComboBox2 = Combo(Panel2, 120, 10, 160, {"滚动一行", "滚动一页", "滚动至下一品种"});
    Label(Panel2, "选中行买一卖一字体放大", 10, 44, 150);
    XPEditF3 = Place(new controls::TXPEdit(Panel2), 160, 42, 40, 20);
    XPUpDownF2 = new controls::TXPUpDown(Panel2);
    XPUpDownF2->SetAssociate(XPEditF3);
    Label(Panel2, "号", 220, 44, 20);
    QObject::connect(XPEditF3, &QLineEdit::textChanged, this, [this] { XPEditF3Change(); });
    XPCheckBoxF13 = Box(Panel2, "选中行带底色", 10, 76);
    XPCheckBoxF14 = Box(Panel2, "选中行带边框", 10, 100);
    XPCheckBoxHighLightLimit = Box(Panel2, "涨跌停时高亮显示", 10, 124);
    // The three boxes share one handler, which rebuilds the row style from all three states rather
    // than from the box that was clicked.
    for (controls::TXPCheckBox* b : {XPCheckBoxF13, XPCheckBoxF14, XPCheckBoxHighLightLimit})
        QObject::connect(b, &QCheckBox::toggled, this, [this] { XPCheckBoxF13Click(); });
}

// Page 2: 走势图和K线图.
void TQuoteOptionDlg::BuildChartPage() {
    XPCheckBox3 = Box(Panel1, "将信息窗口置于左侧", 4, 2, 150);
    XPCheckBox7 = Box(Panel1, "成交明细由下至上显示", 4, 22, 150);
    XPCheckBox10 = Box(Panel1, "按下回车键时在报价、", 4, 42, 150);
    Label(Panel1, "走势、K线间循环", 24, 58, 150);
    XPCheckBox14 = Box(Panel1, "显示持仓线和委托线", 4, 78, 150);
    Label(Panel1, "买一卖一字体放大", 4, 104, 110);
    XPEditF4 = Place(new controls::TXPEdit(Panel1), 114, 102, 40, 20);
    XPUpDownF1 = new controls::TXPUpDown(Panel1);
    XPUpDownF1->SetAssociate(XPEditF4);
    Label(Panel1, "号", 174, 104, 20);
    QObject::connect(XPEditF4, &QLineEdit::textChanged, this, [this] { XPEditF4Change(); });
    // The nine kinds of security do not fit in one row of tabs: they take two.
    XPTabControl1 = Place(new controls::TXPTabControl(Panel1), 214, 2, 222, 50);
    XPCheckListBox1 = Place(new controls::TXPCheckListBox(Panel1), 214, 52, 222, 56);
    XPButton3 = Place(new controls::TXPButton(U("上移"), Panel1), 214, 110, 60, 20);
    XPButton4 = Place(new controls::TXPButton(U("下移"), Panel1), 278, 110, 60, 20);
    QObject::connect(XPButton3, &QPushButton::clicked, this, [this] { MoveItems(true); });
    QObject::connect(XPButton4, &QPushButton::clicked, this, [this] { MoveItems(false); });
    // Leaving a tab saves its rows into items_ under shownTab_; entering one fills the rows from
    // items_ and moves shownTab_ on. Without the first step, ticks and order would be lost on each
    // switch.
    XPTabControl1->OnChanging = [this](controls::TXPTabBase*, bool&) { KeepItemsOfTab(shownTab_); };
    XPTabControl1->OnChange = [this](controls::TXPTabBase*) { ShowItemsOfTab(XPTabControl1->TabIndex()); };

    KLineGroup = Place(new QGroupBox(U("K 线图"), Panel1), 4, 134, 250, 228);
    XPCheckBox1 = Box(KLineGroup, "分钟线只显示当日数据", 8, 16, 150);
    XPCheckBox6 = Box(KLineGroup, "不显示坐标", 160, 16, 86);
    XPCheckBox4 = Box(KLineGroup, "坐标置于右侧", 8, 36, 110);
    XPCheckBox8 = Box(KLineGroup, "空心 K 线", 120, 36, 80);
    XPCheckBox9 = Box(KLineGroup, "曲线平滑", 8, 56, 110);
    // The labels are kept as members because LoadPages hides them together with their edits and
    // the period box in the reduced form.
    MainGraphLabel = Label(KLineGroup, "默认主图指标:", 8, 80, 90);
    XPEdit1 = Place(new controls::TXPEdit(KLineGroup), 98, 80, 144, 20);
    SubGraphLabel = Label(KLineGroup, "默认副图指标:", 8, 106, 90);
    XPEdit2 = Place(new controls::TXPEdit(KLineGroup), 98, 106, 144, 20);
    DefCycleLabel = Label(KLineGroup, "默认周期:", 8, 132, 90);
    XPComboBox1 = Combo(KLineGroup, 98, 132, 144, {});
    for (const char* c : kCycleNames)
        XPComboBox1->addItem(U(c));
    Label(KLineGroup, "K 线宽窄:", 8, 160, 90);
    XPComboBox3 = Combo(KLineGroup, 98, 160, 144, {});
    // 29 items give the indexes 0 to 28; LoadPages tests the stored value against the same 29, so
    // the two must agree. The same holds for the 7 items of the tick chart's box below.
    FillWidthItems(XPComboBox3, 29, kZoomLevel.def);

    TrendGroup = Place(new QGroupBox(U("走势图"), Panel1), 260, 134, 176, 228);
    XPCheckBox5 = Box(TrendGroup, "分时图以昨收为中线", 8, 16, 164);
    XPCheckBox11 = Box(TrendGroup, "闪电图中显示均线", 8, 40, 164);
    XPCheckBox12 = Box(TrendGroup, "成交量线分红绿显示", 8, 64, 164);
    XPCheckBox13 = Box(TrendGroup, "持仓量线抬高显示", 8, 88, 164);
    Label(TrendGroup, "Tick图宽窄:", 8, 114, 70);
    XPComboBox6 = Combo(TrendGroup, 80, 114, 88, {});
    FillWidthItems(XPComboBox6, 7, kTickZoomLevel.def);
}

// Page 3: 状态栏和工具栏.
void TQuoteOptionDlg::BuildStatusBarPage() {
    auto* shown = Place(new QGroupBox(U("显示品种"), Panel4), 4, 4, 430, 130);
    Label(shown, "名称", 84, 16, 50);
    Label(shown, "品种", 150, 16, 50);
    Label(shown, "量/额", 340, 16, 50);
    for (int r = 0; r < 3; ++r) {
        const int y = 40 + r * 28;
        Label(shown, ("显示品种" + std::to_string(r + 1) + "：").c_str(), 6, y, 80);
        StatusRow& row = StatusRows[r];
        row.name = Place(new controls::TXPEdit(shown), 84, y, 56, 20);
        // Read-only because the text is just a display of the chosen security; the choice itself
        // is held in the row's chosen pointer and is made with the button beside it.
        row.stock = Place(new controls::TXPEdit(shown), 146, y, 130, 20);
        row.stock->setReadOnly(true);
        row.select = Place(new controls::TXPButton(U("选择"), shown), 280, y, 50, 20);
        row.figure = Combo(shown, 336, y, 88, {"成交量", "持仓量", "成交金额"});
        // Stays disabled until a security has been found or chosen for the row.
        row.figure->setEnabled(false);
        QObject::connect(row.select, &QPushButton::clicked, this,
                         [this, r] { StatusBarStockSelectClick(r); });
        // At most four bytes (two Chinese characters); the caret stays where it was.
        QObject::connect(row.name, &QLineEdit::textChanged, this, [this, r](const QString& text) {
            controls::TXPEdit* e = StatusRows[r].name;
            const std::string gbk = plat::Utf8ToGbk(text.toStdString());
            if (gbk.size() <= 4) return;
            const int caret = e->cursorPosition();
            // Without the blocker setText would enter this handler again. For three Chinese
            // characters with the caret at 3, six bytes become four, two characters remain and the
            // caret goes to 2.
            const QSignalBlocker block(e);
            e->setText(QString::fromStdString(plat::GbkToUtf8(gbk.substr(0, 4))));
            e->setCursorPosition(std::min(caret, static_cast<int>(e->text().size())));
        });
    }
}

void TQuoteOptionDlg::BuildButtons() {
    XPButton5 = Place(new controls::TXPButton(U("恢复为初始值"), this), 8, 385, 100, 24);
    XPButton6 = Place(new controls::TXPButton(U("颜色和字体"), this), 117, 385, 90, 24);
    XPButton1 = Place(new controls::TXPButton(U("确定"), this), 403, 385, 70, 24);
    XPButton2 = Place(new controls::TXPButton(U("取消"), this), 482, 385, 70, 24);
    XPButton1->setDefault(true);
    // Fills the pages with the factory values. The row style and font sizes are stored at once by
    // their handlers; the other values are stored when the dialog is confirmed.
    QObject::connect(XPButton5, &QPushButton::clicked, this, [this] { LoadPages(true); });
    QObject::connect(XPButton6, &QPushButton::clicked, this, [this] {
        const int theme = Cfg()->GetInt(kLastTheme);
        // Hands the separate program the window and message number that Apply itself posts to,
        // along with the current theme number.
        const std::vector<std::string> args = {"HWND:" + std::to_string(static_cast<int>(frame_)),
                                               "MSG:" + std::to_string(WM_SETTINGS_CHANGED),
                                               "THEME:" + std::to_string(theme)};
        if (!plat::StartProcess(".\\skinpanel.exe", args))
            plat::MessageBox(0, "启动配置程序失败。  ", plat::kTitleError, kErrorBox);
    });
    // A refused indicator list makes Apply return false, and the dialog then stays open with what
    // was typed.
    QObject::connect(XPButton1, &QPushButton::clicked, this, [this] {
        if (Apply()) accept();
    });
    QObject::connect(XPButton2, &QPushButton::clicked, this, [this] { reject(); });
}

// Keeps the list's current row and the visible panel in step; a page number outside 0 to 3 is
// ignored.
void TQuoteOptionDlg::SelectPage(int page) {
    if (page < 0 || page > 3) return;
    if (XPListBox1->currentRow() != page) {
        // Setting the row would otherwise call SelectPage again through the list's signal.
        const QSignalBlocker block(XPListBox1);
        XPListBox1->setCurrentRow(page);
    }
    // The order here defines the page numbers, and it differs from the order of the panel names:
    // page 0 is Panel3 and page 2 is Panel1.
    QWidget* panels[4] = {Panel3, Panel2, Panel1, Panel4};
    for (int i = 0; i < 4; ++i)
        panels[i]->setVisible(i == page);
}

// Turns the dialog into its full or reduced form. It reads the current row, so SelectPage must
// come first, and it sets reduced_ and the hidden states that LoadPages, CheckIndicatorLists and
// Apply go by.
void TQuoteOptionDlg::SetPageListVisible(bool show, int viewType) {
    XPListBox1->setVisible(show);
    reduced_ = !show;
    if (!show) {
        // The panels take the place of the list, and the buttons keep their distance from the
        // panel's left edge. With the panel at x 8 they land at 294 and 373, and the dialog
        // becomes 8 + 439 + 10 = 457 wide.
        for (QWidget* p : {Panel1, Panel2, Panel3, Panel4})
            p->move(XPListBox1->x(), p->y());
        XPButton1->move(Panel1->x() + 286, XPButton1->y());
        XPButton2->move(Panel1->x() + 365, XPButton2->y());
        setFixedWidth(Panel1->x() + Panel1->width() + 10);
        // Hiding a group also takes its settings out of Apply, which tests isHidden before storing
        // them.
        if (viewType == VIEW_TYPE_TREND) KLineGroup->hide();
        if (viewType == VIEW_TYPE_TECH) TrendGroup->hide();
    }
    // The quote-window page changes everything at once: its one button closes.
    if (XPListBox1->currentRow() == 1) {
        // Comes after the reduced form has moved the buttons, so the place taken over is 373 there
        // and 482 in the full form.
        XPButton1->move(XPButton2->x(), XPButton1->y());
        XPButton2->hide();
    } else {
        XPButton2->show();
    }
}

// Refills the skin box for the chosen layout. The earlier skin number is selected again if the new
// layout has it, otherwise the first skin, or nothing when no skin is found.
void TQuoteOptionDlg::RebuildSkinList() {
    const QVariant previous = XPComboBox5->currentData();
    XPComboBox5->clear();
    const int layout = XPComboBox4->currentIndex();
    // Each item carries its skin's number, the folder the frame loads it from.
    for (int n = 0; n < 32; ++n) {
        const std::string file =
            plat::ResolvePath(".\\skin\\" + std::to_string(layout) + "\\" + std::to_string(n) + "\\skin.ini");
        std::string name = plat::IniReadString("GENERAL", "NAME", "", file);
        // Numbers without a named skin are skipped, so an item's index is not its skin number:
        // with skins 0 and 2 present, item 1 carries 2. Readers must use the item's data.
        if (name.empty()) continue;
        if (name.size() > 31) name.resize(static_cast<size_t>(plat::GbkTruncateLength(name, 31)));
        XPComboBox5->addItem(QString::fromStdString(plat::GbkToUtf8(name)), n);
    }
    const int again = XPComboBox5->findData(previous);
    XPComboBox5->setCurrentIndex(again >= 0 ? again : XPComboBox5->count() ? 0 : -1);
}

// Puts the typed text into its plain form first: an empty edit becomes "0" and "250" becomes
// "100". Then it stores the size, rebuilds the view fonts and repaints the trend and technical
// panes.
void TQuoteOptionDlg::XPEditF4Change() {
    const int v = Clamped(XPEditF4->text());
    if (XPEditF4->text() != QString::number(v)) {
        // Writing the corrected text would otherwise raise textChanged and run this method a
        // second time.
        const QSignalBlocker block(XPEditF4);
        XPEditF4->setText(QString::number(v));
    }
    XPUpDownF1->SetPosition(v);
    Cfg()->SetInt(CFG_DEFUI, "UI", "BSZoom1", v);
    CreateViewFonts();
    ForEachPane([](TMultiViewChild* p) {
        if (p->attr.viewType == VIEW_TYPE_TREND || p->attr.viewType == VIEW_TYPE_TECH) p->update();
    });
}

void TQuoteOptionDlg::XPEditF3Change() {
    const int v = Clamped(XPEditF3->text());
    if (XPEditF3->text() != QString::number(v)) {
        const QSignalBlocker block(XPEditF3);
        XPEditF3->setText(QString::number(v));
    }
    XPUpDownF2->SetPosition(v);
    Cfg()->SetInt(CFG_DEFUI, "UI", "BSZoom2", v);
    // The shared value is set before the panes are told to apply their settings, so a pane that
    // reads it gets the new size.
    BSZoom2Value = v;
    ForEachPane([](TMultiViewChild* p) {
        if (p->attr.viewType == VIEW_TYPE_REPORT || p->attr.viewType == VIEW_TYPE_TSTL)
            p->ApplyDisplaySettings();
    });
}

void TQuoteOptionDlg::XPCheckBoxF13Click() {
    // Starts from the present word, so bits above 0x4, which have no box here, are kept.
    int word = SelectedRowParam;
    SetBit(word, 0x1, XPCheckBoxF13->isChecked());
    SetBit(word, 0x2, XPCheckBoxF14->isChecked());
    SetBit(word, 0x4, XPCheckBoxHighLightLimit->isChecked());
    SelectedRowParam = word;
    Cfg()->SetInt(CFG_DEFUI, "UI", "SelectedRowParam", word);
    ForEachPane([](TMultiViewChild* p) {
        if (p->attr.viewType == VIEW_TYPE_REPORT || p->attr.viewType == VIEW_TYPE_TSTL)
            p->ApplyDisplaySettings();
    });
}

// ---- data items

void TQuoteOptionDlg::ShowItemsOfTab(int set) {
    // Remembered for KeepItemsOfTab, which is later called with this number. An invalid set leaves
    // an empty list, and KeepItemsOfTab ignores it as well.
    shownTab_ = set;
    XPCheckListBox1->clear();
    if (set < 0 || set > 8) return;
    auto add = [this, set](int id, bool ticked) {
        auto* it =
            new QListWidgetItem(QString::fromUtf8(DetailItemCaption(id, set).c_str()), XPCheckListBox1);
        it->setData(Qt::UserRole, id);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    };
    const std::vector<int>& catalogue = DetailItemCatalogue();
    // The flags are indexed by the id itself; KeepItemsOfTab stores ids as bytes, so 256 flags are
    // enough.
    std::vector<bool> listed(256, false);
    // The stored ids come first, ticked and in their stored order, then the rest of the catalogue,
    // unticked. A list of 7, 1, 0 shows 7 and 1 ticked, followed by 2, 3, 4, 5, 6, 8 and so on.
    // The list ends at the first 0 or after 128 entries.
    for (int i = 0; i < 128 && items_[set][i]; ++i) {
        const int id = items_[set][i];
        listed[id] = true;
        if (std::find(catalogue.begin(), catalogue.end(), id) != catalogue.end()) add(id, true);
    }
    for (int id : catalogue)
        if (!listed[id]) add(id, false);
}

// Rebuilds the set's list from the ticked rows, from top to bottom, so the row order made by
// MoveItems becomes the stored order.
void TQuoteOptionDlg::KeepItemsOfTab(int set) {
    if (set < 0 || set > 8) return;
    // Clearing first leaves a 0 behind the last id, which is where ShowItemsOfTab stops reading.
    std::memset(items_[set], 0, sizeof items_[set]);
    int n = 0;
    for (int i = 0; i < XPCheckListBox1->count() && n < 128; ++i)
        if (XPCheckListBox1->Checked(i))
            items_[set][n++] = static_cast<uint8_t>(XPCheckListBox1->item(i)->data(Qt::UserRole).toInt());
}

void TQuoteOptionDlg::MoveItems(bool up) {
    QListWidget* l = XPCheckListBox1;
    // takeItem hands the item over with its id and tick, and insertItem gives it back to the list,
    // so nothing has to be copied or deleted.
    auto swapRows = [l](int a, int b) { // a < b
        QListWidgetItem* lower = l->takeItem(b);
        l->insertItem(a, lower);
    };
    const int n = l->count();
    if (up) {
        // Works from the top down when moving up, and from the bottom up when moving down, so a
        // selected block moves by one place as a whole. A block already at the edge stays, since
        // its neighbour there is selected or absent.
        for (int i = 1; i < n; ++i)
            if (l->item(i)->isSelected() && !l->item(i - 1)->isSelected()) swapRows(i - 1, i);
    } else {
        // With rows A B C D and B and C selected, C passes D first (A B D C), then B passes D (A D
        // B C). Going the other way, B would find C selected below it and stay behind.
        for (int i = n - 2; i >= 0; --i)
            if (l->item(i)->isSelected() && !l->item(i + 1)->isSelected()) swapRows(i, i + 1);
    }
}

// ---- status-bar instruments

bool TQuoteOptionDlg::ShowStatusBarStock(int row, const STKINFO* info) {
    STKPTR s(info);
    // A security without a loaded market is refused before the row is touched, so the row keeps
    // its earlier text and choice.
    if (!info || s.market >= GetMarketCount() || !MarketTable.markets[s.market]) return false;
    const std::string text = std::string(MarketTable.markets[s.market]->info.name) + "/" + info->name;
    StatusRows[row].stock->setText(QString::fromStdString(plat::GbkToUtf8(text)));
    StatusRows[row].stock->setCursorPosition(0);
    StatusRows[row].chosen = info;
    return true;
}

// Fills a row from its stored text. For "深,1001,399001,2" the name is "深", the market code 1001,
// the security code 399001 and the figure index 2. A text without exactly four fields leaves the
// row as it was.
void TQuoteOptionDlg::LoadStatusBarStock(int row, const char* def, bool defaultsOnly) {
    const std::string text =
        Cfg()->GetString(CFG_SETTING, "StatusBar", "Stock" + std::to_string(row + 1), def, defaultsOnly);
    std::vector<std::string> fields;
    std::stringstream in(text);
    for (std::string f; std::getline(in, f, ',');)
        fields.push_back(f);
    if (fields.size() != 4) return;
    StatusRows[row].name->setText(QString::fromStdString(plat::GbkToUtf8(fields[0])));
    StatusRows[row].figure->setEnabled(false);
    TMarketData* market = FindMarketData(std::atoi(fields[1].c_str()));
    // The stored number is a market code, while FindStkInfo is given a market index, hence the
    // conversion. If the market or security is not found, the name is still filled in but the
    // figure box stays disabled.
    const STKINFO* info =
        market ? FindStkInfo(fields[2].c_str(), GetMarketIndex(std::atoi(fields[1].c_str()))) : nullptr;
    if (info && ShowStatusBarStock(row, info)) {
        StatusRows[row].figure->setEnabled(true);
        StatusRows[row].figure->setCurrentIndex(std::atoi(fields[3].c_str()));
    }
}

// Writes the row in the four-field form that LoadStatusBarStock reads, with the market's code
// rather than its index. A row without a usable security writes nothing, so its stored setting
// stays.
void TQuoteOptionDlg::SaveStatusBarStock(int row) {
    const StatusRow& r = StatusRows[row];
    STKPTR s(r.chosen);
    if (!r.chosen || s.market >= GetMarketCount() || !MarketTable.markets[s.market]) return;
    const std::string text = plat::Utf8ToGbk(r.name->text().toStdString()) + "," +
                             std::to_string(MarketTable.markets[s.market]->info.marketCode) + "," +
                             r.chosen->code + "," + std::to_string(r.figure->currentIndex());
    Cfg()->SetString(CFG_SETTING, "StatusBar", "Stock" + std::to_string(row + 1), text);
}

// The chooser is supplied by the frame through a seam and may be unset; then a notice is shown. A
// cancelled or empty choice leaves the row unchanged.
void TQuoteOptionDlg::StatusBarStockSelectClick(int row) {
    auto& choose = GetFrameSeams().chooseSecurity;
    if (!choose) {
        plat::MessageBox(0, "选择商品在本版本中尚未提供。  ", plat::kTitleInfo,
                         plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return;
    }
    STKPTR chosen;
    const bool ok = choose(&chosen);
    if (ok && chosen.GetInfo() && ShowStatusBarStock(row, chosen.GetInfo()))
        StatusRows[row].figure->setEnabled(true);
}

// ---- loading and storing

void TQuoteOptionDlg::LoadPages(bool defaultsOnly) {
    // Page 0.
    XPComboBox4->setCurrentIndex(Cfg()->GetInt(kSkinLayout, defaultsOnly));
    // The box above signals only when its index really changes. This call fills the skins when the
    // stored layout was already the current one, and it must precede the search for the stored
    // skin.
    RebuildSkinList();
    XPComboBox5->setCurrentIndex(
        XPComboBox5->findData(Cfg()->GetInt(kSkinNumber, defaultsOnly)));
    // Page 1.
    int property = Cfg()->GetInt(kViewProperty, defaultsOnly);
    // One box stands for two bits, and 0x100 wins: 0x80 alone gives item 1, while 0x180 gives item
    // 2.
    XPComboBox2->setCurrentIndex((property & 0x100) ? 2 : (property & 0x80) ? 1 : 0);
    // Read once before the boxes change: a box that toggles runs XPCheckBoxF13Click, which stores
    // a word made partly from boxes not loaded yet.
    const int rowParam = Cfg()->GetInt(kSelectedRowParam, defaultsOnly);
    XPCheckBoxF13->setChecked(rowParam & 0x1);
    XPCheckBoxF14->setChecked(rowParam & 0x2);
    XPCheckBoxHighLightLimit->setChecked(rowParam & 0x4);
    XPCheckBoxF13Click(); // stored and applied again, as a loaded value is
    XPEditF3->setText(QString::number(Cfg()->GetInt(kBSZoom2, defaultsOnly)));
    // Called directly because textChanged does not fire when the edit already holds the same text.
    XPEditF3Change();
    // Page 2: the data items.
    QStringList tabs;
    for (const char* t : kSetNames)
        tabs << U(t);
    XPTabControl1->SetTabs(tabs);
    for (int s = 0; s < 9; ++s)
        LoadDetailItems(s, items_[s], defaultsOnly);
    // The set of the security the dialog was opened for, or 0 without a valid one; the reduced
    // form shows just this set.
    const int own = Security.IsValid() ? GetDetailItemSet(Security) : 0;
    {
        // With the handler removed, the tab change cannot save the rows still on screen over the
        // lists just loaded into items_.
        const auto changing = std::move(XPTabControl1->OnChanging);
        XPTabControl1->OnChanging = nullptr;
        XPTabControl1->SetTabIndex(reduced_ ? own : 0);
        XPTabControl1->OnChanging = changing;
    }
    ShowItemsOfTab(reduced_ ? own : 0);
    if (reduced_) {
        // From here the single tab has index 0, whatever its set. For set 5 the tab reads "国外期货"
        // and shownTab_ must be 5, since saving goes by shownTab_ and not by the tab index.
        XPTabControl1->SetTabs(QStringList{U(kSetNames[own])});
        shownTab_ = own;
        bool fixed = false;
        if (Security.IsValid() && Security.market < GetMarketCount() &&
            MarketTable.markets[Security.market]) {
            const TMarketData* m = MarketTable.markets[Security.market].get();
            // For an index in a market of type 0 or 6 the item list is shown but can be neither
            // ticked nor reordered.
            fixed = m->IsIndexClass(Security.cls) && (m->info.marketType == 0 || m->info.marketType == 6);
        }
        for (QWidget* w : {static_cast<QWidget*>(XPCheckListBox1), static_cast<QWidget*>(XPButton3),
                           static_cast<QWidget*>(XPButton4)})
            w->setEnabled(!fixed);
    }
    // Page 2: the charts.
    XPCheckBox8->setChecked(Cfg()->GetInt(kKLineMode, defaultsOnly));
    XPCheckBox9->setChecked(Cfg()->GetInt(kAntiAlias, defaultsOnly));
    const int zoom = Cfg()->GetInt(kZoomLevel, defaultsOnly);
    // A stored width outside the box selects nothing, and Apply then stores the default.
    XPComboBox3->setCurrentIndex(zoom >= 0 && zoom < 29 ? zoom : -1);
    const int tickZoom = Cfg()->GetInt(kTickZoomLevel, defaultsOnly);
    XPComboBox6->setCurrentIndex(tickZoom >= 0 && tickZoom < 7 ? tickZoom : -1);
    XPCheckBox3->setChecked(property & 0x4);
    XPCheckBox7->setChecked(property & 0x1);
    // Some bits mean "off": 0x200, 0x4000, 0x8, 0x400 and 0x2000 are set when their box is
    // cleared. A word of 0 therefore ticks these five boxes, and Apply has to invert the same
    // five.
    XPCheckBox10->setChecked(!(property & 0x200));
    XPCheckBox14->setChecked(!(property & 0x4000));
    XPCheckBox6->setChecked(property & 0x20);
    XPCheckBox4->setChecked(property & 0x40);
    XPCheckBox5->setChecked(!(property & 0x8));
    XPCheckBox11->setChecked(!(property & 0x400));
    XPCheckBox12->setChecked(property & 0x1000);
    XPCheckBox13->setChecked(!(property & 0x2000));
    XPCheckBox1->setChecked(Cfg()->GetInt(kTodayMinOnly, defaultsOnly));
    // The dialog is not on screen yet, so isVisible would be false for every control; isHidden
    // tells whether the list was hidden explicitly.
    const bool full = !XPListBox1->isHidden();
    for (QWidget* w : {static_cast<QWidget*>(MainGraphLabel), static_cast<QWidget*>(SubGraphLabel),
                       static_cast<QWidget*>(DefCycleLabel), static_cast<QWidget*>(XPEdit1),
                       static_cast<QWidget*>(XPEdit2), static_cast<QWidget*>(XPComboBox1)})
        w->setVisible(full);
    // The reduced form keeps the user's own defaults when the factory values are restored.
    const bool factory = defaultsOnly && full;
    const int cycle = Cfg()->GetInt(kDefCycle, factory);
    // Turns the stored period into its position in the box: 5 is found at position 7, "15分钟". An
    // unknown period falls back to the first item, the daily chart.
    const int* at = std::find(std::begin(kCycles), std::end(kCycles), cycle);
    XPComboBox1->setCurrentIndex(at == std::end(kCycles) ? 0 : static_cast<int>(at - kCycles));
    XPEdit1->setText(QString::fromStdString(
        plat::GbkToUtf8(Cfg()->GetString(kMainGraph, factory))));
    XPEdit2->setText(QString::fromStdString(
        plat::GbkToUtf8(Cfg()->GetString(kSubGraph, factory))));
    XPEditF4->setText(QString::number(Cfg()->GetInt(kBSZoom1, factory)));
    XPEditF4Change();
    // Page 3.
    for (int r = 0; r < 3; ++r)
        LoadStatusBarStock(r, plat::Utf8ToGbk(kStatusDefaults[r]).c_str(), defaultsOnly);
}

// Checks the two indicator edits where they are offered and stores the typed text of a list that
// passes. The first failing name is reported and makes the result false.
bool TQuoteOptionDlg::CheckIndicatorLists() {
    auto fail = [this](const std::string& text) {
        plat::MessageBox(0, text, plat::kTitleError, kErrorBox);
        return false;
    };
    // The placement of an indicator in the library (0 sub chart, 1 main-chart overlay, 2 main chart), -1
    // when it is not there; without a library every name passes.
    auto& find = GetFrameSeams().findIndexPlacement;
    const bool kline = !KLineGroup->isHidden();
    if (kline && !XPEdit1->isHidden()) {
        const std::string typed = plat::Utf8ToGbk(XPEdit1->text().toStdString());
        const std::vector<std::string> pieces = IndicatorPieces(typed);
        // The first piece names the main indicator and must be there; ",A" is refused. Later empty
        // pieces are passed over, so "A,,B" counts as A with overlay B.
        if (pieces[0].empty()) return fail("主图指标不能为空。  ");
        for (size_t i = 0; i < pieces.size() && find; ++i) {
            const std::string& p = pieces[i];
            if (p.empty()) continue;
            const std::string shown = plat::GbkToUtf8(p);
            const int placement = find(p);
            if (i == 0 && placement < 0) return fail("主图指标 " + shown + " 不存在。  ");
            // Position decides the kind required: the first name must be a main-chart indicator
            // (2), and the names after it must be overlays (1).
            if (i == 0 && placement != 2) return fail(shown + " 不是主图指标。  ");
            if (i > 0 && placement < 0) return fail("主图叠加指标 " + shown + " 不存在。  ");
            if (i > 0 && placement != 1) return fail(shown + " 不是主图叠加指标。  ");
        }
        Cfg()->SetString(CFG_DEFUI, "UI", "MainGraph", typed);
    }
    if (kline && !XPEdit2->isHidden()) {
        const std::string typed = plat::Utf8ToGbk(XPEdit2->text().toStdString());
        for (const std::string& p : IndicatorPieces(typed)) {
            // Unlike the main list, the sub-chart list may be empty altogether.
            if (p.empty() || !find) continue;
            const std::string shown = plat::GbkToUtf8(p);
            const int placement = find(p);
            if (placement < 0) return fail("副图指标 " + shown + " 不存在。  ");
            if (placement != 0) return fail(shown + " 不是副图指标。  ");
        }
        Cfg()->SetString(CFG_DEFUI, "UI", "SubGraph", typed);
    }
    return true;
}

// Checks the indicator lists before storing anything else, then stores the settings of the groups
// that are shown, the data items, the scrolling, the skin and the status-bar rows.
bool TQuoteOptionDlg::Apply() {
    if (!CheckIndicatorLists()) return false;
    // isHidden rather than isVisible: a chart group lying on a page that is not selected is not
    // visible, yet its settings still have to be stored.
    const bool kline = !KLineGroup->isHidden(), trend = !TrendGroup->isHidden();
    // The message is queued for the frame, and its last number tells which setting changed. Each
    // value is stored before its message is posted, so a reader finds the new one.
    auto post = [this](int what) { plat::PostMessage(frame_, WM_SETTINGS_CHANGED, 0, what); };
    if (kline && !XPComboBox1->isHidden()) {
        const int i = XPComboBox1->currentIndex();
        Cfg()->SetInt(kDefCycle, i >= 0 && i < 12 ? kCycles[i] : kDefCycle.def);
    }
    if (kline) {
        const int zoom = XPComboBox3->currentIndex();
        Cfg()->SetInt(kZoomLevel, zoom >= 0 ? zoom : kZoomLevel.def);
        post(3);
    }
    if (trend) {
        const int zoom = XPComboBox6->currentIndex();
        Cfg()->SetInt(kTickZoomLevel, zoom >= 0 ? zoom : kTickZoomLevel.def);
        post(5);
    }
    if (kline) {
        Cfg()->SetInt(kKLineMode, XPCheckBox8->isChecked() ? 1 : 0);
        post(2);
        Cfg()->SetInt(kAntiAlias, XPCheckBox9->isChecked() ? 1 : 0);
        post(4);
    }
    // Starts from the stored word, so the bits of a hidden chart group and the bits without a box
    // here keep their values.
    int property = Cfg()->GetInt(kViewProperty);
    if (kline) {
        Cfg()->SetInt(CFG_DEFUI, "UI", "TodayMinOnly", XPCheckBox1->isChecked() ? 1 : 0);
        // The same choice is kept twice, as its own setting and as bit 0x10, so both are written
        // together. LoadPages reads the former.
        SetBit(property, 0x10, XPCheckBox1->isChecked());
        SetBit(property, 0x20, XPCheckBox6->isChecked());
        SetBit(property, 0x40, XPCheckBox4->isChecked());
    }
    if (trend) {
        SetBit(property, 0x8, !XPCheckBox5->isChecked());
        SetBit(property, 0x400, !XPCheckBox11->isChecked());
        SetBit(property, 0x1000, XPCheckBox12->isChecked());
        SetBit(property, 0x2000, !XPCheckBox13->isChecked());
    }
    SetBit(property, 0x1, XPCheckBox7->isChecked());
    SetBit(property, 0x200, !XPCheckBox10->isChecked());
    SetBit(property, 0x4, XPCheckBox3->isChecked());
    SetBit(property, 0x4000, !XPCheckBox14->isChecked());
    Cfg()->SetInt(CFG_DEFUI, "UI", "Property", property);
    // The data items: the one tab of the reduced form, or all nine.
    KeepItemsOfTab(shownTab_);
    // The rows on screen were just saved into items_, as they are otherwise collected only on a
    // tab change. The reduced form then stores its list for the one security, the full form for
    // the nine sets.
    if (reduced_) {
        SaveDetailItemsFor(Security, items_[shownTab_]);
    } else {
        for (int s = 0; s < 9; ++s)
            SaveDetailItems(s, items_[s]);
    }
    property = Cfg()->GetInt(kViewProperty);
    const int scroll = XPComboBox2->currentIndex();
    // At most one of the two bits ends up set, and item 0 clears both, which matches how LoadPages
    // reads them.
    SetBit(property, 0x80, scroll == 1);
    SetBit(property, 0x100, scroll == 2);
    Cfg()->SetInt(CFG_DEFUI, "UI", "Property", property);
    Cfg()->SetInt(CFG_DEFUI, "UI", "Skin",
                  XPComboBox5->currentIndex() >= 0 ? XPComboBox5->currentData().toInt() : -1);
    Cfg()->SetInt(CFG_DEFUI, "UI", "Layout", XPComboBox4->currentIndex());
    for (int r = 0; r < 3; ++r)
        SaveStatusBarStock(r);
    return true;
}

// Runs the dialog and returns true when it was confirmed. Security and the reduced state must be
// in place before LoadPages, which picks the data-item set by them. After a cancel the result is
// false, though changes to the row style and font sizes have already been stored.
bool ShowQuoteOptions(QWidget* owner, TMultiViewMain* page, plat::WndHandle frame, int pageIndex,
                      bool pageList, int viewType, STKPTR security) {
    TQuoteOptionDlg dialog(plat::DialogOwner(owner), page, frame);
    dialog.Security = security;
    dialog.SelectPage(pageIndex);
    dialog.SetPageListVisible(pageList, viewType);
    dialog.LoadPages(false);
    return dialog.exec() == QDialog::Accepted;
}
