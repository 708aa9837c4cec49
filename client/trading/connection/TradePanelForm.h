// The trading panel in the frame's trading place: the login page, the text page of the login (texts to
// confirm, the statement, the broker notice) and the trading page with the orders, fills and positions
// lists; a strip of buttons to float, hide, lock and close it. It is the surface the trading engines
// write to (TradePanelView) and passes the user's clicks to them.
#pragma once

#include "trading/connection/TradePanelView.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QTabBar;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTreeWidget;
class QSplitter;
class TMFrame;
class TradeBankPage;
class TradeInOutPage;
class TradeListsArea;
class TradeQueryPage;

class TradePanelForm : public QWidget, public TradePanelView {
public:
    TradePanelForm(TMFrame* frame, QWidget* place);
    ~TradePanelForm() override;

    // TradePanelView
    void SetText(TradeCtl c, const std::string& text) override;
    void SetLinkedText(TradeCtl c, const std::string& text) override;
    std::string Text(TradeCtl c) override;
    void SetTone(TradeCtl c, TradeTone tone, int pointSize = 0) override;
    void SetVisible(TradeCtl c, bool visible) override;
    bool Visible(TradeCtl c) override;
    void SetEnabled(TradeCtl c, bool enabled) override;
    bool Enabled(TradeCtl c) override;
    void SetChecked(TradeCtl c, bool checked) override;
    bool Checked(TradeCtl c) override;
    void Focus(TradeCtl c) override;
    void PutCursorOn(TradeCtl c) override;
    void SetBackground(TradeCtl c, uint32_t rgb) override;
    int ItemCount(TradeCtl c) override;
    std::string ItemText(TradeCtl c, int index) override;
    void AddItem(TradeCtl c, const std::string& text) override;
    void SetItem(TradeCtl c, int index, const std::string& text) override;
    void DeleteItem(TradeCtl c, int index) override;
    void ClearItems(TradeCtl c) override;
    int Selected(TradeCtl c) override;
    void Select(TradeCtl c, int index) override;
    int ListCount(TradeList l) override;
    std::string ListCell(TradeList l, int row, int col) override;
    void SetListCell(TradeList l, int row, int col, const std::string& text) override;
    intptr_t ListData(TradeList l, int row) override;
    void InsertListRow(TradeList l, int at, intptr_t data, const std::vector<std::string>& cells) override;
    void DeleteListRow(TradeList l, int row) override;
    void MakeListRowVisible(TradeList l, int row) override;
    int ListSelected(TradeList l) override;
    void RefillList(TradeList l) override;
    bool OrdersCancellableOnly() override;
    int TradesSummingMode() override;
    void XPRadioButton6Click() override;
    void LayOut() override;
    bool PanelVisible() override;
    void ShowPanel() override;
    void FocusOrderPanel() override;
    void RefocusTradePanel() override;
    void UpdateSubscription() override;
    void SetAppTitle(const std::string& title) override;
    void ShuffleSoftKeys() override;
    // A soft key pressed: a digit is appended to the password while it is shorter than what the login
    // sends; ←退格 takes the last character away. Nothing while the password box is disabled.
    void SoftKeyClicked(const QString& caption);

    TMFrame* Frame() const { return frame_; }
    // The panel floats in a window of its own (true) or is docked in the frame. byUser: the float button
    // (the choice is remembered as FloatUI); a dock by the program (logging out) leaves FloatUI set, so the
    // next login floats the panel again.
    void SetFloating(bool floating, bool byUser = true);
    void ApplyFloatSetting() override;
    void DockAtSessionEnd() override { SetFloating(false, false); }
    void CloseByUser() override;
    bool LaterPartsPending() const override { return partsPending_; }
    bool Floating() const { return floating_; }
    // 隐藏 (and the floating window's close): hidden as the frame's trading command hides it.
    void Hide();
    // The panel's window where the frame placed it (TMFrame::PlaceTradePanel): into the docked place, or
    // out into a window of its own at the floating rectangle, shown or hidden.
    void FollowPlace(bool floating, bool shown);
    // The lists stand side by side (true) or one above the other, with their shares (millionths).
    void ArrangeLists();
    QSplitter* ListsSplitter() const { return lists_; }
    QTreeWidget* ListWidget(TradeList l) const;
    // A control of the panel; one of the parts built later (the order entry) is built at its first use.
    QWidget* Control(TradeCtl c) const;
    // A click on the confirmation list: the 操作 column of a row with a code deletes its item.
    void ConfirmListClicked(const QPoint& at);
    // Which of the pages shows now: 0 login, 1 text, 2 trading, 3 the confirmation of automatic orders.
    int ShownPage() const;
    // The order entry's controls on the trading page, addressed by the engines like the panel's own.
    // The two contract boxes of the normal and keyboard panels show their prompt while empty.
    void RegisterControl(TradeCtl c, QWidget* w);
    // Where the order entry puts its panels (left of the lists) and its quick-deal bar (above them).
    QWidget* OrderPlace() const { return orderPlace_; }
    QWidget* BarPlace() const { return barPlace_; }
    // The navigation's entries (their logical indexes) and their action.
    enum NavEntry {
        NAV_TRADING = 0,
        NAV_ORDERS,
        NAV_TRADES,
        NAV_POSITIONS,
        NAV_CONDITIONS,
        NAV_QUERY,
        NAV_PARAMETERS,
        NAV_HELP,
        NAV_TRANSFER,
        NAV_STATISTICS,
        NAV_WEB_TRADING // the first [treeView] entry; later ones do nothing
    };
    void Navigate(int entry);
    // The navigation entry of a page code (-1: none); the tree node and the tab of the current page are
    // selected without starting a navigation.
    static int PageEntry(int page);
    void SelectPageEntry();
    QTabBar* TabStrip() const { return tabs_; }
    QTreeWidget* NavigationTree() const { return nav_; }
    // The order panel's width and height in a panel of the client size given, docked or floating: the
    // width left beside the navigation, the command column and the collapse button, at most 287; the
    // height of the content, at most the docked panel's least height (218).
    static QSize OrderPanelExtent(int width, int height, bool docked);
    // The order panel and the collapse button take that size (the panel's own resize follows it too).
    void SizeOrderPanel();
    // TMFrame::XPButton48Click: the order panel collapses or comes back; a user's collapse hands the focus
    // to the page's list.
    void ToggleOrderPanel(bool byUser);
    TradeListsArea* ListsArea() const { return area_; }
    TradeQueryPage* QueryPage() const { return query_; }
    TradeBankPage* BankPage() const { return bank_; }
    TradeInOutPage* InOutPage() const { return inOut_; }
    // The trade system is a spot platform (SSEFC): page 17 is its in/out money page.
    static bool SpotPlatform();

    // What a point of the panel is while it floats: a sizing border (or a corner: two bits), the caption
    // to drag it by, or its client area.
    enum HitZoneBits {
        HIT_CLIENT = 0,
        HIT_LEFT = 1,
        HIT_RIGHT = 2,
        HIT_TOP = 4,
        HIT_BOTTOM = 8,
        HIT_CAPTION = 16
    };
    int HitZone(const QPoint& at) const;
    // The floating panel's rectangle after a drag by d that started on the zone; never below 320 x 265.
    static QRect DraggedRect(const QRect& from, int zone, const QPoint& d);
    // The floating panel's title: the link's notice while the link is down, else the application title.
    std::string TitleText() const;
    // The link's notice where the panel shows it: over the splitter when docked, in the title floating.
    void ShowLinkNotice();
    QWidget* CommandColumn() const { return commands_; }
    // TMFrame::Label27Click: the installation's trading notice in a message window, else the disclaimer.
    void ShowTradeNotice();

protected:
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* BuildLoginPage();
    // The login page's parts, row by row of its grid, in the order of the Tab key.
    QWidget* PutControl(TradeCtl c, QWidget* w, const char* object);
    void AddLoginFields(QGridLayout* grid);
    void AddSoftKeyboard(QGridLayout* grid);
    void AddSecurityFields(QGridLayout* grid);
    void AddSaveAccountRow(QGridLayout* grid);
    void AddOrderModeRow(QGridLayout* grid);
    void AddLoginButtons(QGridLayout* grid);
    // Panel25: the operator's lines and addresses, shown on the help page.
    void BuildInformationPage();
    QWidget* BuildTextPage();
    QWidget* BuildTradingPage();
    // The trading page's navigation tree and floating tab strip, with their entries.
    void BuildNavigation();
    // The trading page's body: the quick-deal bar's place, the order panel's place and the lists.
    void BuildTradeBody();
    QWidget* BuildConfirmPage();
    // The parts the hooks build into the form, when they are not built yet.
    void BuildLaterParts();
    // TMFrame::Panel21Resize: the confirmation page's explanation, list and buttons; the list's own
    // resize sizes its condition column.
    void Panel21Resize();
    void Panel21ListResize();

    TMFrame* frame_;
    QWidget* place_;
    bool floating_ = false;
    QRect floatRect_; // where the panel floats next (global)
    QStackedWidget* pages_ = nullptr;
    QSplitter* lists_ = nullptr;
    std::array<QWidget*, static_cast<int>(TradeCtl::Count)> controls_{};
    bool partsPending_ = false;
    std::array<QTreeWidget*, 5> listWidgets_{};
    QWidget* commands_ = nullptr;
    int dragZone_ = 0;
    QPoint dragFrom_;
    QRect dragRect_;
    QWidget* tradeBody_ = nullptr;
    QWidget* orderPlace_ = nullptr;
    QWidget* barPlace_ = nullptr;
    QAbstractButton* collapse_ = nullptr;
    QHBoxLayout* body_ = nullptr;
    QTreeWidget* nav_ = nullptr;
    QStackedWidget* tradingPages_ = nullptr;
    TradeListsArea* area_ = nullptr;
    TradeQueryPage* query_ = nullptr;
    TradeBankPage* bank_ = nullptr;
    TradeInOutPage* inOut_ = nullptr;
    QWidget* conditions_ = nullptr; // page 22
    QTabBar* tabs_ = nullptr;       // XPTabControl1, the floating panel's navigation
    QWidget* help_ = nullptr;       // page 19
    QWidget* info_ = nullptr;       // Panel25, on page 19
};

// The rows the command column writes the account's name in (GBK, two bytes a row; a name of two Chinese
// characters has a blank row between them).
std::vector<std::string> CommandColumnRows(const std::string& gbk);

// The text of the link's state: empty while it is up (0 or more), else what went wrong.
std::string TradeLinkNotice(int linkState);

// The order entry builds its panels into a new form's places and follows every layout of it.
struct TradePanelFormHooks {
    // The order entry's parts of a form; in a frame they are built once the page's first pane has been
    // painted (or at the first use of one of their controls before that).
    std::function<void(TradePanelForm*)> built;
    std::function<void(TradePanelForm*)> laidOut;
    // The task page's button (page 20).
    std::function<void()> taskButton;
    // Pages of their own inside the trading pages, by page code (the condition orders, page 22).
    std::function<QWidget*(int pageCode)> tradingPage;
    std::function<void(int pageCode)> tradingPageShown;
};
TradePanelFormHooks& GetTradePanelFormHooks();

// The panel of the frame, or null before stage 0.
TradePanelForm* GetTradePanelForm();
// Stage 0 of the trading panel in the program: the libraries, the form in the frame's trading place and its
// login page.
void InitTradePanelForm(int stage);
// The panel's placement (docked or floating, its floating rectangle, its height) saved and restored.
void SaveTradePanelPlacement(const std::string& investor);
