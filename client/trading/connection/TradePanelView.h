// What the trading engines see of the trading panel: its state (the page code and the small flags the
// panel keeps in its controls' tags) and a surface of named controls that the engines write texts,
// colours and items into. The panel form implements the surface; without a panel every call does
// nothing, so the engines run headless. Texts are UTF-8 (the engines convert the library's GBK).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The controls of the trading panel the engines address, by their names on the form.
enum class TradeCtl : int {
    // login page
    Label10,     // status line
    XPListBox1,  // trade servers
    XPComboBox1, // account
    XPEdit5,     // password
    XPEditSK1,   // verification code or dynamic password
    XPComboBoxSecurityType,
    LabelSK1,
    XPCheckBox1,  // 保存客户号
    Label1,       // 清空
    XPButton5,    // 登录 / 解锁
    PanelVerify,  // the verification code's picture
    PanelSoftKey, // the soft keyboard (hidden until its picture is clicked)
    XPRadioButtonUI1,
    XPRadioButtonUI2,
    XPRadioButtonUI3,
    XPRadioButtonUI4,
    // text page
    XPRichEdit1,
    XPButton19, // 确认
    XPButton18, // 退出
    // lists area
    Label14, // investor name (command strip)
    Label28, // investor id
    Label15, // notice over the trades list
    // query page
    Label22,
    XPMemo3,
    Label6,
    Label16,
    XPTabControl2,
    // order panels
    ComboBox1,    // keyboard panel contract
    ComboBox1001, // normal panel contract
    ComboBox1002, // normal panel offset
    ComboBox1005, // normal panel price type
    XPComboBoxF1, // quick panel contract
    XPComboBox8,  // quick-deal bar contract
    Label1005,    // normal panel hint line
    Label9,       // keyboard panel openable
    XPEdit6,      // keyboard panel funds
    LabelF65,     // quick panel funds
    LabelF66,     // quick panel openable
    XPEdit1001,   // normal panel quantity
    UpDown1001,
    XPEdit1, // keyboard panel quantity
    UpDown1,
    XPEditF19, // quick panel quantity
    XPUpDownF13,
    ComboBoxHedge,  // keyboard (and quick) panel hedge: 投机, 保值, 套利
    ComboBoxHedge2, // normal panel hedge
    // order panels: prices, order buttons, the quick panel and the quick-deal bar
    XPEdit2,    // keyboard panel price
    ComboBox5,  // keyboard panel price type
    Label20,    // keyboard panel bid
    Label36,    // keyboard panel ask
    XPButton32, // keyboard keys 1 to 6: 买订立, 卖转今, 卖转让, 卖订立, 买转今, 买转让
    XPButton2,
    XPButton35,
    XPButton33,
    XPButton34,
    XPButton37,
    XPButton39,      // keyboard panel 查可开
    OwnerDrawPanel1, // keyboard panel keypad
    XPEdit1002,      // normal panel price
    XPButton1032,    // normal panel 买入
    XPButton1033,    // normal panel 卖出
    Hint1032,        // the price 买入 shows
    Hint1033,
    XPButton1026,  // normal panel 查可开数量
    XPCheckBox2,   // normal panel 自动
    XPPriceEditF7, // quick panel price
    XPComboBoxF9,  // quick panel direction
    XPComboBoxF10, // quick panel open/close
    XPButtonF53,   // quick panel 下单
    XPCheckBoxF5,  // quick panel 一键下单
    XPEditF20,     // quick panel over-price points, rows 1 and 2
    XPEditF21,
    XPButtonF54,  // quick panel 查询
    XPEdit12,     // quick-deal bar quantity
    XPUpDown1,    // its spin
    XPPriceEdit2, // quick-deal bar price
    // bank page
    XPComboBoxBank,
    LabelBankNotice,
    PanelBank2, // 期货资金
    PanelBank3, // 银行资金
    XPMemoBank,
    XPPriceEditBank2,
    Label30, // platform mode notice
    Panel20,
    Panel23,
    XPEdit7,
    XPPriceEdit1,
    XPButton48, // collapse button of the order panel
    // quick order panel: 屏蔽行情快捷键, 一键下单, the one-click table with its over-price boxes and key
    // labels
    XPCheckBoxF4,
    PanelF25,
    LabelKey5,
    LabelKey6,
    LabelKey7,
    LabelKey8,
    Label27,     // login page: the installation's trading notice link ([UserInfo] TradeAD)
    XPComboBox2, // query page: the password to change (交易密码, 资金密码)
    Panel1012,   // the normal order panel (its background follows the offset)
    XPPushRadioButton1, // the positions list's 持仓 tab
    XPButton42,         // quick-deal bar: 买订立, 卖订立, 买转今, 卖转今, 买转让, 卖转让
    XPButton43,
    XPButton44,
    XPButton45,
    XPButton46,
    XPButton47,
    XPPushRadioButton3, // the orders list's 可撤 tab
    XPPushRadioButton4, // the orders list's 全部 tab (hidden on the quick-order layout's trading page)
    Count
};

// Colours of status texts.
enum class TradeTone { Plain, Red, Blue };

// The three report lists.
enum class TradeList {
    Orders /*XPListView1*/,
    Trades /*XPListView2*/,
    Positions /*XPListView3*/,
    InOut /*XPListViewInOut*/,
    ArmConfirm /*XPListView5: the local automatic orders to confirm after login*/
};

// Summing modes of the trades list.
enum TradesSumMode { TRADES_DETAIL = 0, TRADES_BY_ORDER = 1, TRADES_BY_COMMODITY = 2 };

class TradePanelView {
public:
    virtual ~TradePanelView() = default;

    // ---- named controls
    virtual void SetText(TradeCtl, const std::string& text) {}
    // A text box shows the text centred, word-wrapped, its web addresses as links a click opens (the
    // broker's notice).
    virtual void SetLinkedText(TradeCtl c, const std::string& text) { SetText(c, text); }
    virtual std::string Text(TradeCtl) { return std::string(); }
    // Colour and, when pointSize is not 0, the font size of a status text.
    virtual void SetTone(TradeCtl, TradeTone tone, int pointSize = 0) {}
    // The background of a panel, 0xRRGGBB.
    virtual void SetBackground(TradeCtl, uint32_t rgb) {}
    virtual void SetVisible(TradeCtl, bool visible) {}
    virtual bool Visible(TradeCtl) { return false; }
    virtual void SetEnabled(TradeCtl, bool enabled) {}
    virtual bool Enabled(TradeCtl) { return false; }
    virtual void SetChecked(TradeCtl, bool checked) {}
    virtual bool Checked(TradeCtl) { return false; }
    virtual void Focus(TradeCtl) {}
    // The mouse cursor goes to the centre of the control (a click there takes it).
    virtual void PutCursorOn(TradeCtl) {}
    // Items of list, combo and tab controls.
    virtual int ItemCount(TradeCtl) { return 0; }
    virtual std::string ItemText(TradeCtl, int index) { return std::string(); }
    virtual void AddItem(TradeCtl, const std::string& text) {}
    virtual void SetItem(TradeCtl, int index, const std::string& text) {}
    virtual void DeleteItem(TradeCtl, int index) {}
    virtual void ClearItems(TradeCtl) {}
    virtual int Selected(TradeCtl) { return -1; }
    virtual void Select(TradeCtl, int index) {}

    // ---- the report lists (rows of cells; the item data of a row is an index into its book)
    virtual int ListCount(TradeList) { return 0; }
    virtual std::string ListCell(TradeList, int row, int col) { return std::string(); }
    virtual void SetListCell(TradeList, int row, int col, const std::string& text) {}
    virtual intptr_t ListData(TradeList, int row) { return -1; }
    virtual void InsertListRow(TradeList, int at, intptr_t data, const std::vector<std::string>& cells) {}
    virtual void DeleteListRow(TradeList, int row) {}
    virtual void MakeListRowVisible(TradeList, int row) {}
    // The selected row (the first of a multiple selection), -1 when none.
    virtual int ListSelected(TradeList) { return -1; }
    // The list's refill from its book (the orders, trades and positions refills of the lists).
    virtual void RefillList(TradeList) {}
    // The orders filter 可撤 is selected.
    virtual bool OrdersCancellableOnly() { return false; }
    virtual int TradesSummingMode() { return TRADES_DETAIL; }
    // The query page's 日结单 / 月结单 handler runs again (after a statement has been shown).
    virtual void XPRadioButton6Click() {}

    // ---- the panel
    // Lays the panel out for the current page code (Panel7Resize).
    virtual void LayOut() {}
    // The trading panel is visible in the frame.
    virtual bool PanelVisible() { return false; }
    // The trading panel is shown in the frame (the trading menu item checked).
    virtual void ShowPanel() {}
    // The focus goes back to the order panel / the trading panel.
    virtual void FocusOrderPanel() {}
    virtual void RefocusTradePanel() {}
    // The real-time subscription is rebuilt (the positions' contracts joined).
    virtual void UpdateSubscription() {}
    // The application's title.
    virtual void SetAppTitle(const std::string& title) {}
    // The end of a login: the panel floats when the account's FloatUI says so.
    virtual void ApplyFloatSetting() {}
    // The end of a session: a floating panel docks, its FloatUI kept for the next login.
    virtual void DockAtSessionEnd() {}
    // The close button or an exit button of a page: the session ends and the panel hides.
    virtual void CloseByUser() {}
    // The soft keyboard's digits take new places (every fresh login page).
    virtual void ShuffleSoftKeys() {}
    // Parts of the surface (the order entry) are still to be built; their controls take what is
    // written to them only once built.
    virtual bool LaterPartsPending() const { return false; }
};

// The page of the order tasks' progress.
inline constexpr int kTradeTaskPage = 20;

// The state the trading panel keeps in the tags of its controls.
struct TradePanelState {
    int page = 0;                // TradePanelPage, Tag of Panel11: 12 and above logged in
    int linkState = 0;           // TradeLinkState, Tag of Splitter2
    int returnPage = 0;          // ReturnPage, Tag of Panel7
    int refreshing = 0;          // Tag of XPButton4: a manual refresh runs orders, fills, positions
    int ordersLost = 0;          // Tag of Panel8: some orders could not be stored during the load
    int tradesLost = 0;          // Tag of Panel14
    int positionsLost = 0;       // Tag of Panel16
    int statementFlags = 0;      // Tag of XPRichEdit1: low 16 bits first flag, high 16 bits second
    int withdrawLimit = 0;       // Tag of PanelBank, yuan
    int orderPanelCollapsed = 0; // Tag of XPButton48
    bool locked = false;         // TMFrame::TradeLocked
    int autoRelogin = 0;         // TMFrame::AutoRelogin
};

TradePanelState& TradePanel();
// The panel's surface; a surface that does nothing while no panel is set.
TradePanelView& TradeView();
void SetTradePanelView(TradePanelView* view);
// The page code becomes page and the panel is laid out for it.
void SetTradePage(int page);
