// TMFrame: the program's one main window. It starts and stops the program, routes the window messages,
// real-time updates and timers to the panes and the other subsystems, keeps the real-time subscription,
// and hosts the menu bar, tool bar, page bar, status bar and quote board.
#pragma once

#include "controls/Gridbase.h"
#include "controls/Ownerdrawpanel.h"
#include "foundation/EArray.h"
#include "foundation/EMenuBar.h"
#include "foundation/FrameHost.h"
#include "marketdata/MarketData.h"
#include "platform/AppMessages.h"
#include "platform/Canvas.h"
#include "platform/Types.h"
#include "platform/WindowGone.h"
#include "views/Mvmain.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct QZMSGPKG;

class QAction;
class QMenu;
class EToolTip;
class CUserMarketBaseNode;
class LineToolPalette;
class TBlockGroup;
class Thotkeydlg;
class TDataIO;
class TPageBar;
class LinkControl;
struct BLOCKINFO;

inline constexpr uint32_t WM_INDEX_CHANGED = plat::WM_USER + 1101;
inline constexpr uint32_t WM_INDEX_PARAM_CHANGED = plat::WM_USER + 1102;
inline constexpr uint32_t WM_SETTINGS_CHANGED = plat::WM_USER + 1104;
inline constexpr uint32_t WM_OPEN_TRADING = plat::WM_USER + 1105;
inline constexpr uint32_t WM_START_INFO_CLIENT = plat::WM_USER + 1502;
inline constexpr uint32_t WM_SHOW_ALARMS = plat::WM_USER + 1506;
inline constexpr uint32_t WM_SCROLL_MESSAGE = plat::WM_USER + 1524;
inline constexpr uint32_t WM_LINK_VIEWS = plat::WM_USER + 1527;
inline constexpr uint32_t WM_OVERLAY_FAILED = plat::WM_USER + 1532;
inline constexpr uint32_t WM_PEER_NOTIFY = plat::WM_USER + 1541;
inline constexpr uint32_t WM_TRADE_EVENT = plat::WM_USER + 1542;
inline constexpr uint32_t WM_ORDER_FOCUS = plat::WM_USER + 1543;
inline constexpr uint32_t WM_BLOCK_DELETED = plat::WM_USER + 1603;
inline constexpr uint32_t WM_RELOAD_ACTIVE_CHART = plat::WM_USER + 1605;
inline constexpr uint32_t WM_VIEW_PROPERTY_CHANGED = plat::WM_USER + 1606;
inline constexpr uint32_t WM_SERVICE_CLOSE = plat::WM_USER + 514;
// To a news pane: show one item (wParam the news type, lParam the item's id).
inline constexpr uint32_t WM_NEWS_SHOW_ITEM = plat::WM_USER + 1;

// The skin's colours the frame paints with.
struct FrameSkinColors {
    plat::Color toolBarTop = 0xFFFFFF, toolBarBottom = 0xFFFFFF, toolBarMask = 0xFFFFFF;
    plat::Color pageBarTop = 0xFFFFFF, pageBarBottom = 0xFFFFFF, pageBarSelectedTop = 0xFFFFFF,
                pageBarSelectedBottom = 0xFFFFFF, pageBarNormalTop = 0xFFFFFF, pageBarNormalBottom = 0xFFFFFF;
    plat::Color pageBarText = 0, pageBarHotText = 0;
    plat::Color statusCol = 0, statusText = 0, statusTextRed = 0, statusTextGreen = 0, statusTextYellow = 0;
    plat::Color splitter = 0xFFFFFF;
    plat::Color windowBorderOuter = 0, windowBorderMiddle = 0xFFFFFF, windowBorderInner = 0xFFFFFF;
    plat::Color hotBackground = 13041111, ctrlBorder = 0;
};

// One tool button of the frame's tool bar.
struct FrameToolButton {
    std::string name;    // the designer's name: ToolButton4, LineBtn, Cycle1 ...
    std::string hint;    // UTF-8
    int imageIndex = -1; // cell of toolbar.bmp
    bool visible = true;
    bool down = false; // pressed or checked
    bool separator = false;
    bool wrap = false; // the next button starts a new row
    int tag = 0;
    QRect rect;
    std::function<void()> onClick;
};

// The frame's tool bar: buttons laid out in rows, painted by the frame.
class TFrameToolBar : public QWidget {
public:
    explicit TFrameToolBar(QWidget* parent);
    FrameToolButton* Add(const std::string& name, const std::string& hint, int image,
                         std::function<void()> click);
    FrameToolButton* AddSeparator(const std::string& name);
    FrameToolButton* Find(const std::string& name);
    std::vector<FrameToolButton>& Buttons() { return buttons_; }
    void Relayout();
    int ButtonWidth = 28, ButtonHeight = 22;
    bool Vertical = false; // one button per row
    // Paints the bar (background, then each button).
    std::function<void(plat::Canvas& dc, const plat::Rect& r)> OnAdvancedCustomDraw;
    std::function<void(plat::Canvas& dc, const FrameToolButton& b, bool hot, bool pressed)>
        OnAdvancedCustomDrawButton;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::vector<FrameToolButton> buttons_;
    int hot_ = -1;
    int pressed_ = -1;
};

// A plain splitter bar that reports where it was dragged to.
class TFrameSplitter : public QWidget {
public:
    TFrameSplitter(QWidget* parent, bool vertical);
    plat::Color Color = 0xFFFFFF;
    int MinSize = 30;
    std::function<void(int delta)> OnMoved; // pixels the bar moved: right/down positive
    // A red line of text over the bar (the trading link's state over the docked trading panel); the frame
    // gives a bar with a notice the height of the line.
    QString Notice;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool vertical_;
    int start_ = -1;
};

// The quote board's grid: its cards touch (no grid lines between cells) and share their frame lines.
class TQuoteBoardGrid : public controls::TGridBase {
public:
    explicit TQuoteBoardGrid(QWidget* parent) : controls::TGridBase(parent) {}

protected:
    int RowAdvance(int r) const override { return RowHeights(r); }
    int ColAdvance(int c) const override { return ColWidths(c); }
};

// The frame's size rules for a work area: where and how large it is when maximised, the restored
// rectangle it gets the first time, and its minimum size before and after the user has restored it.
struct FrameSizeRules {
    QRect maximized;
    QRect firstRestore;
    QSize minimum;
};
FrameSizeRules GetFrameSizeRules(const QRect& workArea, bool restoredOnce);

// The width the index strip takes of the room left of the page name: its own width when that fits,
// else only as many whole index quotes as fit (a quote cut in half by the page name is shown by none).
int IndexStripWidth(int stripWidth, int room);

// What one index slot of the status bar shows: the texts (GBK) and the colour of price and change.
struct StatusIndexSlot {
    bool shown = false;  // the slot has a security
    bool quoted = false; // its market is loaded: the figures follow the name
    std::string name, last, change, figure;
    plat::Color priceColor = 0;
};

// What one card of the quote board shows (texts GBK): the member's name, the time of its last quote,
// the last price split into the head and the enlarged tail, and the low and high.
struct QuoteCard {
    STKPTR stock;
    std::string name, time, head, tail, low, high;
    plat::Color tailColor = 0;
};

// A node of the status-bar ticker.
struct TickerNode {
    int width = 0;    // pixels
    std::string text; // GBK
};

class TMFrame : public QWidget {
public:
    explicit TMFrame(const FrameStartOptions& options);
    ~TMFrame() override;

    // ---- life cycle (start-up and shut-down)
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    bool RunLogin(int mode);
    bool Started() const { return started_; }
    // Ends the program as a confirmed exit does, with no question (a desktop logout, the main window
    // taken away by the window system): every dialog, menu and question stands down first, then the
    // frame closes as its owner ends it, saving what a close saves.
    void EndWithoutQuestions();

    // ---- window messages and the real-time road
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam);
    void OnDataNotify(plat::WParam wParam, plat::LParam lParam);
    // Hands the quotes of this turn to every ready pane (each security once, last pane to first); done
    // by a message the first quote of a turn posts, and before a market's tables are reset or reloaded.
    void DeliverQuotes();
    void ResetMarketQuotes(uint8_t market);
    void ReinitStatusBarQuotes(int market);
    void OnMarketReinit(int market);
    void OnInfoNotify(plat::WParam wParam, plat::LParam lParam);
    void OnLinkState(plat::WParam wParam, plat::LParam lParam);
    void OnSettingsChanged(plat::LParam what);
    void OnScrollMessage(const void* record);
    void TakeNewsFlashes(); // the news flashes among the real-time messages just received
    void OnVersionNotice();
    void C1Click();

    // ---- timers
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void LoadRefreshSettings();
    void StepConnectionIndicator();
    // The connection indicator goes dark with the hint 未联机 (its tool tip).
    void ShowLinkOffline();

    // ---- subscription
    void UpdateSubscription(bool incremental);
    // Where the trading panel is: docked at the bottom of the client area or floating in a window of its
    // own, shown or hidden. Every command that shows, hides, floats or docks the panel ends here; the
    // trading menu item's check and the 交易 tool button show exactly what it leaves.
    void PlaceTradePanel(bool floating, bool shown);
    bool TradePanelFloating() const { return tradePanelFloating_; }
    bool TradePanelShown() const { return tradePanelShown_; }
    // The docked panel's height as the user (the bar above it) or the settings chose it; a short client
    // area shows less of it for a while without changing it.
    int TradePanelHeight() const { return tradePanelHeight_; }
    void SetTradePanelHeight(int height);
    static void AddSubscription(EArray<STKMS>* list, const STKPTR& s);
    static void AddSubscriptionByCode(EArray<STKMS>* list, uint8_t market, const char* code);

    // ---- chrome: skin, tool bar, status-bar layout, full screen
    void ApplySkinLayout();
    void ApplySkin();
    void StatusBarResize();
    void SetToolGroupVisible(bool show, int group);
    void ToolButton15Click(); // 显示风格: the next colour scheme
    // Posts a page message about the active pane to the page (nothing without one).
    void PostToActivePane(uint32_t msg);
    // The commands of checkable items take the item's new check (foundation/CheckItems.h); a command
    // asked for another way fires its item.
    void MenuItem95Click(bool on);  // 全屏显示 (N4 the same)
    void MenuItem100Click(bool on); // 工具栏 (N5 the same)
    void MenuItem103Click(bool on); // 状态栏 (N6 the same)
    void Panel9Resize();
    void ToolBar1AdvancedCustomDraw(plat::Canvas& dc, const plat::Rect& r);
    void ToolBar1AdvancedCustomDrawButton(plat::Canvas& dc, const FrameToolButton& b, bool hot, bool pressed);
    // Where the frame's border gives resize zones (client coordinates); 1 (client) elsewhere.
    int NcHitTest(int x, int y) const;
    // The same for a screen point packed as the hit-test message carries it (signed 16-bit x and y).
    int NcHitTestScreen(plat::LParam point) const;
    // The minimum size, and the first time the restored rectangle, from the size rules.
    void ApplyMinMaxInfo();

    // ---- status bar panels
    void Panel2Draw(plat::Canvas& dc, const plat::Rect& r);
    void Panel1Draw(plat::Canvas& dc, const plat::Rect& r);
    void Panel3Draw(plat::Canvas& dc, const plat::Rect& r);
    void Panel5Draw(plat::Canvas& dc, const plat::Rect& r);
    void Panel6Draw(plat::Canvas& dc, const plat::Rect& r);
    void DrawIndexSlot(int slot, plat::Canvas& dc, const plat::Rect& r);
    StatusIndexSlot IndexSlotContent(int slot) const;
    // Copies the panel's slice of the status-bar background (from x in the background) into r.
    void CopyStatusBackground(plat::Canvas& dc, const plat::Rect& r, int sourceX) const;
    void Panel2DblClick(int x);
    // The security in the page's intraday pane (one is made when the page has none), in the tick-chart
    // mode of 闪电图优先.
    void ShowStockTrend(const STKPTR& stock);
    void Panel1DblClick(int x);
    void Panel3Click();
    void FormResize();

    // ---- quote board
    void MeasureQuoteBoard();
    void LayoutQuoteBoard(bool fitWidth);
    void RedrawQuoteBoardStock(uint32_t key);
    void RefillQuoteBoard();
    void DrawGrid1DrawCell(int col, int row, const plat::Rect& r, plat::Canvas& dc);
    // The card of the block member at index; false when there is none (no block, beyond the members,
    // or a security that does not resolve).
    bool QuoteBoardCard(int index, QuoteCard* card) const;
    void DrawGrid1Click();
    void DrawGrid1DblClick();
    void N34Click();             // 选择商品
    void N110Click(int columns); // 1列 2列 3列
    void Q1Click(bool on);       // 报价排
    void N41Click();             // 关闭
    void Splitter1Moved();
    int QuoteBoardColumns() const;

    // ---- pages (page commands and the page bar)
    void RebuildPageMenus(int value);
    void OpenPageClick(QObject* sender, int tag);
    void ToolButton23Click(bool shift); // page cycling
    void ToolButton4Click();            // 起始页
    void N10Click();                    // 新建页面
    void N12Click();                    // 保存页面
    void N19Click();                    // 另存页面
    void N53Click();                    // 页面管理
    void N17Click(bool on);             // 自动保存页面
    bool AskSaveUnsavedPage();          // the save question; false ends the command
    bool CheckEmptyPanes();             // false (with the message) when a pane is empty
    std::string CurrentPagePath() const;
    void ShowPageName(); // the page-name panel shows the page on screen
    void SavePageAs();   // the save form of the page manager, then a new user page

    // ---- hot keys and command dispatch
    // Carries out one hot-key command (1 to 83) against the page and its active pane.
    void ExecHotkeyCommand(int8_t command);
    // A quote list of the page shows the block (-1: none); that pane, or null without a page.
    TMultiViewChild* OpenBlockInQuoteList(int block);
    void WMActivate(bool active);
    void WMNCMouseMove();
    // Menu captions and tool-button hints follow the hot keys.
    void UpdateMenuHotkeys();
    void N1Click();  // the 系统 menu opens
    void N35Click(); // 热键定义
    void N47Click(); // 快捷键
    // The text of a command's hot key as captions show it.
    static std::string HotkeyText(int command);

    // ---- keyboard and mouse routing
    void OnAppMessage(plat::AppMessage& msg, bool& handled);
    // The one rule of the keys: the frame's hot keys and keyboard search act only while no dialog or
    // pop-up is up and the focus is outside a box that keeps its keys; in a window of the program's own
    // beside the main window only its function keys and typed codes are the frame's.
    bool KeysAreTheFrames(const QWidget* focus, const plat::AppMessage& msg) const;
    void OnAppHint(const std::string& hint, plat::Point screen);
    // A chart's tip below the screen point, moved above it and to the left where it would pass the
    // frame's bottom or right edge; an empty text hides it.
    void ShowChartTip(const std::string& textUtf8, int screenX, int screenY);
    void SwitchChartCycle(uint8_t cycle);
    // The keyboard search opened by a typed character, and what the user chose in it.
    // The keyboard search pop-up at the lower right corner of the window it serves: the main window, or
    // the security picker the character was typed in.
    void RunKeyboardSearch(uint32_t character, plat::LParam lParam, QWidget* over = nullptr);
    void ApplySearchResult(const struct KeyboardSearchResult& r, int viewType);

    // ---- dynamic menus
    void BuildTradeProgramMenu();
    void BuildBlockMenu();
    void BuildUserBlockMenu();
    void BuildWebMenus();
    void BuildWebMenu(const char* prefix, QMenu* item, bool firstLevel);
    void BuildColorSchemeMenu();
    void BuildTimeZoneMenu();
    void NClick(int blockId);
    void OnBlockTreeClick(CUserMarketBaseNode* node);
    void RefreshIndex(const std::string& captionGbk);
    // The indicator list of 选择指标 (I1) and of 特色功能 (N82).
    void BuildIndexList(QMenu* list);

    // ---- menu and tool-button commands
    void ToolButton1Click();          // 后退
    void ToolButton6Click();          // 放大
    void ToolButton7Click();          // 缩小
    void N22Click();                  // 数据刷新
    void N51Click(bool on);           // 报价网格
    void N54Click();                  // 窗口放大还原
    void N11Click(bool on);           // 联动
    void N71Click();                  // 屏幕截图
    void MenuItem90Click();           // 打印
    void MenuItem109Click();          // 退出系统
    void N161Click();                 // 信息地雷
    void ShowExchangeInfo(int block); // 上证信息 0, 深证信息 2
    void N52Click();                  // 系统消息
    void N63Click();                  // 免责条款
    void MenuItem143Click();          // the 工具 menu opens
    void MenuItem144Click();          // 板块设置
    void MenuItem145Click();          // 报价栏目
    void Y1Click();                   // 周期设置
    void ReferZoneClick(int zone);
    void ColorClick(int scheme);
    void S1Click(); // 预警设置
    void L1Click(); // 预警列表
    bool AskAlarmsOn();
    void N55Click();         // 循环报价
    void OptionFiltClick();  // 期权筛选
    void MenuItem170Click(); // 用户信息
    void N72Click();         // 关于
    void OptionsClick();     // 选项: the display options
    void C3Click();          // 自定义 of the status bar's pop-up: its instruments
    // The status bar's instruments read again, subscribed and shown.
    void ReloadStatusBarInstruments();

    // ---- chart and analysis commands
    void ToolButton3Click(); // K线图
    void CycleTrendClick();  // 走势图
    void CycleClick(int tag);
    void MenuItem119Click(int tag); // the period items of 变换周期
    void LineBtnClick();
    // The line tool box at its place by the frame's right edge (first use and every resize).
    void PlaceLineToolBox();
    void MenuItem128Click(); // 画线工具 opens
    void LineClick(int tag);
    void Line28Click(bool on); // 螺历
    void MenuItem117Click(); // 分析 opens
    void N70Click();         // 特色功能 opens
    void N81Click();         // 指标管理
    void HistoryRecall(int tag);
    void N75Click(); // 价量分布
    void N76Click(); // 商品叠加 of 特色功能
    void N77Click(); // 套利分析 of 特色功能
    void N78Click(); // 指标管理 of 特色功能
    void N65Click(); // 商品叠加
    void A1Click();  // 套利分析
    // A command of the active K-line (or chart) pane's own menu; says so when the view lacks it.
    bool ChartCommand(int viewTypes, const char* captionUtf8,
                      const std::function<bool(class FrameCommandTarget*)>& run);

    // ---- test tools
    void O3Click();  // 模拟市场开盘
    void N84Click(bool on); // 服务端优先
    void OnAvgCalcModeClick(QAction* item);
    // The intraday series' average line follows 均价计算模式 (服务端优先 and the checked mode).
    void ApplyAvgCalcMode();
    void KH1Click(bool on); // K线根数折半: the K-line series builder halves its bars
    void T2Click(bool on);  // K线仅历史数据: the K-line series builder leaves today's bar out
    void N111Click();       // 市场时间-1

    // ---- trading panel toggle
    // 网上交易 (N37): the panel shown or hidden (storing its placement for the account logged in, or for
    // loggedOutInvestor when the panel's close has just ended that account's session).
    void N37Click(bool show, const std::string* loggedOutInvestor = nullptr);
    // The tool button 交易 and the trading command from elsewhere (F12, messages): N37 fires, showing a
    // hidden panel and hiding a shown one.
    void ToolButton17Click();

    // ---- companion programs and web links
    void MenuItem142Click(int tag); // the external order program of an item's Tag (0: none)
    void WebClick(QAction* item);
    void ApplyHelpMenuSwitches();  // which help items show, from the settings
    void MenuItem167Click();       // 使用说明
    void N66Click();               // 常见问题
    void F1Click();                // 意见反馈
    void N21Click();               // 计算器
    void MenuItemNetDetectClick(); // 网络诊断
    void N24Click();               // 自动升级
    void N67Click();               // 颜色字体
    void N64Click();               // 青禾伴服务: the online-service client of OnlineSrvMode
    void N30Click();               // 我的目录: the user data folder in the file manager
    void FillAboutLabels();        // the trading panel's information page from the user settings
    // Shows or hides a browser bar (its class id as text) in the desktop's open browser windows.
    void ShowIE(const std::string& classId, bool show);
    // Opens a web address: the browser, else the desktop's handler; says so when neither starts.
    bool OpenWebAddress(const std::string& address);
    // Says that a command is not part of this build.
    void NotAvailable(const char* captionUtf8);

    // ---- the frame's broadcasts
    // Every ready, non-empty pane, last to first.
    void NotifyAllViews(int code, STKPTR stock, int param, intptr_t extra);
    template <typename F> void ForEachPane(F&& f);

    plat::WndHandle Handle() const { return hwnd_; }
    QMenu* MainMenu() const { return mainMenu_.get(); }
    void ShowMessage(const std::string& text, const char* title, uint32_t style);
    int Ask(const std::string& text, const char* title, uint32_t style);

    // ---- members several parts share
    TMultiViewMain* PageContainer = nullptr;
    std::unique_ptr<EMenuBar> MenuBar;
    std::unique_ptr<TBlockGroup> BlockGroup;
    std::unique_ptr<TDataIO> MarketLoader;
    std::string BrandText; // GBK
    bool ClosingSilently = false;
    bool RestartRequested = false;
    bool CycleQuoteOn = false;
    int ServerTimeMinutes = 0;
    BLOCKINFO* QuoteBoardBlock = nullptr;
    int QuoteBoardBlockId = -1;
    FrameSkinColors SkinColors;
    QImage ToolBarBitmap, StatusBarBitmap;
    int ToolBarImageWidth = 16, ToolBarImageHeight = 16;
    // Tick of the last wheel step in a quote list or of the last change of what a pane shows (0 = none);
    // Timer2 asks for the subscription once 350 ms have passed without another.
    uint32_t WheelDebounceTick = 0;
    void DeferSubscriptionUpdate();
    std::list<TickerNode> TickerMessages;
    int TickerOffset = 0;
    bool TradeLogOpen = false;
    std::unique_ptr<LinkControl> Link; // the reconnect countdown and the re-login thread
    std::string PageNameText;          // GBK, the name of the page on screen (the page-name panel)
    std::unique_ptr<EToolTip> Tooltip; // the hints of the frame's controls
    std::unique_ptr<LineToolPalette> LineToolBox;
    int LineToolSelection = -1;
    Thotkeydlg* HotkeyHelp = nullptr; // 快捷键说明, kept while shown

    // Timer state.
    uint32_t TickCounter = 0;
    uint32_t LastSortTick = 0, LastPageTick = 0, LastRefreshTick = 0;
    int SortTime = 30, PageTime = 15, RefreshTime = 30;
    uint32_t MarketCountdown[128] = {};
    bool SimulatedOpen = false;
    bool Timer1Enabled = false, Timer2Enabled = false, Timer3Enabled = false;
    int PrevServerTimeMinutes = -1;

    // ---- components
    std::unique_ptr<QMenu> mainMenu_;
    QMenu *N1 = nullptr, *N7 = nullptr, *N2 = nullptr, *MenuItem117 = nullptr, *N18 = nullptr, *N70 = nullptr,
          *MenuItem142 = nullptr, *MenuItem143 = nullptr, *MenuItem166 = nullptr, *N8 = nullptr,
          *N92 = nullptr, *N91 = nullptr, *N90 = nullptr, *N50 = nullptr, *N93 = nullptr, *N25 = nullptr;
    QAction *C1 = nullptr, *N10 = nullptr, *N12 = nullptr, *N19 = nullptr, *N53 = nullptr, *N17 = nullptr;
    QAction *T1 = nullptr, *MenuItem94 = nullptr, *N51 = nullptr, *MenuItem100 = nullptr,
            *MenuItem103 = nullptr;
    QAction *MenuItem95 = nullptr, *Q1 = nullptr, *O1 = nullptr, *N37 = nullptr, *N4 = nullptr, *N5 = nullptr,
            *N6 = nullptr;
    QAction* ExitItem = nullptr;
    // Items of the menus that commands, captions and checks reach (their designer names).
    QAction *N54 = nullptr, *N11 = nullptr, *N57 = nullptr, *N65 = nullptr, *A1 = nullptr, *CtrlR1 = nullptr,
            *S2 = nullptr, *N26 = nullptr, *F101 = nullptr, *N161 = nullptr, *N44 = nullptr, *N45 = nullptr,
            *N55 = nullptr, *N22 = nullptr, *S1 = nullptr, *L1 = nullptr, *N42 = nullptr, *N43 = nullptr,
            *N40 = nullptr, *R1 = nullptr, *R2 = nullptr, *V1 = nullptr, *P1 = nullptr, *L2 = nullptr,
            *N81 = nullptr, *MenuItem145 = nullptr, *N61 = nullptr, *N84 = nullptr, *N86 = nullptr,
            *N87 = nullptr, *N88 = nullptr, *KH1 = nullptr, *T2 = nullptr, *Line28 = nullptr, *N47 = nullptr;
    QAction *MenuItem167 = nullptr, *N66 = nullptr, *N62 = nullptr, *N63 = nullptr, *MenuItem170 = nullptr,
            *N68 = nullptr, *N64 = nullptr, *F1 = nullptr, *N72 = nullptr;
    QMenu *N39 = nullptr, *D1 = nullptr, *I1 = nullptr, *N82 = nullptr, *N33 = nullptr, *N49 = nullptr,
          *MenuItem128 = nullptr, *TestTool = nullptr, *G1 = nullptr, *CycleMenu = nullptr;
    std::vector<QAction*> PeriodItems; // the items of 变换周期 with their cycles as data
    std::vector<QAction*> LineItems;   // Line1 to Line29 (index = Tag - 1)
    std::unique_ptr<QMenu> PopupMenu1, PopupMenu2, PopupMenu3;
    QAction *N110 = nullptr, *N210 = nullptr, *N310 = nullptr;

    QWidget* Panel9 = nullptr; // menu-bar host
    TFrameToolBar* ToolBar1 = nullptr;
    QWidget* PagePanel = nullptr;
    TPageBar* PageBar = nullptr;
    controls::TOwnerDrawPanel* PageLeftPanel = nullptr;
    QWidget* ClientArea = nullptr; // the page, the quote board and the trading panel
    controls::TGridBase* DrawGrid1 = nullptr;
    TFrameSplitter* Splitter1 = nullptr;
    QWidget* Panel7 = nullptr; // the trading panel's place
    TFrameSplitter* Splitter2 = nullptr;
    QWidget* StatusBar = nullptr;
    controls::TOwnerDrawPanel *Panel2 = nullptr, *Panel1 = nullptr, *Panel3 = nullptr, *Panel5 = nullptr,
                              *Panel6 = nullptr;
    int Panel5Tag = 0; // connection indicator: 0 offline, >0 normal, <0 congested
    int QuoteBoardColWidth = 0, QuoteBoardRowHeight = 0;

    // Lays the frame's children out (menu bar, bars, client area, status bar) for the current layout.
    void LayoutChildren();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    // Steps of construction.
    void CreateComponents();
    void CreateLinkControl();
    void InstallBlockServices();
    void InstallPaneHooks();
    // Steps of the start-up sequence.
    void StartPushLinkOfLogin();
    void ApplyMenuChecks();
    void RestoreQuoteBoard();
    void ShowOnlineServiceItem();
    void BuildMenus();
    // One step per menu of the menu bar, in its order, then the pop-ups.
    void BuildSystemMenu(QMenu* m);
    void BuildPageMenu(QMenu* m);
    void BuildAnalysisMenu(QMenu* m);
    void BuildCycleMenu();
    void BuildOverlayScaleMenu();
    void BuildAxisMenus();
    void BuildAdjustMenu();
    void BuildLineToolMenu();
    void BuildHistoryRecallMenu();
    void BuildNewsMenu(QMenu* m);
    void BuildFeatureMenu(QMenu* m);
    void CreateWebMenus(QMenu* m);
    void BuildTradeMenu(QMenu* m);
    void BuildToolsMenu(QMenu* m);
    void BuildTestToolMenu();
    void BuildHelpMenu(QMenu* m);
    void BuildPopupMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildQuoteBoard();
    void CreatePageContainer(int mode, const std::string& path);
    void ApplyWindowPlacement();
    void StoreSettings(bool tradePanelFloatsLoggedIn);
    void OnDataQuote(plat::WParam kind, plat::LParam record);
    // The push client's receiver of security updates and of the end of a read (the frame as context):
    // the quotes of a read reach the panes when its frames are done.
    static void ReceiveQuote(void* frame, uint32_t kind, const QZMSGPKG* slot);
    static void QuotesReadEnd(void* frame);
    // Adds a security's update to the quotes of the turn that wait for the panes.
    void NoteQuoteForPanes(const STKPTR& stock, uint32_t flags);
    void OnMarketState(plat::LParam lParam);
    void StartMessageCompanion();

    // The quotes of the turn for the panes: each security once, found through its mark (per market, per
    // security: the turn it last changed in and its place among them).
    std::vector<QuoteChange> turnQuotes_;
    QuoteTurn::Marks turnMarks_;
    uint32_t turn_ = 1;
    bool deliveryPosted_ = false;
    bool readOpen_ = false; // quotes come from a read whose end the push client tells

    FrameStartOptions options_;
    plat::WndHandle hwnd_ = 0;
    bool started_ = false;
    bool closed_ = false;
    bool askingToClose_ = false;  // the close question is up
    QPointer<QWindow> ownWindow_; // the platform window watched for its close and its end
    std::unique_ptr<plat::WindowGoneWatch> windowGone_; // its end by another client of the window system
    bool restoredOnce_ = false;
    bool fullScreen_ = false;
    bool tradePanelFloating_ = false;
    bool tradePanelShown_ = false;
    int tradePanelHeight_ = 0;
    QRect fullScreenSaved_;
    Qt::WindowStates fullScreenSavedState_;
};

// An investor id that may name the account's settings folder: one plain file name (plat::IsPlainFileName).
bool IsPlainInvestorId(const std::string& id);

// Asks every running online-service client (the program "..\k4kclient\k4kclient.exe" of this
// installation, no other program of that name) to close: WM_SERVICE_CLOSE is posted to its windows; the
// frame does not wait for it.
void StopOnlineServiceClient();

// One second of the connection indicator: the next Tag from the current one (0 offline, > 0 normal,
// < 0 congested; the absolute value is the lit character of the title); hintChanged when the state
// text changes.
int NextIndicatorTag(int tag, bool congested, int titleLength, bool* hintChanged);

template <typename F> void TMFrame::ForEachPane(F&& f) {
    if (!PageContainer) return;
    for (int i = PageContainer->panes.GetCount() - 1; i >= 0; --i)
        f(PageContainer->panes.GetAt(i));
}

// The frame for the entry point.
std::unique_ptr<MainFrameHost> CreateMainFrame(const FrameStartOptions& options);
