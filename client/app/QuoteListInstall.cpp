/*
 * Fills the callback tables through which the frame, the charts, the alarm windows and the quote
 * lists let the user choose a security, a market or a user block. Most entries run a modal dialog
 * built on the stack and pass its choice on only when it was accepted. The keyboard search is
 * instead one popup kept between uses, so it must be created before a search can run. While a
 * security picker is open further picks fail, and a security can be handed to the open one
 * instead. Block edits travel the other way, from the block dialog to the frame and its views.
 */
#include "QuoteListInstall.h"

#include "chart/ChartServices.h"
#include "formula/IndexLibrary.h"
#include "formula/Qzindex.h"
#include "foundation/UtilData.h"
#include "info/AlarmUi.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Editblock.h"
#include "quotelist/Integsort.h"
#include "quotelist/Reptform.h"
#include "quotelist/Selstock.h"
#include "quotelist/Smtkb.h"
#include "quotelist/SmtkbRun.h"
#include "views/FrameServices.h"
#include "views/PageList.h"

#include <QApplication>
#include <QString>

#include <cstring>

namespace {

// Searches the top-level widgets afresh at each call and gives null when no frame is among them,
// so code that calls into the frame tests the result first.
TMFrame* Frame() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = dynamic_cast<TMFrame*>(w)) return f;
    return nullptr;
}

// What the keyboard search lists besides the securities.
SmartSources SearchSources() {
    SmartSources s;
    s.hotkeys = DisplaySettings.hotkeys;
    s.year = plat::GetLocalTime().wYear;
    // The lock is held over both nested loops, because the links between groups and indicators
    // must not change during the walk. Nothing may return before the Unlock below.
    IndexLibrary.Lock().Lock();
    for (CQzIndexGroup* g = IndexLibrary.firstGroup; g; g = g->next)
        for (CQzIndex* i = g->first; i; i = i->next) {
            // strnlen stops at the end of the array, so a name that fills it without a closing
            // zero is not read past.
            s.indicators.emplace_back(i->name, strnlen(i->name, sizeof(i->name)));
            s.indicatorTexts.emplace_back(i->description, strnlen(i->description, sizeof(i->description)));
        }
    IndexLibrary.Lock().Unlock();
    const PageList& pages = GetPageList();
    s.pageCount = pages.count;
    for (int n = 0; n < pages.count; ++n)
        s.pageNames.emplace_back(pages.entries[n].name,
                                 strnlen(pages.entries[n].name, sizeof(pages.entries[n].name)));
    return s;
}

// Returns false when there is no popup, when the popup ends without a choice or when the entry is
// of an unknown kind; out is written only for the four kinds below, and then only the members that
// belong to that kind.
bool RunKeyboardSearch(const KeyboardSearchRequest& req, KeyboardSearchResult* out) {
    TSmartKB* kb = KeyboardSearchPopup();
    if (!kb) return false;
    // The popup is reused, so the result of the search before is wiped first; the view type has to
    // be set after that or it would be wiped too.
    kb->result = _op_rlt_{};
    kb->result.attr.viewType = static_cast<int16_t>(req.viewType);
    kb->Begin(req.character);
    kb->adjustSize();
    // The popup's lower right corner lands on the requested point, which counts as its last pixel,
    // hence the + 1: with x 999 and width 200 the left edge is 800, covering 800 to 999.
    // adjustSize comes first because the position depends on the size.
    kb->move(req.bottomRight.x() - kb->width() + 1, req.bottomRight.y() - kb->height() + 1);
    if (!RunKeyboardSearchPopup(kb)) return false;
    const _op_rlt_& r = kb->result;
    switch (r.entryKind) {
    case SMART_STOCK:
        out->kind = KeyboardSearchResult::STOCK;
        out->stock = r.attr.stock;
        break;
    case SMART_INDICATOR:
        out->kind = KeyboardSearchResult::INDICATOR;
        out->indicator.assign(r.attr.paneIndicators[0], strnlen(r.attr.paneIndicators[0], 16));
        break;
    case SMART_PAGE:
        out->kind = KeyboardSearchResult::PAGE;
        // Page tags count from 1 while the index counts from 0: index 0 becomes tag 1.
        out->pageTag = r.index + 1;
        break;
    case SMART_HOTKEY:
        out->kind = KeyboardSearchResult::HOTKEY;
        out->hotkeyRow = r.index;
        break;
    default:
        return false;
    }
    return true;
}

bool PickSecurity(QWidget* owner, int blockId, STKPTR preselect, int kind, STKPTR* picked) {
    // One picker at a time: the keyboard search hands its security to the open one.
    if (OpenStockPicker()) return false;
    TSelStockDlg dlg(plat::DialogOwner(owner), blockId, kind);
    // An empty STKPTR, which several callers pass, means no preselection.
    if (preselect.GetInfo()) dlg.SelectStock(preselect);
    // Accepting is not enough: the dialog can be accepted with no security in it, which counts as
    // a cancel. In both cases picked stays untouched.
    if (dlg.exec() != QDialog::Accepted || !dlg.picked.GetInfo()) return false;
    *picked = dlg.picked;
    return true;
}

// Gives -1 when the dialog is cancelled or accepted with no block chosen. An empty caption keeps
// the dialog's own title.
int ChooseBlock(QWidget* owner, int mode, const QString& caption) {
    TEdtBlk dlg(plat::DialogOwner(owner), mode, 5, 5);
    if (!caption.isEmpty()) dlg.setWindowTitle(caption);
    if (dlg.exec() != QDialog::Accepted || !dlg.chosen) return -1;
    return dlg.chosenBlockId;
}

} // namespace

void InstallQuoteListDialogs() {
    // The composite ranking pane of the page's view factory.
    RegisterInteSortViews();
    FrameSeams& s = GetFrameSeams();
    // A repeated call keeps the popup that exists.
    s.createKeyboardSearch = [] {
        if (KeyboardSearchPopup()) return;
        auto* kb = new TSmartKB(Frame());
        // The function itself is stored, not its result, so the lists are gathered when the popup
        // asks for them.
        kb->sources = SearchSources;
        KeyboardSearchPopup() = kb;
    };
    s.deleteKeyboardSearch = [] {
        delete KeyboardSearchPopup();
        // The pointer is tested before each use, so it is cleared here; a later create can then
        // make a new popup.
        KeyboardSearchPopup() = nullptr;
    };
    s.keyboardSearch = RunKeyboardSearch;
    // A pane that is not a quote list, or a null one, gives false.
    s.sortListAgainAfterReconnect = [](TMultiViewChild* pane) {
        auto* list = dynamic_cast<TReport*>(pane);
        return list && list->SortAgainAfterReconnect();
    };
    s.openPicker = []() -> QWidget* { return OpenStockPicker(); };
    s.pickerTakeStock = [](const STKPTR& stock) {
        TSelStockDlg* picker = OpenStockPicker();
        if (!picker || !stock.GetInfo()) return false;
        // The security is stored before the button's handler runs, so the handler already finds it
        // in place. PickSecurity, still waiting in exec, then reads it from the same member.
        picker->picked = stock;
        picker->Button1Click();
        return true;
    };
    s.chooseSecurity = [](STKPTR* chosen) { return PickSecurity(Frame(), -1, STKPTR(), 0, chosen); };
    s.chooseMarket = [] {
        TMarketSelectDlg dlg(Frame());
        // The cast gives both branches the type int, with -1 for a cancelled dialog.
        return dlg.exec() == QDialog::Accepted ? static_cast<int>(dlg.chosenMarket) : -1;
    };
    s.chooseUserBlock = [](const std::string& captionUtf8) {
        return ChooseBlock(Frame(), 0, QString::fromStdString(captionUtf8));
    };
    s.editUserBlocks = [] {
        TEdtBlk dlg(Frame(), 1, 5, 5);
        dlg.exec();
    };
    s.chooseQuoteBoardBlock = [](int) { return ChooseBlock(Frame(), 2, QStringLiteral("选择报价排板块")); };

    ChartFrameHooks& chart = GetChartFrameHooks();
    chart.pickSecurity = PickSecurity;
    // Follows the steps of PickSecurity with kind 1, but keeps the dialog in its own scope because
    // the radio button must be read before the dialog is destroyed. Both outputs are written only
    // on success.
    chart.pickOverlay = [](QWidget* owner, int blockId, STKPTR preselect, STKPTR* picked, bool* relative) {
        if (OpenStockPicker()) return false;
        TSelStockDlg dlg(plat::DialogOwner(owner), blockId, 1);
        if (preselect.GetInfo()) dlg.SelectStock(preselect);
        if (dlg.exec() != QDialog::Accepted || !dlg.picked.GetInfo()) return false;
        *picked = dlg.picked;
        *relative = dlg.RadioButton2->isChecked();
        return true;
    };
    // Like the overlay picker, with dialog kind 2. The first checked button in each chain decides,
    // and no checked button gives kind 0 and field 2. With XPRadioButton1 and RadioButton9
    // checked, for example, kind is 2 and field is 1.
    chart.pickArbitragePartner = [](QWidget* owner, int blockId, STKPTR preselect, STKPTR* picked,
                                    uint32_t* field, uint8_t* kind) {
        if (OpenStockPicker()) return false;
        TSelStockDlg dlg(plat::DialogOwner(owner), blockId, 2);
        if (preselect.GetInfo()) dlg.SelectStock(preselect);
        if (dlg.exec() != QDialog::Accepted || !dlg.picked.GetInfo()) return false;
        *picked = dlg.picked;
        *kind = dlg.RadioButton3->isChecked() ? 1 : dlg.XPRadioButton1->isChecked() ? 2 : 0;
        *field = dlg.RadioButton7->isChecked()   ? 3
                 : dlg.RadioButton8->isChecked() ? 0
                 : dlg.RadioButton9->isChecked() ? 1
                                                 : 2;
        return true;
    };
    chart.chooseUserBlock = [](QWidget* owner) { return ChooseBlock(owner, 0, QString()); };
    GetAlarmUiHooks().chooseSecurity = [](QWidget* owner, STKPTR* chosen) {
        return PickSecurity(owner, -1, STKPTR(), 0, chosen);
    };

    ReportFrameHooks& list = GetReportFrameHooks();
    list.openBlockSettings = [] {
        if (TMFrame* f = Frame()) f->MenuItem144Click();
    };
    // Differs from ChooseBlock in the third dialog argument, 0 instead of 5, so it builds its own
    // dialog; the result follows the same rule, -1 for no choice.
    list.chooseBlock = [](QWidget* owner) {
        TEdtBlk dlg(plat::DialogOwner(owner), 0, 0, 5);
        return dlg.exec() == QDialog::Accepted && dlg.chosen ? dlg.chosenBlockId : -1;
    };
    list.chooseUserBlock = [](QWidget* owner) { return ChooseBlock(owner, 0, QString()); };
    // An alarm result of 0 counts as success, so the test is >= 0 and not a plain truth test.
    list.addAlarm = [](QWidget* owner, STKPTR stock) { return AddAlarmForStock(owner, stock) >= 0; };
    // 加入预警 of the charts' menus: the same condition dialog.
    chart.addAlarm = list.addAlarm;
    // A list, ranking or chart pane leaving the link leaves the frame's 联动(&S) unchecked.
    list.uncheckLinkMenu = [] {
        if (TMFrame* f = Frame(); f && f->N11) f->N11->setChecked(false);
    };
    // Copies the list's hook, so it must stay below the assignment above; copied earlier, it would
    // miss it.
    chart.uncheckLinkMenu = list.uncheckLinkMenu;
    TEdtBlk::OnUserBlocksChanged() = [] {
        // The frame's function is looked up when the blocks change, so it may be installed after
        // this one; while it is unset the change is passed over.
        if (auto& rebuild = GetFrameQueries().buildUserBlockMenu) rebuild();
    };
    TEdtBlk::OnBlockDeleted() = [](int id) {
        if (TMFrame* f = Frame())
            plat::SendMessage(f->Handle(), WM_BLOCK_DELETED, static_cast<plat::WParam>(id), 0);
    };
    TEdtBlk::OnBlockChanged() = [](int id) {
        if (auto& notify = GetFrameQueries().notifyAllViews) notify(NOTIFY_BLOCK_CHANGED, STKPTR(), id, 0);
    };
}
