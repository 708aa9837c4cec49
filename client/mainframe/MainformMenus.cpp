// The frame's menus and tool bar: the menu structure, the menus built at run time (blocks, user
// blocks, web menus, order programs, colour schemes, time zones) and the commands of the 系统, 视图,
// 页面, 新闻 and 工具 menus and of the tool buttons.
#include "mainframe/Mainform.h"

#include "controls/Inputtext.h"
#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "foundation/CheckItems.h"
#include "foundation/ColumnMenu.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/TypedNumber.h"
#include "foundation/UtilData.h"
#include "mainframe/Capture.h"
#include "mainframe/FrameCommands.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Quoteoption.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/BlockMenu.h"
#include "marketdata/DataCenter.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/UserMarket.h"
#include "network/LatencyLog.h"
#include "network/LoginThread.h"
#include "network/TimeRecorder.h"
#include "network/gui/Changepsd.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvpage.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <cstring>

using namespace framecmd;

namespace {

// The longest page time of the cycle quote: a day.
constexpr int kMaxPageSeconds = 86400;

ConfigureMgr* Cfg() {
    return ConfigureMgr::Instance();
}

// Captions in this source are UTF-8, so they go through here. Text read from settings, the trading
// ini or the block tables is GBK and goes through G instead. Using the wrong one of the two shows
// garbled Chinese.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Converts by way of UTF-8, as plat::GbkToUtf8 returns a std::string. Lengths and cuts applied
// before this call, such as the 259 and 255 limits further down, therefore count GBK bytes, where
// a Chinese character takes two.
QString G(const std::string& gbk) {
    return QString::fromStdString(plat::GbkToUtf8(gbk));
}

// Adds a plain command item and names it, so that it can be found by its object name. The menu is
// the context object of the connection, which ends with the menu. The frame captured in fn must
// live as long as the menu does.
QAction* Item(QMenu* m, const char* name, const char* caption, std::function<void()> fn) {
    QAction* a = m->addAction(U(caption));
    a->setObjectName(QString::fromLatin1(name));
    QObject::connect(a, &QAction::triggered, m, [fn = std::move(fn)] {
        // Calling an empty std::function throws, so an item built without a command must be
        // stopped here.
        if (fn) fn();
    });
    return a;
}

// A checkable item: its command gets the item's new check (foundation/CheckItems.h).
QAction* Check(QMenu* m, const char* name, const char* caption, bool checked,
               std::function<void(bool on)> fn) {
    QAction* a = m->addAction(U(caption));
    a->setObjectName(QString::fromLatin1(name));
    return OnCheckItem(a, checked, m, std::move(fn));
}

// A key pressed for the user by a tool button: it goes to the pane's control that holds the focus, or to
// the pane when none of its controls does, and is handled there as if typed (no key release follows).
void PostKeyToPane(TMultiViewChild* P, Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf is false for the pane itself, so a pane that holds the focus is reached through
    // the second branch. No focus at all, or a focus outside the pane (the tool bar, another
    // pane), also ends at the pane.
    QWidget* target = focus && P->isAncestorOf(focus) ? focus : P;
    // The event queue takes ownership of a posted event and deletes it, which is why it is made
    // with new and not deleted here. The key is handled only after the running click has returned
    // to the event loop.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
}

QMenu* Sub(QMenu* m, const char* name, const char* caption, std::function<void()> onOpen = {}) {
    QMenu* s = m->addMenu(U(caption));
    s->setObjectName(QString::fromLatin1(name));
    // The submenu and the action that shows it in its parent are two objects. Both get the name,
    // so a search for either type finds it.
    s->menuAction()->setObjectName(QString::fromLatin1(name));
    // The menu bar triggers a submenu's item before it shows the submenu: the item's opening handler.
    if (onOpen) QObject::connect(s->menuAction(), &QAction::triggered, s, std::move(onOpen));
    return s;
}

QAction* Separator(QMenu* m, const char* name) {
    QAction* a = m->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Removes and deletes every item of a menu from position `from` on.
void TrimMenu(QMenu* m, int from) {
    // A copy of the list is walked, because removeAction shortens the menu's own list and would
    // shift the positions still to be visited.
    const QList<QAction*> all = m->actions();
    for (int i = from; i < all.size(); ++i) {
        m->removeAction(all[i]);
        // Deletion is deferred, since a trim can run inside the handler of a menu action, as in
        // CreateWebMenus. A submenu takes its own action with it, so that action is left to the
        // submenu.
        if (QMenu* sub = all[i]->menu()) sub->deleteLater();
        // The parent test leaves out actions that merely appear in this menu and belong to
        // something else, such as the action of a submenu.
        if (all[i]->parent() == m) all[i]->deleteLater();
    }
}

} // namespace

// ---- the menu structure

void TMFrame::BuildMenus() {
    // The order of the calls below is the order of the menus in the bar. Run this once for a
    // frame: PeriodItems and LineItems are appended to, and a second run would leave the first
    // set's pointers in front of the new ones.
    mainMenu_ = std::make_unique<QMenu>();
    QMenu* m = mainMenu_.get();
    BuildSystemMenu(m);
    BuildPageMenu(m);
    // Stays empty here. BuildBlockMenu fills it, because its items come from the user market tree
    // and the block tables.
    N2 = Sub(m, "N2", "板块");
    BuildAnalysisMenu(m);
    BuildNewsMenu(m);
    BuildFeatureMenu(m);
    CreateWebMenus(m);
    BuildTradeMenu(m);
    BuildToolsMenu(m);
    BuildHelpMenu(m);
    BuildPopupMenus();
}

void TMFrame::BuildSystemMenu(QMenu* m) {
    N1 = Sub(m, "N1", "系统", [this] { N1Click(); });
    C1 = Item(N1, "C1", "连接主站(&C)", [this] { C1Click(); });
    Item(N1, "N73", "修改密码(&P)", [this] { N73Click(this); });
    Separator(N1, "N3");
    QMenu* view = Sub(N1, "N8view", "视图");
    // This item and T1 are given an empty command. Their check mark is the state itself.
    MenuItem94 = Check(view, "MenuItem94", "走势图优先(&M)", true, {});
    T1 = Check(view, "T1", "闪电图优先(&T)", false, {});
    N51 = Check(view, "N51", "报价网格(&G)", true, [this](bool on) { N51Click(on); });
    Separator(view, "N9");
    MenuItem100 = Check(view, "MenuItem100", "工具栏", true, [this](bool on) { MenuItem100Click(on); });
    MenuItem103 = Check(view, "MenuItem103", "状态栏(&S)", true, [this](bool on) { MenuItem103Click(on); });
    MenuItem95 = Check(view, "MenuItem95", "全屏显示", false, [this](bool on) { MenuItem95Click(on); });
    Q1 = Check(view, "Q1", "报价排(&Q)", false, [this](bool on) { Q1Click(on); });
    N54 = Item(N1, "N54", "窗口放大", [this] { N54Click(); });
    N11 = Check(N1, "N11", "联动(&S)", false, [this](bool on) { N11Click(on); });
    Item(N1, "N71", "屏幕截图(&B)", [this] { N71Click(); });
    Separator(N1, "N13");
    Item(N1, "MenuItem90", "打印(&P)", [this] { MenuItem90Click(); });
    Separator(N1, "N20");
    Item(N1, "N24", "自动升级", [this] { N24Click(); });
    Separator(N1, "N32");
    ExitItem = Item(N1, "MenuItem109", "退出系统", [this] { MenuItem109Click(); });
}

void TMFrame::BuildPageMenu(QMenu* m) {
    N7 = Sub(m, "N7", "页面");
    N10 = Item(N7, "N10", "新建页面(&N)", [this] { N10Click(); });
    N12 = Item(N7, "N12", "保存页面(&S)", [this] { N12Click(); });
    N19 = Item(N7, "N19", "另存页面(&E)", [this] { N19Click(); });
    // Created without items, only to hold its place among the page commands.
    N8 = Sub(N7, "N8", "导入页面(&I)");
    N53 = Item(N7, "N53", "页面管理(&M)", [this] { N53Click(); });
    N17 = Check(N7, "N17", "自动保存页面(&A)", true, [this](bool on) { N17Click(on); });
    Separator(N7, "N56");
    // From here on the commands are page messages to the active pane instead of calls into it. The
    // tool bar's CycleReport button uses the same WM_PAGE_SHOW_REPORT, so both ways to the quote
    // list meet in one handler.
    Item(N7, "N58", "横切(&H)", [this] { PostToActivePane(WM_PAGE_SPLIT_H); });
    Item(N7, "N59", "竖切(&V)", [this] { PostToActivePane(WM_PAGE_SPLIT_V); });
    N57 = Item(N7, "N57", "关闭窗口", [this] { PostToActivePane(WM_PAGE_CLOSE_PANE); });
    Separator(N7, "N60");
    Item(N7, "N14", "报价画面(&P)", [this] { PostToActivePane(WM_PAGE_SHOW_REPORT); });
    Item(N7, "TICK1", "闪电图(&T)", [this] { PostToActivePane(WM_PAGE_SHOW_TICK); });
    Item(N7, "N15", "分时图(&M)", [this] { PostToActivePane(WM_PAGE_SHOW_TREND); });
    Item(N7, "N16", "K 线图(&K)", [this] { PostToActivePane(WM_PAGE_SHOW_KLINE); });
    Item(N7, "T5", "期权报价(&O)", [this] { PostToActivePane(WM_PAGE_SHOW_TQUOTE); });
}

void TMFrame::BuildAnalysisMenu(QMenu* m) {
    // Must be set before the helpers below run: they take no menu argument and hang their submenus
    // on MenuItem117. Their call order is the order of the items in the menu.
    MenuItem117 = Sub(m, "MenuItem117", "分析", [this] { MenuItem117Click(); });
    BuildCycleMenu();
    I1 = Sub(MenuItem117, "I1", "选择指标(&I)");
    Item(MenuItem117, "MenuItem127", "指标参数(&P)", [this] {
        // ChartCommand gets the kind of view the command needs, the caption of the command and the
        // call to make on the view. The other chart commands of this menu have the same shape.
        ChartCommand(VIEW_TYPE_TECH, "指标参数", [](FrameCommandTarget* t) { return t->IndexParameters(); });
    });
    Item(MenuItem117, "R3", "参考线(&R)", [this] {
        ChartCommand(VIEW_TYPE_TECH, "参考线", [](FrameCommandTarget* t) { return t->ReferenceLines(); });
    });
    N81 = Item(MenuItem117, "N81", "指标管理", [this] { N81Click(); });
    Separator(MenuItem117, "N34sep");
    N65 = Item(MenuItem117, "N65", "商品叠加", [this] { N65Click(); });
    BuildOverlayScaleMenu();
    A1 = Item(MenuItem117, "A1", "套利分析", [this] { A1Click(); });
    BuildAxisMenus();
    BuildAdjustMenu();
    Item(MenuItem117, "Q2", "区间统计(&Q)", [this] {
        ChartCommand(VIEW_TYPE_TECH, "区间统计", [](FrameCommandTarget* t) { return t->ZoneStatistics(); });
    });
    Separator(MenuItem117, "N38sep");
    BuildLineToolMenu();
    BuildHistoryRecallMenu();
}

void TMFrame::BuildCycleMenu() {
    CycleMenu = Sub(MenuItem117, "N21cycle", "变换周期(&C)");
    struct Period {
        const char* name;
        const char* caption;
        int tag;
    };
    // The tag is the chart period that MenuItem119Click receives, and it does not follow the menu
    // order: 日线 comes first with 8, 任意分 last with 3. The entry with a null name becomes the
    // separator between the day and minute periods.
    static const Period kPeriods[] = {
        {"MenuItem119", "日线", 8},   {"MenuItem120", "周线", 9},   {"MenuItem121", "月线", 10},
        {"N23", "季线", 11},          {"N27", "任意天", 12},        {nullptr, "-", 0},
        {"N28", "1分钟", 1},          {"N31", "3分钟", 2},          {"MenuItem122", "5分钟", 4},
        {"MenuItem123", "15分钟", 5}, {"MenuItem124", "30分钟", 6}, {"MenuItem125", "60分钟", 7},
        {"N1201", "120分钟", 13},     {"N241", "240分钟", 14},      {"N29", "任意分", 3}};
    // An action group is exclusive by default, so checking one period unchecks the previous one.
    auto* periods = new QActionGroup(CycleMenu);
    for (const Period& p : kPeriods) {
        if (!p.name) {
            CycleMenu->addSeparator();
            continue;
        }
        const int tag = p.tag;
        // The daily period, tag 8, starts checked. The new check is dropped because in an
        // exclusive group a click can only mean that this period is chosen.
        QAction* a =
            Check(CycleMenu, p.name, p.caption, tag == 8, [this, tag](bool) { MenuItem119Click(tag); });
        a->setData(tag);
        periods->addAction(a);
        // The separator is not stored, so positions differ from both the table and the tags:
        // PeriodItems[5] is the 1-minute item with tag 1. Look an item up by its data, not by its
        // index.
        PeriodItems.push_back(a);
    }
}

void TMFrame::BuildOverlayScaleMenu() {
    D1 = Sub(MenuItem117, "D1", "叠加坐标(&D)");
    auto* scale = new QActionGroup(D1);
    // Tag 0 makes R1, the relative scale, which starts checked. Tag 1 makes R2, the absolute one.
    // The same number goes to SetOverlayScale.
    for (int tag = 0; tag < 2; ++tag) {
        QAction* a = Check(D1, tag ? "R2" : "R1", tag ? "绝对坐标" : "相对坐标", tag == 0, [this, tag](bool) {
            ChartCommand(VIEW_TYPE_TECH, "叠加坐标",
                         [tag](FrameCommandTarget* t) { return t->SetOverlayScale(tag); });
        });
        scale->addAction(a);
        (tag ? R2 : R1) = a;
    }
}

void TMFrame::BuildAxisMenus() {
    // The active chart's scale is checked when the submenu opens (an arbitrage chart goes back to values).
    QMenu* axis = Sub(MenuItem117, "N36axis", "主图坐标", [this] {
        FrameCommandTarget* t =
            TypeOf(ActivePane(*this)) == VIEW_TYPE_TECH ? Target(ActivePane(*this)) : nullptr;
        // With no K-line chart active the marks stay as they were last shown.
        if (!t) return;
        const int mode = t->AxisMode();
        (mode == 1 ? P1 : mode == 2 ? L2 : V1)->setChecked(true);
    });
    auto* axes = new QActionGroup(axis);
    static const char* const kAxisNames[3] = {"V1", "P1", "L2"};
    static const char* const kAxisCaptions[3] = {"数值坐标", "百分比坐标", "对数坐标"};
    // The tag is used in both directions: SetAxisMode takes it here, and the opening handler above
    // reads the same numbers back from AxisMode (1 percent, 2 logarithmic, anything else plain
    // values). A new mode must be added in both places.
    for (int tag = 0; tag < 3; ++tag) {
        QAction* a = Check(axis, kAxisNames[tag], kAxisCaptions[tag], tag == 0, [this, tag](bool) {
            ChartCommand(VIEW_TYPE_TECH, "主图坐标",
                         [tag](FrameCommandTarget* t) { return t->SetAxisMode(tag); });
        });
        axes->addAction(a);
        (tag == 0 ? V1 : tag == 1 ? P1 : L2) = a;
    }
    // The handler uses CtrlR1 and S2, which are created further down. That works because it runs
    // when the submenu is opened, long after this method has set them.
    G1 = Sub(MenuItem117, "G1", "坐标反转(&E)", [this] {
        FrameCommandTarget* t =
            TypeOf(ActivePane(*this)) == VIEW_TYPE_TECH ? Target(ActivePane(*this)) : nullptr;
        if (!t) return;
        CtrlR1->setChecked(t->FlipAxisChecked());
        S2->setChecked(t->SubChartFlipChecked());
    });
    // The chart's own switch follows the item's new check.
    CtrlR1 = Check(G1, "CtrlR1", "启用", false, [this](bool on) {
        // The view can only toggle, so the state is compared first. If the item was just checked
        // and the chart is already flipped, true == true ends the command with success. If the
        // chart is not flipped, the comparison fails and the toggle runs. Toggling without the
        // comparison could leave item and chart opposite to one another.
        ChartCommand(VIEW_TYPE_TECH, "坐标反转", [on](FrameCommandTarget* t) {
            return t->FlipAxisChecked() == on || t->ToggleFlipAxis();
        });
    });
    S2 = Check(G1, "S2", "反转副图(&S)", false, [this](bool on) {
        ChartCommand(VIEW_TYPE_TECH, "反转副图", [on](FrameCommandTarget* t) {
            return t->SubChartFlipChecked() == on || t->ToggleSubChartFlip();
        });
    });
}

void TMFrame::BuildAdjustMenu() {
    N39 = Sub(MenuItem117, "N39", "除权状态(&W)");
    auto* adjust = new QActionGroup(N39);
    static const char* const kAdjustNames[3] = {"N40", "N42", "N43"};
    static const char* const kAdjustCaptions[3] = {"不除权", "前复权", "后复权"};
    // Tags 0, 1 and 2 stand for no adjustment, forward and backward adjustment, and go to
    // SetAdjustMode unchanged. The names, the captions and the fields set at the end of the loop
    // must keep this order.
    for (int tag = 0; tag < 3; ++tag) {
        QAction* a = Check(N39, kAdjustNames[tag], kAdjustCaptions[tag], tag == 0, [this, tag](bool) {
            ChartCommand(VIEW_TYPE_TECH, "除权状态",
                         [tag](FrameCommandTarget* t) { return t->SetAdjustMode(tag); });
        });
        adjust->addAction(a);
        (tag == 0 ? N40 : tag == 1 ? N42 : N43) = a;
    }
}

void TMFrame::BuildLineToolMenu() {
    MenuItem128 = Sub(MenuItem117, "MenuItem128", "画线工具", [this] { MenuItem128Click(); });
    // The position in this table fixes the tag: entry 0 is tag 1 and entry 28 is tag 29. Inserting
    // a caption in the middle would shift the commands of those after it, so the table and the
    // numbers that LineClick receives have to change together.
    static const char* const kLines[29] = {
        "两点直线", "两点线段",     "平行线",   "正弦线",   "黄金分割线", "百分比线", "圆弧",     "矩形",
        "甘氏线",   "费波拉契周期", "周期线",   "速阻线",   "线形回归带", "回归通道", "文字",     "上箭头",
        "下箭头",   "删除画线",     "全部删除", "右下箭头", "左下箭头",   "右上箭头", "左上箭头", "水平线",
        "垂直线",   "上45度",       "下45度",   "螺历",     "复杂百分比"};
    for (int tag = 1; tag <= 29; ++tag) {
        const std::string name = "Line" + std::to_string(tag);
        // Tag 28 is a switch and passes its new check to Line28Click. The other 28 items pass
        // their tag to LineClick and ignore the check.
        QAction* a = Check(MenuItem128, name.c_str(), kLines[tag - 1], false,
                           [this, tag](bool on) { tag == 28 ? Line28Click(on) : LineClick(tag); });
        a->setData(tag);
        LineItems.push_back(a);
    }
    // Index 27 holds tag 28, as tags start at 1. This relies on LineItems being empty when the
    // loop above began.
    Line28 = LineItems[27];
}

void TMFrame::BuildHistoryRecallMenu() {
    QMenu* recall = Sub(MenuItem117, "N41recall", "历史回忆");
    // The tag is one less than the number of days shown: tag 0 is HR1, today, and tag 4 is HR5,
    // captioned 最近5日. Tag 10 breaks the pattern: it is HRD and asks for a date.
    for (int tag = 0; tag <= 10; ++tag) {
        const std::string name = tag == 10 ? "HRD" : "HR" + std::to_string(tag + 1);
        const std::string caption = tag == 0    ? "当日走势"
                                    : tag == 10 ? "选择日期"
                                                : "最近" + std::to_string(tag + 1) + "日";
        Item(recall, name.c_str(), caption.c_str(), [this, tag] { HistoryRecall(tag); });
    }
}

void TMFrame::BuildNewsMenu(QMenu* m) {
    N18 = Sub(m, "N18", "新闻");
    // Runs hotkey command 44, as the tool button ToolButton5 does. Command 46 below is shared with
    // ToolButton14 in the same way, so menu, button and hotkey cannot drift apart.
    N26 = Item(N18, "N26", "即时新闻", [this] { ExecHotkeyCommand(44); });
    F101 = Item(N18, "F101", "背景资料", [this] { ExecHotkeyCommand(46); });
    N161 = Item(N18, "N161", "信息地雷", [this] { N161Click(); });
    // The argument becomes the currentBlock of the exchange information view. See
    // ShowExchangeInfo.
    N44 = Item(N18, "N44", "上证信息", [this] { ShowExchangeInfo(0); });
    N45 = Item(N18, "N45", "深证信息", [this] { ShowExchangeInfo(2); });
    // These three are fully wired and merely hidden. Making one visible is enough to offer it.
    for (QAction* hidden : {N161, N44, N45})
        hidden->setVisible(false);
    Separator(N18, "N46sep");
    Item(N18, "N52", "系统消息(&S)", [this] { N52Click(); });
}

void TMFrame::BuildFeatureMenu(QMenu* m) {
    N70 = Sub(m, "N70", "特色功能", [this] { N70Click(); });
    Item(N70, "N75", "价量分布(&V)", [this] { N75Click(); });
    Item(N70, "N76", "商品叠加", [this] { N76Click(); });
    Item(N70, "N77", "套利分析", [this] { N77Click(); });
    Item(N70, "N78", "指标管理", [this] { N78Click(); });
    Separator(N70, "N79sep");
    N82 = Sub(N70, "N82", "技术指标");
}

// The web menus are filled from the settings at start-up; until then they stay hidden.
void TMFrame::CreateWebMenus(QMenu* m) {
    static const char* const kWebNames[6] = {"N92", "N91", "N90", "N50", "N93", "N25"};
    // This order gives the menus their numbers in the settings: N92 is 1 and N25 is 6.
    // BuildWebMenus and BuildWebMenu repeat the list and must keep the same order, or captions,
    // entries and addresses would land in different menus.
    QMenu** webMenus[6] = {&N92, &N91, &N90, &N50, &N93, &N25};
    for (int k = 0; k < 6; ++k) {
        QMenu* w = Sub(m, kWebNames[k], "-");
        *webMenus[k] = w;
        // Opening a web menu whose [Web] Wap<k> address is set opens that address instead.
        QObject::connect(w->menuAction(), &QAction::triggered, w, [this, w, k] {
            // The address is read at the moment of the click, so a changed setting counts without
            // rebuilding the menus. The number k is zero-based: the fourth menu, N50, has k = 3
            // and reads Wap4.
            const std::string address =
                Cfg()->GetString(CFG_USERSETTING, "Web", "Wap" + std::to_string(k + 1), "");
            if (address.empty()) return;
            // The menu is emptied before it would drop down, so that no list of entries opens
            // along with the address.
            TrimMenu(w, 0);
            OpenWebAddress(address);
        });
        w->menuAction()->setVisible(false);
    }
}

void TMFrame::BuildTradeMenu(QMenu* m) {
    MenuItem142 = Sub(m, "MenuItem142", "交易");
    // This item and the separator after it must stay the first two of the menu, since
    // BuildTradeProgramMenu keeps positions 0 and 1 and replaces whatever follows.
    N37 = Check(MenuItem142, "N37", "檀舟智析交易  F12", false, [this](bool on) { N37Click(on); });
    N61 = Separator(MenuItem142, "N61");
    N37->setVisible(false);
    N61->setVisible(false);
}

void TMFrame::BuildToolsMenu(QMenu* m) {
    // The opening handler decides whether MenuItem145 is visible, so that field must be set before
    // the menu can be opened.
    MenuItem143 = Sub(m, "MenuItem143", "工具", [this] { MenuItem143Click(); });
    Item(MenuItem143, "MenuItem144", "板块设置(&B)", [this] { MenuItem144Click(); });
    MenuItem145 = Item(MenuItem143, "MenuItem145", "报价栏目(&E)", [this] { MenuItem145Click(); });
    Item(MenuItem143, "Y1", "周期设置(&Y)", [this] { Y1Click(); });
    // Left empty here, like N33 below. BuildTimeZoneMenu and BuildColorSchemeMenu fill the two
    // from their own data.
    N49 = Sub(MenuItem143, "N49", "时区设定(&Z)");
    N33 = Sub(MenuItem143, "N33", "显示风格(&S)");
    Item(MenuItem143, "N67", "颜色字体", [this] { N67Click(); });
    Item(MenuItem143, "N35", "热键定义(&H)", [this] { N35Click(); });
    Item(MenuItem143, "N13options", "选项(&O)", [this] { OptionsClick(); });
    Item(MenuItem143, "N30", "我的目录", [this] { N30Click(); });
    Separator(MenuItem143, "N48sep");
    QMenu* alarms = Sub(MenuItem143, "N53alarm", "行情预警(&W)");
    // Has no command of its own. AskAlarmsOn reads the check mark and may set it.
    O1 = Check(alarms, "O1", "预警开关(&O)", true, {});
    S1 = Item(alarms, "S1", "预警设置(&S)", [this] { S1Click(); });
    L1 = Item(alarms, "L1", "预警列表(&L)", [this] { L1Click(); });
    N22 = Item(MenuItem143, "N22", "数据刷新", [this] { N22Click(); });
    // The new check is ignored because the click only opens a dialog. N55Click sets the mark from
    // its outcome.
    N55 = Check(MenuItem143, "N55", "循环报价", false, [this](bool) { N55Click(); });
    Item(MenuItem143, "OptionFilt", "期权筛选(&O)", [this] { OptionFiltClick(); });
    Separator(MenuItem143, "N69sep");
    Item(MenuItem143, "N21", "计算器", [this] { N21Click(); });
    Item(MenuItem143, "MenuItemNetDetect", "网络诊断", [this] { MenuItemNetDetectClick(); });
    Separator(MenuItem143, "N80sep");
    BuildTestToolMenu();
}

void TMFrame::BuildTestToolMenu() {
    TestTool = Sub(MenuItem143, "TestTool", "测试工具");
    Item(TestTool, "O3", "模拟市场开盘(&O)", [this] { O3Click(); });
    QMenu* avg = Sub(TestTool, "N83", "均价计算模式");
    N84 = Check(avg, "N84", "服务端优先(&S)", true, [this](bool on) { N84Click(on); });
    Separator(avg, "N85");
    // N86 to N88 pass the item itself rather than its check, so OnAvgCalcModeClick can tell which
    // of the three was clicked. They are not in an action group, so nothing here unchecks the
    // others.
    N86 = Check(avg, "N86", "采用金额(&O)", true, [this](bool) { OnAvgCalcModeClick(N86); });
    N87 = Check(avg, "N87", "累计金额(&A)", false, [this](bool) { OnAvgCalcModeClick(N87); });
    N88 = Check(avg, "N88", "累计笔数(&T)", false, [this](bool) { OnAvgCalcModeClick(N88); });
    // The three modes start disabled while N84, the server's own average, starts checked.
    for (QAction* a : {N86, N87, N88})
        a->setEnabled(false);
    Item(TestTool, "E1", "产生致命错误(&E)", [this] {
        ShowMessage("测试工具不会在运行中的程序里制造致命错误。  ", "提示",
                    plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
    });
    KH1 = Check(TestTool, "KH1", "K线根数折半(&H)", false, [this](bool on) { KH1Click(on); });
    T2 = Check(TestTool, "T2", "K线仅历史数据(&K)", false, [this](bool on) { T2Click(on); });
    Item(TestTool, "N111", "市场时间-1", [this] { N111Click(); });
    QMenu* timing = Sub(TestTool, "T3", "程序计时(&T)");
    Item(timing, "S3", "开始计时(&S)", [] { TimeRecorder::Instance()->Start(); });
    Item(timing, "T4", "停止计时(&T)", [] { TimeRecorder::Instance()->Stop(); });
    Item(timing, "V2", "保存结果(&V)", [] { TimeRecorder::Instance()->SaveResult(".\\SpeedTest"); });
    QMenu* latency = Sub(TestTool, "D2", "测速数据记录(&D)");
    // Clears the log only while there is a push client. Without one the click does nothing.
    Item(latency, "R4", "重新记录(&R)", [] {
        if (PushClient()) ClearLatencyLog();
    });
    // Without a push client the item is silent. The error message appears only when a save was
    // tried and failed.
    Item(latency, "V3", "保存结果(&V)", [this] {
        if (PushClient() && !SaveLatencyLog())
            ShowMessage("无法保存测速数据。  ", "错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
    });
    // Hides the whole submenu, yet its items exist and keep their checks, which is why the calls
    // below are needed even when nobody ever sees it.
    TestTool->menuAction()->setVisible(false);
    // What the switches set starts as they show.
    KH1Click(KH1->isChecked());
    T2Click(T2->isChecked());
    // Has to come after the average items have been created and given their starting checks.
    ApplyAvgCalcMode();
}

void TMFrame::BuildHelpMenu(QMenu* m) {
    MenuItem166 = Sub(m, "MenuItem166", "帮助");
    MenuItem167 = Item(MenuItem166, "MenuItem167", "使用说明(&H)", [this] { MenuItem167Click(); });
    N66 = Item(MenuItem166, "N66", "常见问题(&F)", [this] { N66Click(); });
    N47 = Item(MenuItem166, "N47", "快捷键(&K)", [this] { N47Click(); });
    N62 = Separator(MenuItem166, "N62");
    N63 = Item(MenuItem166, "N63", "免责条款(&N)", [this] { N63Click(); });
    MenuItem170 = Item(MenuItem166, "MenuItem170", "用户信息(&U)", [this] { MenuItem170Click(); });
    N68 = Separator(MenuItem166, "N68");
    N64 = Item(MenuItem166, "N64", "青禾伴服务(&Q)", [this] { N64Click(); });
    F1 = Item(MenuItem166, "F1", "意见反馈(&S)", [this] { F1Click(); });
    N72 = Item(MenuItem166, "N72", "关于(&A)", [this] { N72Click(); });
}

void TMFrame::BuildPopupMenus() {
    // The tool bar's and status bar's pop-up.
    PopupMenu1 = std::make_unique<QMenu>();
    // N5, N4 and N6 repeat MenuItem100, MenuItem95 and MenuItem103 of the view menu and share
    // their handlers. A handler gets the check of whichever twin was clicked, so it must go by its
    // argument and bring the other twin into line.
    N5 = Check(PopupMenu1.get(), "N5", "工具栏", true, [this](bool on) { MenuItem100Click(on); });
    N4 = Check(PopupMenu1.get(), "N4", "全屏显示", false, [this](bool on) { MenuItem95Click(on); });
    N6 = Check(PopupMenu1.get(), "N6", "状态栏(&S)", true, [this](bool on) { MenuItem103Click(on); });
    Item(PopupMenu1.get(), "C3", "自定义(&C)", [this] { C3Click(); });
    // The page pop-up of PageOther and the page-name panel; rebuilt with the page list.
    PopupMenu2 = std::make_unique<QMenu>();
}

void TMFrame::BuildToolBar() {
    // The frame is the Qt parent and deletes the tool bar, so the field only refers to it. The
    // buttons below appear in the order in which they are added, and the number after the hint is
    // the button's image.
    ToolBar1 = new TFrameToolBar(this);
    TFrameToolBar* t = ToolBar1;
    t->Add("ToolButton1", "后退 ESC", 0, [this] { ToolButton1Click(); });
    t->Add("ToolButton2", "走势图", 1, [this] { CycleTrendClick(); });
    t->Add("ToolButton3", "K线图", 2, [this] { ToolButton3Click(); });
    t->Add("ToolButton4", "起始页", 3, [this] { ToolButton4Click(); });
    t->Add("ToolButton5", "新闻 F9", 4, [this] { ExecHotkeyCommand(44); });
    t->Add("ToolButton14", "背景资料 F10", 5, [this] { ExecHotkeyCommand(46); });
    t->Add("ToolButton9", "数据刷新", 6, [this] { N22Click(); });
    t->Add("ToolButton6", "放大", 7, [this] { ToolButton6Click(); });
    t->Add("ToolButton7", "缩小", 8, [this] { ToolButton7Click(); });
    t->Add("ToolButton15", "显示风格", 9, [this] { ToolButton15Click(); });
    // The Shift state is read at the moment of the click and passed on as a bool.
    t->Add("ToolButton23", "页面循环 Ctrl+S", 10,
           [this] { ToolButton23Click(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    t->Add("LineBtn", "画线工具", 11, [this] { LineBtnClick(); });
    t->Add("ToolButton19", "预警设置", 12, [this] { L1Click(); });
    // Shown with its menu item once the start knows the kind of online service (none: hidden).
    t->Add("ToolButton18", "青禾伴服务", 13, [this] { N64Click(); })->visible = false;
    // Uses image 32, the first one after the period buttons, which take 18 to 31.
    t->Add("ToolButton8", "期权筛选", 32, [this] { OptionFiltClick(); });
    t->Add("ToolButton17", "交易 F12", 14, [this] { ToolButton17Click(); });
    t->AddSeparator("ToolButton16");
    t->Add("CycleReport", "报价", 15, [this] { PostToActivePane(WM_PAGE_SHOW_REPORT); });
    t->Add("CycleTrend", "走势图", 16, [this] { CycleTrendClick(); });
    // Tag 0 is the tick chart. It lies outside the period numbers 1 to 14, so CycleClick can tell
    // it from a period.
    t->Add("CycleTick", "闪电图", 17, [this] { CycleClick(0); })->tag = 0;
    // The period buttons in the order of their images; each carries its chart period as Tag.
    struct PeriodButton {
        const char* name;
        const char* hint;
        int tag;
    };
    static const PeriodButton kPeriods[14] = {
        {"Cycle6", "1分钟", 1},     {"Cycle7", "3分钟", 2},    {"Cycle12", "任意分钟", 3},
        {"Cycle8", "5分钟", 4},     {"Cycle9", "15分钟", 5},   {"Cycle10", "30分钟", 6},
        {"Cycle11", "60分钟", 7},   {"Cycle1", "日线", 8},     {"Cycle2", "周线", 9},
        {"Cycle3", "月线", 10},     {"Cycle4", "季线", 11},    {"Cycle5", "任意日", 12},
        {"Cycle13", "120分钟", 13}, {"Cycle14", "240分钟", 14}};
    // The image follows the position and the command follows the tag. Cycle12 stands at position
    // 2, so it shows image 20 but carries period 3. Cycle1 stands at position 7 with image 25 and
    // period 8. Reordering the table changes the pictures, not the commands.
    for (int i = 0; i < 14; ++i) {
        const int tag = kPeriods[i].tag;
        t->Add(kPeriods[i].name, kPeriods[i].hint, 18 + i, [this, tag] { CycleClick(tag); })->tag = tag;
    }
    // The tool bar leaves its drawing to the frame: one callback for the background and one for
    // each button with its hot and pressed state.
    t->OnAdvancedCustomDraw = [this](plat::Canvas& dc, const plat::Rect& r) {
        ToolBar1AdvancedCustomDraw(dc, r);
    };
    t->OnAdvancedCustomDrawButton = [this](plat::Canvas& dc, const FrameToolButton& b, bool hot,
                                           bool pressed) {
        ToolBar1AdvancedCustomDrawButton(dc, b, hot, pressed);
    };
    // With this policy Qt emits the request signal instead of handling the context menu itself.
    // The signal gives a point within the widget, while exec needs a screen position, hence the
    // mapping.
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(t, &QWidget::customContextMenuRequested, t,
                     [this](const QPoint& p) { PopupMenu1->exec(ToolBar1->mapToGlobal(p)); });
}

// ---- menus built at run time

void TMFrame::BuildTradeProgramMenu() {
    // Keeps N37 and its separator at positions 0 and 1 and drops the programs of an earlier run,
    // so the method can be called again.
    TrimMenu(MenuItem142, 2);
    const std::string ini = plat::ResolvePath("..\\cfg\\Trading.ini");
    // The seam may be unset. It is tested before the call, and an unset one counts as not bound.
    const bool bound = GetFrameSeams().traderLibraryBound && GetFrameSeams().traderLibraryBound();
    // Reads Name0 to Name3. An empty name is skipped, not taken as the end, so Name2 still appears
    // when Name1 is missing.
    for (int i = 0; i < 4; ++i) {
        std::string name = plat::IniReadString("CONSIGN", "Name" + std::to_string(i), "", ini).substr(0, 259);
        if (name.empty()) continue;
        // Which entry shows a hotkey depends on the trading library. Bound: entry 0 shows hotkey
        // 83 and entry 1 shows none. Not bound: entry 0 shows 48 and entry 1 shows 83.
        if (i == 0 || (i == 1 && !bound)) {
            const std::string key = HotkeyText(i == 0 && !bound ? 48 : 83);
            // Pads the name to 12 GBK bytes so the hotkeys line up roughly in a column. Four
            // Chinese characters are 8 bytes and get 4 blanks. A name of 12 bytes or more gets a
            // single blank, so name and key never touch.
            name += name.size() < 12 ? std::string(12 - name.size(), ' ') : std::string(" ");
            name += key;
        }
        // One more than the number in the ini: Name0 gives the item Trade1 and the command
        // MenuItem142Click(1). A skipped name leaves a gap and does not renumber the later ones.
        const int tag = i + 1;
        QAction* a = MenuItem142->addAction(G(name));
        a->setObjectName(QString::fromLatin1(("Trade" + std::to_string(tag)).c_str()));
        a->setData(tag);
        QObject::connect(a, &QAction::triggered, MenuItem142, [this, tag] { MenuItem142Click(tag); });
    }
    // Two items are always there, so more than two means at least one program was found. With none
    // of them, the menu stays only if N37 is visible.
    MenuItem142->menuAction()->setVisible(MenuItem142->actions().size() > 2 || N37->isVisible());
}

// Rebuilds the whole menu from top to bottom: the user market tree, the typed exchange groups, the
// other system groups and last the user's own blocks. It starts by emptying the menu, so it can be
// run again whenever the blocks change.
void TMFrame::BuildBlockMenu() {
    TrimMenu(N2, 0);
    // The user market tree, one item per root node.
    BlockMenuItem root;
    BlockMenuItem tmpl;
    tmpl.onClick = [this](BlockMenuItem& item) { OnBlockTreeClick(item.tag); };
    CBlockTreeMgr::Instance()->BuildMenu(root, tmpl);
    // Held in a std::function so that it can call itself for nested nodes. It captures locals by
    // reference and must not outlive this call; the click handlers it connects capture their node
    // by value instead.
    std::function<void(QMenu*, BlockMenuItem&)> add = [&](QMenu* parent, BlockMenuItem& item) {
        if (item.caption == "-") {
            parent->addSeparator();
            return;
        }
        // A node with children becomes a submenu and gets no command of its own. Only its leaves
        // can be clicked.
        if (!item.items.empty()) {
            QMenu* sub = parent->addMenu(G(item.caption));
            for (auto& child : item.items)
                add(sub, *child);
            return;
        }
        // The item keeps this raw pointer for its later click. The menu has to be rebuilt when
        // nodes of the tree are deleted or replaced, or the click would use a dead node.
        CUserMarketBaseNode* node = item.tag;
        QAction* a = parent->addAction(G(item.caption));
        QObject::connect(a, &QAction::triggered, parent, [this, node] { OnBlockTreeClick(node); });
    };
    for (auto& item : root.items)
        add(N2, *item);
    N2->addSeparator();
    // The typed exchange groups, sixteen blocks to a column (items 17, 33, 49 ... carry a bar break, which
    // the pop-up menus built from this menu show as a new column); then the other system groups.
    auto addGroup = [&](const BLOCKGROUP& g, bool typedOnly) {
        // The name is a fixed array that may be filled to its last byte with no terminator, so
        // strnlen bounds the read. The block names below are read in the same way.
        QMenu* sub = new QMenu(G(std::string(g.name, strnlen(g.name, sizeof g.name))), N2);
        int count = 0;
        for (int k = 0; k < g.count; ++k) {
            const BLOCKINFO* b = TBlockGroup::FindBlock(g.blockIds[k]);
            // Group entries whose block no longer exists are passed over. In a typed group, blocks
            // of other kinds are passed over too.
            if (!b || (typedOnly && b->kind != BLOCK_TYPED)) continue;
            const int id = b->blockId;
            QAction* a = sub->addAction(G(std::string(b->name, strnlen(b->name, sizeof b->name))));
            a->setData(id);
            if (typedOnly) SetMenuBarBreak(a, StartsMenuColumn(count));
            QObject::connect(a, &QAction::triggered, N2, [this, id] { NClick(id); });
            // Counts the items added, not the entries visited. A skipped block therefore does not
            // shift the column break, which falls on the item added when count is 16, then 32 and
            // so on.
            ++count;
        }
        if (count == 0) {
            // The submenu already has N2 as its parent but is not yet in its list, so deleting it
            // here leaves no trace. The false result tells the caller that nothing was added.
            delete sub;
            return false;
        }
        N2->addMenu(sub);
        return true;
    };
    bool anyTyped = false;
    // The |= evaluates addGroup for each typed group. A short-circuiting || would stop adding
    // groups after the first success.
    for (int i = 0; i < g_BlockGroupCount; ++i)
        if (g_BlockGroups[i].kind == GROUP_TYPED) anyTyped |= addGroup(g_BlockGroups[i], true);
    if (anyTyped) N2->addSeparator();
    for (int i = 0; i < g_BlockGroupCount; ++i)
        if (g_BlockGroups[i].kind == GROUP_SYSTEM_INI) addGroup(g_BlockGroups[i], false);
    // Has to be last: BuildUserBlockMenu looks for its old submenu only at the end of the menu.
    BuildUserBlockMenu();
}

// Replaces just the user block submenu, so MenuItem144Click can refresh it after an edit without
// rebuilding the tree and the groups.
void TMFrame::BuildUserBlockMenu() {
    const QList<QAction*> items = N2->actions();
    // The old submenu is recognised by its caption in last place. Trimming from size - 1 then
    // removes exactly that one item. On the first build the last item is something else and
    // nothing is removed.
    if (!items.isEmpty() && items.last()->text() == U("自选板块"))
        TrimMenu(N2, static_cast<int>(items.size()) - 1);
    auto* sub = new QMenu(U("自选板块"), N2);
    sub->setObjectName(QStringLiteral("UserBlocks"));
    // Starts behind as many leading blocks as the first group holds, or at 0 when there are no
    // groups. The test in the loop then drops slots not in use and kinds below BLOCK_USER.
    const int from = g_BlockGroupCount > 0 ? g_BlockGroups[0].count : 0;
    for (int i = from; i < g_BlockCount; ++i) {
        const BLOCKINFO& b = g_Blocks[i];
        if (b.kind < BLOCK_USER || !b.inUse) continue;
        // The command carries the block's id and not its index in g_Blocks, since NClick works
        // with ids.
        const int id = b.blockId;
        QAction* a = sub->addAction(G(std::string(b.name, strnlen(b.name, sizeof b.name))));
        a->setData(id);
        QObject::connect(a, &QAction::triggered, N2, [this, id] { NClick(id); });
    }
    // With no user blocks the submenu is left out altogether, so deleting the last block through
    // the editor also removes the entry.
    if (sub->isEmpty()) {
        delete sub;
        return;
    }
    N2->addMenu(sub);
}

// Gives the six menus their captions from MenuName1 to MenuName6 and shows those that have
// entries. Entries are appended, so the menus are expected to be empty on entry.
void TMFrame::BuildWebMenus() {
    QMenu* menus[6] = {N92, N91, N90, N50, N93, N25};
    for (QMenu* w : menus) {
        w->menuAction()->setText(QString());
        w->menuAction()->setVisible(false);
    }
    // An absent key reads as the default name, which ends the list.
    const std::string fallback = plat::Utf8ToGbk("网站");
    // Suppose MenuName1 and MenuName2 are set and MenuName3 is absent. The third menu then gets
    // the default name and is filled, is hidden again if it has no entries, and the loop ends
    // there. A name that is present but empty only leaves its menu hidden and the loop goes on. A
    // name equal to the default also ends the list.
    for (int n = 1;; ++n) {
        const std::string name =
            Cfg()->GetString(CFG_USERSETTING, "Web", "MenuName" + std::to_string(n), fallback);
        if (n <= 6) {
            QMenu* w = menus[n - 1];
            if (!name.empty()) {
                w->menuAction()->setText(G(name));
                w->menuAction()->setVisible(true);
                BuildWebMenu("Web", w, true);
            }
            if (n == 6 && !Cfg()->GetString(CFG_USERSETTING, "Web", "Wap", "").empty()) {
                if (!w->isEmpty()) w->addSeparator();
                QAction* a = w->addAction(U("衣袋财讯"));
                a->setObjectName(QStringLiteral("Wap"));
                QObject::connect(a, &QAction::triggered, w, [this] { N50->menuAction()->trigger(); });
            }
            // A caption without entries would open an empty list, so such a menu is hidden again
            // after filling.
            if (w->menuAction()->isVisible() && w->isEmpty()) w->menuAction()->setVisible(false);
        }
        // Tested after the menu has been handled, so the menu with the default name still gets its
        // chance. Past 6 the names are read just to find this end.
        if (name == fallback) break;
    }
}

void TMFrame::BuildWebMenu(const char* prefix, QMenu* item, bool firstLevel) {
    (void)firstLevel;
    // The position in this list gives the menu number used in the keys. A menu that is not in it
    // leaves k at 0 and the method returns without adding anything.
    QMenu* menus[6] = {N92, N91, N90, N50, N93, N25};
    int k = 0;
    for (int i = 0; i < 6; ++i)
        if (menus[i] == item) k = i + 1;
    if (!k) return;
    for (int j = 1;; ++j) {
        // The key is the prefix, the menu number and the entry number run together. The second
        // entry of the third menu is Web32, and the eleventh of the first is Web111. As the menu
        // number is a single digit, the key can be read in just one way.
        const std::string key = std::string(prefix) + std::to_string(k) + std::to_string(j);
        const std::string value = Cfg()->GetString(CFG_USERSETTING, "WEB", key, "").substr(0, 255);
        // The first empty or missing entry ends the list, so entries after a gap in the numbering
        // are not shown.
        if (value.empty()) break;
        const size_t colon = value.find(':');
        // The part before the first colon is the caption. A value without a colon is shown whole.
        QAction* a = item->addAction(G(colon == std::string::npos ? value : value.substr(0, colon)));
        // Zero-based, unlike the key: Web32 carries 1. WebClick gets the action and can read the
        // number from it.
        a->setData(j - 1);
        QObject::connect(a, &QAction::triggered, item, [this, a] { WebClick(a); });
    }
}

// Lists the sections Color0, Color1 and so on up to the first without a name. A gap hides the
// schemes after it, but it also keeps the item data running from 0 without holes, which
// ToolButton15Click relies on.
void TMFrame::BuildColorSchemeMenu() {
    N33->clear();
    auto* group = new QActionGroup(N33);
    for (int i = 0;; ++i) {
        const std::string name = Cfg()->GetString(CFG_COLORSCHEME, "Color" + std::to_string(i), "Name", "");
        if (name.empty()) break;
        QAction* a =
            OnCheckItem(N33->addAction(G(name)), i == LastTheme, N33, [this, i](bool) { ColorClick(i); });
        a->setData(i);
        group->addAction(a);
    }
}

// The item data is the zone's index in the reference manager. ReferZoneClick passes it to
// SetCurrent, so the menu must be rebuilt if the list of zones changes.
void TMFrame::BuildTimeZoneMenu() {
    N49->clear();
    auto* group = new QActionGroup(N49);
    CReferMgr& refer = ReferMgr();
    for (int i = 0; i < refer.GetCount(); ++i) {
        QAction* a = OnCheckItem(N49->addAction(G(refer.GetName(i))), i == refer.GetCurrent(), N49,
                                 [this, i](bool) { ReferZoneClick(i); });
        a->setData(i);
        group->addAction(a);
    }
}

// Opens a block by its id. An existing quote list gets it as a tab; otherwise the active pane is
// turned into a quote list with this block as its single tab. The block menu, the user blocks and
// the block nodes of the tree all end here.
void TMFrame::NClick(int blockId) {
    if (!PageContainer) return;
    if (TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_REPORT, 1)) {
        v->Activate();
        auto* r = dynamic_cast<TReport*>(v);
        // OpenBlockTab returns false when it could not add the tab, and the user is told that the
        // tabs are full. The method returns either way and does not open a second list.
        if (r && !r->OpenBlockTab(blockId)) r->ShowTabsFullMessage();
        return;
    }
    TMultiViewChild* P = ActivePane(*this);
    if (!P) return;
    VIEW_ATTR_15 a;
    // Starts from the defaults of a quote list so that the fields not set below hold sensible
    // values.
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    a.tabCount = 1;
    a.tabBlockIds[0] = static_cast<uint16_t>(blockId);
    a.currentBlock = blockId;
    // The pane's own data, where it exists, must name the same single tab before the view is
    // replaced. Mind the difference: currentBlock holds the block id in the attributes but 0 in
    // the pane data.
    if (P->paneData) {
        P->paneData->tabCount = 1;
        P->paneData->tabBlockIds[0] = static_cast<uint16_t>(blockId);
        P->paneData->currentBlock = 0;
    }
    PageContainer->ReplaceView(P->node, a, 1, 1, 0);
}

// Handles the two kinds of node in the user market tree: a stock node shows its intraday chart,
// and a node that stands for a block goes on to NClick.
void TMFrame::OnBlockTreeClick(CUserMarketBaseNode* node) {
    if (!node || !PageContainer) return;
    if (node->record.nodeKind == UMNODE_STOCK) {
        auto* stockNode = dynamic_cast<CUserMarketStockNode*>(node);
        // A stock node whose instrument has no information is ignored, so no chart is opened for
        // it.
        if (!stockNode || !stockNode->GetStkPtr().GetInfo()) return;
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
        a.viewType = VIEW_TYPE_TREND;
        a.stock = stockNode->GetStkPtr();
        a.currentBlock = TBlockGroup::FindBlockOfStock(a.stock);
        // The linked views get the stock first. Then an existing intraday view is brought forward,
        // or, when there is none, one is opened in the active pane.
        PageContainer->ShowInLinkedViews(a, PageContainer->maximizedPane != nullptr);
        if (TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_TREND, 0)) {
            BringForward(*this, v);
            SyncTickPreference(*this, v, false);
        } else {
            SyncTickPreference(*this, OpenInActive(*this, a), true);
        }
        return;
    }
    // Nodes with a negative block id stand for no block, and a click on them does nothing.
    if (node->blockId >= 0) NClick(node->blockId);
}

void TMFrame::RefreshIndex(const std::string& captionGbk) {
    // The indicator's name: the caption's start, blanks and control characters trimmed.
    std::string name = captionGbk.substr(0, 15);
    const size_t end = name.find_last_not_of(" \t\r\n");
    name = end == std::string::npos ? std::string() : name.substr(0, end + 1);
    const size_t start = name.find_first_not_of(" \t\r\n");
    name = start == std::string::npos ? std::string() : name.substr(start);
    if (name.empty()) return;
    // The name is captured by value because the lambda may run half a second after this method has
    // returned.
    auto add = [this, name] {
        // Checked again at run time: during the delay the user may have moved to another pane, and
        // the indicator must not go to a view that is not a K-line chart.
        if (TypeOf(ActivePane(*this)) != VIEW_TYPE_TECH) return;
        ChartCommand(VIEW_TYPE_TECH, "指标",
                     [&name](FrameCommandTarget* t) { return t->AddIndicator(name); });
    };
    if (TypeOf(ActivePane(*this)) == VIEW_TYPE_TECH) {
        add();
        return;
    }
    ToolButton3Click();
    // The K-line view may come up through posted page messages: the indicator follows once they are
    // handled, without a nested message loop and without holding on to the pane meanwhile.
    QTimer::singleShot(500, this, add);
}

// ---- commands of the tool bar and the 系统 menu

void TMFrame::ToolButton1Click() {
    TMultiViewChild* P = ActivePane(*this);
    if (!P) return;
    // The button has no action of its own. It leaves the meaning of Escape to the control that has
    // the focus.
    PostKeyToPane(P, Qt::Key_Escape);
}

void TMFrame::ToolButton6Click() {
    TMultiViewChild* P = ActivePane(*this);
    if (!P) return;
    if (TypeOf(P) == VIEW_TYPE_TREND) {
        // The intraday view zooms with its Up arrow: the arrow reaches the view as if typed there.
        PostKeyToPane(P, Qt::Key_Up);
        return;
    }
    // Other views get a zoom notice whose number is the direction, 1 to enlarge and -1 in
    // ToolButton7Click to reduce. The empty STKPTR means that no instrument is involved.
    P->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
}

void TMFrame::ToolButton7Click() {
    TMultiViewChild* P = ActivePane(*this);
    if (!P) return;
    if (TypeOf(P) == VIEW_TYPE_TREND) {
        PostKeyToPane(P, Qt::Key_Down);
        return;
    }
    P->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
}

// Steps to the next colour scheme and wraps around. With schemes 0 to 2 and LastTheme 2, next
// would be 3, which is greater than lastTag, so it becomes 0. With fewer than two schemes there is
// nothing to switch to.
void TMFrame::ToolButton15Click() {
    const QList<QAction*> items = N33->actions();
    if (items.size() < 2) return;
    const int lastTag = items.last()->data().toInt();
    const int next = LastTheme + 1 > lastTag ? 0 : LastTheme + 1;
    for (QAction* a : items)
        if (a->data().toInt() == next) a->setChecked(true);
    ColorClick(next);
}

// The mark is set before the early return, so the menu is right even when the scheme does not
// change. After that the order matters: colours and fonts are loaded and the view fonts created
// first, then the panes and the quote board are refreshed with them.
void TMFrame::ColorClick(int scheme) {
    for (QAction* a : N33->actions())
        if (a->data().toInt() == scheme) a->setChecked(true);
    if (scheme == LastTheme) return;
    LastTheme = scheme;
    LoadColorScheme(LastTheme);
    LoadFontScheme(LastTheme);
    CreateViewFonts();
    ForEachPane([](TMultiViewChild* p) { p->ApplyDisplaySettings(); });
    Panel3->update();
    if (PageContainer) PageContainer->update();
    MeasureQuoteBoard();
    LayoutQuoteBoard(true);
    RefillQuoteBoard();
    UpdateSubscription(false);
    DrawGrid1->update();
}

// The zone is switched first, then the open views follow. Chart views load again, while quote
// lists only need to be drawn again.
void TMFrame::ReferZoneClick(int zone) {
    ReferMgr().SetCurrent(zone);
    for (QAction* a : N49->actions())
        if (a->data().toInt() == zone) a->setChecked(true);
    ForEachPane([](TMultiViewChild* p) {
        if (IsChartView(p->attr.viewType)) p->LoadView();
        if (auto* r = dynamic_cast<TReport*>(p)) r->DrawGrid1->Invalidate();
    });
}

void TMFrame::N22Click() {
    TMultiViewChild* P = ActivePane(*this);
    if (!IsChartView(TypeOf(P))) return;
    // Passes the active pane's own type, so the command suits whichever chart view is active.
    // Panes that are not charts have been turned away above.
    ChartCommand(TypeOf(P), "数据刷新", [](FrameCommandTarget* t) { return t->RefreshData(); });
}

void TMFrame::N51Click(bool on) {
    // Saves the choice as well as applying it to the open quote lists below. The cast skips panes
    // of other kinds.
    Cfg()->SetInt(CFG_SETTING, "Parameter", "ReportGridding", on ? 1 : 0);
    const uint8_t lines = on ? 1 : 0;
    ForEachPane([lines](TMultiViewChild* p) {
        if (auto* r = dynamic_cast<TReport*>(p)) {
            r->gridLines = lines;
            r->DrawGrid1->Invalidate();
        }
    });
}

void TMFrame::N54Click() {
    TMultiViewChild* P = ActivePane(*this);
    // The command box's first button (maximise or restore) is run directly, no press is simulated.
    if (P && P->CmdBox()) P->CmdBox()->Click(0, plat::Point{0, 0});
}

// Sets the flag on the panes that exist now. Nothing is saved here.
void TMFrame::N11Click(bool on) {
    const uint8_t linked = on ? 1 : 0;
    ForEachPane([linked](TMultiViewChild* p) { p->linked = linked; });
}

void TMFrame::MenuItem90Click() {
    if (TMultiViewChild* P = ActivePane(*this)) P->Print();
}

void TMFrame::OptionsClick() {
    // The skin is noted before the dialog opens, as the settings may hold new values afterwards.
    // The comparison below then rebuilds the frame's look only when layout or skin number really
    // changed.
    const int layout = SkinLayout, skin = SkinNumber;
    if (!ShowQuoteOptions(this, PageContainer, hwnd_, 0, true, 0, STKPTR())) return;
    plat::SendMessage(hwnd_, WM_VIEW_PROPERTY_CHANGED, 0, 0);
    const int newLayout = Cfg()->GetInt(kSkinLayout),
              newSkin = Cfg()->GetInt(kSkinNumber);
    if (newLayout != layout || newSkin != skin) {
        // The new skin is selected before it is applied, and the children are laid out only once
        // the skin's layout is in place.
        SelectSkin(newLayout, newSkin);
        ApplySkinLayout();
        ApplySkin();
        LayoutChildren();
        update();
    }
    ReloadStatusBarInstruments();
}

// Opens the same options dialog with other arguments and afterwards reloads just the status bar's
// instruments, without the skin comparison of OptionsClick.
void TMFrame::C3Click() {
    if (ShowQuoteOptions(this, PageContainer, hwnd_, 3, false, 0, STKPTR(0, 0, 0)))
        ReloadStatusBarInstruments();
}

void TMFrame::ReloadStatusBarInstruments() {
    // The data centre is initialised again before the subscription is updated, so that the update
    // can take in the changed instruments. The centre and the panel may both be absent.
    if (CommonDataCenter* c = DataCenter::Instance()->Get(DC_STATUS_BAR)) c->Init(0);
    UpdateSubscription(false);
    if (Panel2) Panel2->repaint(); // the index strip
}

void TMFrame::N71Click() {
    // The menu closes and the screen settles before the snapshot is taken.
    QTimer::singleShot(500, this, [this] {
        // repaint draws at once, where update would only queue the drawing and the dialog could
        // open over a stale picture.
        repaint();
        TCaptureDlg dialog(this);
        dialog.exec();
    });
}

void TMFrame::MenuItem109Click() {
    // Goes through the normal close event, so whatever the frame does or refuses there also
    // applies to this menu item.
    close();
}

// ---- 新闻 menu

void TMFrame::N161Click() {
    if (TMultiViewChild* P = ActivePane(*this)) P->Notify(NOTIFY_INFO_MINE, STKPTR(), 0, 0);
}

// Shows exchange information in an existing view or opens one in the active pane. The attributes
// are filled in both cases, since the notice to an existing view also takes its empty stock from
// them.
void TMFrame::ShowExchangeInfo(int block) {
    if (!PageContainer) return;
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_EXINFO, &a);
    a.viewType = VIEW_TYPE_EXINFO;
    a.currentBlock = block;
    if (TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_EXINFO, 1)) {
        v->Notify(NOTIFY_SHOW_STOCK, a.stock, block, 0);
        BringForward(*this, v);
    } else {
        OpenInActive(*this, a);
    }
}

void TMFrame::N52Click() {
    // The seam is a function that is bound elsewhere and may be unset. The user then gets a
    // message instead of a failed call. The other commands that go through GetFrameSeams in this
    // way follow the same pattern.
    auto& show = GetFrameSeams().showSystemMessage;
    if (!show) {
        NotAvailable("系统消息");
        return;
    }
    show('a', "系统消息");
}

void TMFrame::N63Click() {
    auto& show = GetFrameSeams().showSystemMessage;
    if (!show) {
        NotAvailable("免责条款");
        return;
    }
    show('c', "免责公告");
}

// ---- 工具 menu

void TMFrame::MenuItem143Click() {
    // Runs each time the menu opens, as the column setup concerns quote lists alone and the active
    // pane can change in between.
    MenuItem145->setVisible(TypeOf(ActivePane(*this)) == VIEW_TYPE_REPORT);
}

void TMFrame::MenuItem144Click() {
    auto& edit = GetFrameSeams().editUserBlocks;
    if (!edit) {
        NotAvailable("板块设置");
        return;
    }
    edit();
    // Runs after the editor returns, whatever was done in it, because the editor reports nothing
    // back.
    BuildUserBlockMenu();
}

void TMFrame::MenuItem145Click() {
    if (auto* r = dynamic_cast<TReport*>(ActivePane(*this))) r->N10Click();
}

void TMFrame::Y1Click() {
    auto& dialog = GetFrameSeams().periodOrderDialog;
    if (!dialog) {
        NotAvailable("周期设置");
        return;
    }
    dialog();
}

// Offers to switch the alarms on when they are off. The result is true whatever the answer, so a
// No leaves them off and the alarm windows still open.
bool TMFrame::AskAlarmsOn() {
    if (!O1->isChecked() && Ask("预警功能已禁用。要启用吗?  ", "确认",
                                plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) == plat::IDYES)
        O1->setChecked(true);
    return true;
}

void TMFrame::S1Click() {
    AskAlarmsOn();
    if (auto& show = GetFrameSeams().showAlarmList)
        show();
    else
        NotAvailable("预警设置");
}

void TMFrame::L1Click() {
    AskAlarmsOn();
    if (auto& show = GetFrameSeams().showTriggeredAlarms)
        show();
    else
        NotAvailable("预警列表");
}

// Accepting the dialog starts the cycle quote and any other way out, including closing the window,
// stops it. The two buttons are relabelled to say so.
void TMFrame::N55Click() {
    TInputTextDlg dialog(this);
    dialog.Setup("循环报价时间设定", "请输入秒数:", nullptr, 0, 10);
    dialog.Button1->setText(U("开始循环"));
    dialog.Button2->setText(U("停止循环"));
    dialog.SetSideBySide();
    dialog.Edit1->setText(QString::number(PageTime));
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        const std::string text = dialog.Edit1->text().toStdString();
        // An emptied field keeps the previous time and still starts the cycle with it. Only a
        // typed value is saved.
        if (!text.empty()) {
            // Its leading digits, at most a day of seconds (ten digits never wrap).
            PageTime = LeadingNumber(text, 0, kMaxPageSeconds);
            Cfg()->SetInt(CFG_SETTING, "Parameter", "PageTime", PageTime);
        }
        // A time of 0 means off, even though the start button was pressed. Typing 30 stores 30 and
        // starts the cycle.
        CycleQuoteOn = PageTime != 0;
    } else {
        CycleQuoteOn = false;
    }
    // The click has already flipped the item's check, so the mark is set again from the real
    // state.
    N55->setChecked(CycleQuoteOn);
}

void TMFrame::OptionFiltClick() {
    if (auto& show = GetFrameSeams().showOptionFilter)
        show(this);
    else
        NotAvailable("期权筛选");
}

void TMFrame::NotAvailable(const char* captionUtf8) {
    ShowMessage(std::string(captionUtf8) + "在本版本中尚未提供。  ", "提示",
                plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
}
