// The news pane: type and branch tabs, headline fill, search, item display, web mode and its dialogs.
#include "info/Msgeform.h"

#include "controls/Qzpagetab.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "info/InfoText.h"
#include "info/NewsBrowser.h"
#include "mainframe/Mainform.h"
#include "marketdata/NewsIndex.h"
#include "marketdata/ReferMgr.h"
#include "network/LoginThread.h"
#include "network/RequestQueue.h"
#include "platform/AppMessages.h"
#include "platform/QtText.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>

#include <cstdio>
#include <cstring>

namespace {

// Titles, tab names and the search history are held as GBK, so they pass through here before Qt
// shows them; XPButton1Click converts the other way.
QString Q(const std::string& gbk) {
    return QString::fromStdString(plat::GbkToUtf8(gbk));
}
ConfigureMgr* Cfg() {
    return ConfigureMgr::Instance();
}
// A plat::Color holds red in its lowest byte, then green, then blue, so 0x0000FF is pure red and
// the bytes must be taken apart in that order.
QColor Colour(int n) {
    const plat::Color c = DisplayColor(n);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Month, day, hour and minute of an entry, turned from zone 0 to the reference zone. News belongs to no
// exchange: under the exchanges' own time (the default reference) it shows in the first market's time,
// the home exchanges' clock, never in UTC.
void EntryTime(const NEWS_ENTRY& e, int* month, int* day, int* hour, int* minute) {
    // The low 20 bits hold the date as decimal digits and the 12 bits above them hold hour and
    // minute the same way: 240315 and 935 mean day 15 of month 3, 9:35.
    const uint32_t date = e.dateTime & 0xFFFFF, hm = e.dateTime >> 20;
    // PACKTIME keeps the minute in bits 0 to 5, the hour from bit 6, the day from bit 11 and the
    // month from bit 16. Day 15 of month 3 at 9:35 becomes 35 + 576 + 30720 + 196608 = 227939. The
    // year is dropped, as the rows show none.
    const PACKTIME t = (hm % 100) | ((hm / 100) << 6) | ((date % 100) << 11) | (((date / 100) % 100) << 16);
    const CReferMgr& refer = ReferMgr();
    const PACKTIME r = refer.ReferZone() == NO_ZONE ? refer.UtcToExchange(0, t) : refer.UtcToRefer(t);
    *minute = static_cast<int>(r & 0x3F);
    *hour = static_cast<int>((r >> 6) & 0x1F);
    *day = static_cast<int>((r >> 11) & 0x1F);
    *month = static_cast<int>((r >> 16) & 0xF);
}

// Takes the type without the mark in its lowest bit; AddHeadlines shifts that bit out before
// calling.
bool TypeEnabled(int type) {
    return !InfoClient() || IsNewsTypeAllowed(type);
}

// The length is bounded by the array, so a title that fills it without a terminating zero is still
// read correctly.
std::string TitleOf(const NEWS_ENTRY& e) {
    return std::string(e.title, strnlen(e.title, sizeof(e.title)));
}

} // namespace

std::string TMsgForm::WebNewsAddress() {
    std::string url = Cfg()->GetString(kNewsUrl).substr(0, 255);
    const std::string oem = Cfg()->GetString(CFG_USERSETTING, "News", "OEM", "").substr(0, 31);
    if (!oem.empty()) url += "/Index/" + oem + "Index.html";
    return WebAddressOfSetting(url);
}

TMsgForm::TMsgForm(TMultiViewMain* page, int listMode, const VIEW_ATTR_15* a, MVCDATA_16* data,
                   EArray<VIEW_ATTR_15>* hist, PaneNode* node)
    : TChildView(page, a, data, hist, node) {
    if (a)
        attr = *a;
    else
        SetDefaultViewAttr(VIEW_TYPE_NEWS, &attr);
    // Set again after the copy, since the attributes handed in may carry another view type.
    attr.viewType = VIEW_TYPE_NEWS;
    // AddHeadlines lets NewsIndex write up to kNewsListMax entries straight into this buffer, so
    // it must have its full size before the first fill.
    buffer_.resize(kNewsListMax);
    LoadNewsTypes();
    records_ = NewsTypeRecords(); // the pane's own copy: another pane may rebuild the shared list
    const bool webNews = Cfg()->GetInt(kWebNews) == 1;
    const std::string ownUrl(attr.webUrl, strnlen(attr.webUrl, sizeof(attr.webUrl)));
    // Mode 0 means a page of the pane's own; without an address there is nothing to open, so the
    // pane falls back to mode 1.
    if (listMode == 0 && ownUrl.empty()) listMode = 1;

    // The widgets of both modes are created whichever one is used, so that resizeEvent,
    // ApplyDisplaySettings and the event filter can use them without null checks.
    Panel1 = new QWidget(this);
    SearchPageTab = new controls::TQZPageTab(Panel1);
    BranchPageTab = new controls::TQZPageTab(Panel1);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setEditable(true);
    ComboBox1->setMaxVisibleItems(5);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    XPButton1 = new QPushButton(QStringLiteral("查找"), Panel1);
    NewsList = new QListWidget(this);
    NewsList->setFrameShape(QFrame::NoFrame);
    NewsList->installEventFilter(this);
    NewsBrowserPanel = new QWidget(this);
    WebNewsBrowser = new NewsBrowser(NewsBrowserPanel);
    HINT = new QLabel(NewsBrowserPanel);
    NewsBrowserPanel->hide();
    NewsBrowserPanel->installEventFilter(this);
    // Mouse presses arrive at the browser's viewport and keys at the browser itself, so both are
    // watched, along with the panel around them.
    WebNewsBrowser->viewport()->installEventFilter(this);
    WebNewsBrowser->installEventFilter(this);

    SearchPageTab->OnTitleChange = [this](controls::TQZPageTab*, int k) { SearchPageTabChange(k); };
    BranchPageTab->OnTitleChange = [this](controls::TQZPageTab*, int k) { BranchPageTabTitleChange(k); };
    QObject::connect(XPButton1, &QPushButton::clicked, this, [this] { XPButton1Click(); });
    QObject::connect(ComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] { XPButton1Click(); });
    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);
    plat::KeepKeys(ComboBox1);

    auto* typeMenu = new QMenu(this);
    QAction* types = typeMenu->addAction(QStringLiteral("新闻类型(&T)"));
    types->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    QObject::connect(types, &QAction::triggered, this, [this] { NSelTypesClick(); });
    SearchPageTab->SetPopupMenu(typeMenu);
    // Its Ctrl+A acts wherever the pane holds the focus, not only while the tab bar's menu is open (an
    // edit box keeps Ctrl+A for selecting its text).
    types->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut with this context works within the widgets its action was added to, so the action
    // has to belong to the pane as well as to the menu.
    addAction(types);
    auto* listMenu = new QMenu(this);
    QObject::connect(listMenu->addAction(QStringLiteral("后退        ESC")), &QAction::triggered, this,
                     [this] { PostBack(); });
    QObject::connect(listMenu->addAction(QStringLiteral("打印(&P)")), &QAction::triggered, this,
                     [this] { Print(); });
    NewsList->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(NewsList, &QWidget::customContextMenuRequested, this,
                     [this, listMenu](const QPoint& p) { listMenu->popup(NewsList->mapToGlobal(p)); });
    QObject::connect(NewsList, &QListWidget::itemPressed, this, [this] { Activate(); });

    // Has to follow the creation of the list, the panel and both tab bars, as it sets fonts and
    // colours on all of them.
    ApplyDisplaySettings();
    // The headline list needs both mode 1 and the web news setting off. With that setting on, a
    // pane in mode 1 opens the configured address instead, while a pane in mode 0 keeps its own.
    if (listMode == 1 && !webNews) {
        Panel1->show();
        NewsList->show();
        BuildTypeTabs();
        LoadSearchHistory();
        UpdateHotkeyCaptions();
    } else {
        const std::string address = listMode == 0 ? ownUrl : WebNewsAddress();
        webMode = true;
        Panel1->hide();
        NewsList->hide();
        NewsBrowserPanel->show();
        HINT->setText(QStringLiteral("正在获取新闻，请稍候..."));
        WebNewsBrowser->hide();
        // Set before Navigate, so that a page which loads at once still finds its handler. The
        // result flag is ignored: the waiting notice gives way to the browser with either value.
        WebNewsBrowser->onLoaded = [this](bool) {
            HINT->hide();
            WebNewsBrowser->show();
        };
        WebNewsBrowser->Navigate(address);
    }
}

TMsgForm::~TMsgForm() = default;

void TMsgForm::resizeEvent(QResizeEvent* e) {
    TChildView::resizeEvent(e);
    const int w = width(), h = height();
    Panel1->setGeometry(0, 0, w, 49);
    // The type tabs end 4 pixels before the search box: at a width of 800 they take 600 and the
    // box starts at 604. The width is kept at 100 or more, so it cannot turn negative in a narrow
    // pane.
    SearchPageTab->setGeometry(0, 2, w - 200 > 100 ? w - 200 : 100, 22);
    BranchPageTab->setGeometry(0, 26, w, 22);
    ComboBox1->setGeometry(w - 196, 2, 130, 21);
    XPButton1->setGeometry(w - 62, 2, 58, 21);
    NewsList->setGeometry(0, 49, w, h - 49 > 0 ? h - 49 : 0);
    // The browser covers the whole pane, tab rows included; in web mode the panel and the list are
    // hidden.
    NewsBrowserPanel->setGeometry(0, 0, w, h);
    WebNewsBrowser->setGeometry(0, 0, w, h);
    HINT->setGeometry(w / 2 - 120, h / 2 - 12, 240, 24);
}

void TMsgForm::ApplyDisplaySettings() {
    const FontEntry& f2 = DisplaySettings.fonts[1];
    QFont font(
        QString::fromStdString(plat::GbkToUtf8(std::string(f2.face, strnlen(f2.face, sizeof(f2.face))))));
    // The zoom step adds to the configured size, and the result is held at 6 pixels or more: size
    // 14 at step 3 gives 17.
    font.setPixelSize(f2.size + zoomStep > 6 ? f2.size + zoomStep : 6);
    font.setBold(f2.style & 1);
    font.setItalic(f2.style & 2);
    font.setUnderline(f2.style & 4);
    font.setStrikeOut(f2.style & 8);
    NewsList->setFont(font);
    QPalette p = NewsList->palette();
    p.setColor(QPalette::Base, Colour(27));
    p.setColor(QPalette::Window, Colour(27));
    p.setColor(QPalette::Text, Colour(28));
    NewsList->setPalette(p);
    // Rows are 1.8 times the text height, so a height of 20 gives 36. Notify replaces this value
    // after a zoom.
    SetItemHeight(static_cast<int>(QFontMetrics(font).height() * 1.8));
    QPalette pp = Panel1->palette();
    pp.setColor(QPalette::Window, Colour(27));
    Panel1->setAutoFillBackground(true);
    Panel1->setPalette(pp);
    SearchPageTab->SetColor(DisplayColor(27));
    // The active tab uses colours 57 and 58 the opposite way round from the other tabs, so it
    // appears inverted.
    SearchPageTab->SetActiveButtonColor(DisplayColor(57));
    SearchPageTab->SetActiveFontColor(DisplayColor(58));
    SearchPageTab->SetArrowColor(DisplayColor(57));
    SearchPageTab->SetButtonColor(DisplayColor(58));
    SearchPageTab->SetFontColor(DisplayColor(57));
    BranchPageTab->SetColor(DisplayColor(27));
    // Active and inactive branch tabs both take the background colour for their buttons, so the
    // text colour alone tells them apart.
    BranchPageTab->SetActiveButtonColor(DisplayColor(27));
    BranchPageTab->SetBorderColor(DisplayColor(27));
    BranchPageTab->SetButtonColor(DisplayColor(27));
    BranchPageTab->SetActiveFontColor(DisplayColor(59));
    BranchPageTab->SetArrowColor(DisplayColor(60));
    BranchPageTab->SetFontColor(DisplayColor(60));
}

int TMsgForm::Notify(int code, STKPTR, int param, intptr_t) {
    // Zoom moves in single steps between 0 and 10. A step past either end, or a param of 0,
    // returns before anything is redrawn.
    if (code != NOTIFY_ZOOM) return 0;
    if (param > 0 && zoomStep < 10)
        ++zoomStep;
    else if (param < 0 && zoomStep > 0)
        --zoomStep;
    else
        return 0;
    // This also sets the row height to 1.8 times the text, so the closer height below has to be
    // set after it.
    ApplyDisplaySettings();
    // A zoomed list keeps its rows close: the text height and 12 pixels.
    SetItemHeight(QFontMetrics(NewsList->font()).height() + 12);
    return 0;
}

void TMsgForm::SetItemHeight(int pixels) {
    // Replaces the list's whole style sheet; any other rule put there would be lost at the next
    // change of height.
    NewsList->setStyleSheet(QStringLiteral("QListWidget::item{height:%1px;}").arg(pixels));
}

// The constructor builds the type tabs but loads no headlines; the first fill comes from the call
// here. In web mode there is just the focus to set, as the page is already being fetched.
void TMsgForm::LoadView() {
    NewsList->setFocus();
    if (!webMode) {
        SearchPageTab->SetActiveTabItem(0);
        SearchPageTabChange(0);
    }
}

void TMsgForm::N8Click() {
    NewsList->setFocus();
}

// Posted rather than sent, so the key or menu handler that asked for it returns before the page
// acts. The message carries this pane's address.
void TMsgForm::PostBack() {
    plat::PostMessage(PageHandle(), WM_PAGE_BACK, 0,
                      static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
}

// Entry k of typeTabs is the type of tab k, so both are cleared and filled together.
void TMsgForm::BuildTypeTabs() {
    typeTabs.clear();
    SearchPageTab->ClearTitle();
    for (const NewsTypeTab& t : BuildNewsTypeTabs()) {
        typeTabs.push_back(t.type);
        SearchPageTab->AddTitle(t.name.c_str());
    }
}

// Entry 0 is null and stands for the tab of all news. The others point into the record passed in,
// an element of records_, and are valid only as long as that element stays in place. Without a
// record the first tab stands alone.
void TMsgForm::BuildBranchTabs(const cls_msg_search* record) {
    branchTabs.assign(1, nullptr);
    QStringList titles{QStringLiteral(" 全部 ")};
    // The first empty name ends the branches; a full table ends at kNewsBranchMax.
    for (int m = 0; record && m < kNewsBranchMax && record->branches[m].name[0]; ++m) {
        branchTabs.push_back(&record->branches[m]);
        titles << Q(std::string(record->branches[m].name, strnlen(record->branches[m].name, 12)));
    }
    BranchPageTab->SetTitles(&titles);
}

// Selects a type and refills everything below it: the type, then its branch tabs, then the list
// through BranchPageTabTitleChange. An index outside the tabs selects type 0.
void TMsgForm::SearchPageTabChange(int k) {
    Activate();
    NewsList->clear();
    NewsList->setFocus();
    currentType = k >= 0 && k < static_cast<int>(typeTabs.size()) ? typeTabs[k] : 0;
    currentBranch = nullptr;
    const cls_msg_search* record = nullptr;
    // Taken by reference because the branch tabs keep pointers into the record; a loop copy would
    // be gone after each turn. With two records of one type the later one is used.
    for (const cls_msg_search& r : records_)
        if (r.typeId == currentType) record = &r;
    BuildBranchTabs(record);
    BranchPageTab->SetActiveTabItem(0);
    BranchPageTabTitleChange(0);
}

// Tab 0 and an index out of range both leave the branch null, which switches the keyword filter
// off.
void TMsgForm::BranchPageTabTitleChange(int k) {
    currentBranch = k > 0 && k < static_cast<int>(branchTabs.size()) ? branchTabs[k] : nullptr;
    FillNewsList();
}

void TMsgForm::AddRow(const std::string& gbk, int object) {
    auto* item = new QListWidgetItem(Q(gbk));
    // For a headline this is its sort key, by which WM_NEWS_SHOW_ITEM finds the row again; day and
    // notice rows carry their kNewsRow constants.
    item->setData(Qt::UserRole, object);
    NewsList->addItem(item);
}

// Appends the headlines of the current type that pass the filters, from the last entry of the
// buffer to the first. The callers clear the list beforehand, which the day separators rely on.
void TMsgForm::AddHeadlines(const std::string& search, bool useBranch) {
    const int n = NewsIndex.GetLatest(currentType, buffer_.data(), kNewsListMax);
    int lastDay = -1;
    for (int i = n - 1; i >= 0; --i) {
        const NEWS_ENTRY& e = buffer_[i];
        if (!TypeEnabled(e.type >> 1)) continue;
        const std::string title = TitleOf(e);
        // With a branch chosen, a title must contain at least one of its keywords. The first empty
        // keyword ends the list, so a branch without keywords matches nothing.
        if (useBranch && currentBranch) {
            bool hit = false;
            for (int k = 0; k < kNewsKeywordMax && currentBranch->keywords[k][0] && !hit; ++k)
                hit = title.find(std::string(currentBranch->keywords[k],
                                             strnlen(currentBranch->keywords[k], 16))) != std::string::npos;
            if (!hit) continue;
        }
        if (!search.empty() && title.find(search.substr(0, 127)) == std::string::npos) continue;
        int month, day, hour, minute;
        EntryTime(e, &month, &day, &hour, &minute);
        char line[160];
        // A separator goes in where the day differs from that of the last row shown, but not above
        // the first row: days 15, 15 and 14 get one separator, before the third. Entries filtered
        // out above do not count, so no day appears without a headline.
        if (NewsList->count() > 0 && day != lastDay) {
            std::snprintf(line, sizeof(line), "               --- %d/%d ---", month, day);
            AddRow(line, kNewsRowDay);
        }
        lastDay = day;
        std::snprintf(line, sizeof(line), "  %2d/%02d %2d:%02d %s", month, day, hour, minute, title.c_str());
        std::string row = line;
        // The lowest bit of the type marks a headline with a star. In GBK the star takes two
        // bytes, as many as the two leading spaces it replaces, so the columns stay aligned.
        if (e.type & 1) row.replace(0, 2, plat::Utf8ToGbk("★"));
        AddRow(row, e.sortKey);
    }
}

void TMsgForm::FillNewsList() {
    Activate();
    NewsList->clear();
    // While the index is being completed the list holds this notice alone; afterwards the row for
    // more news follows the headlines, even when there are none.
    if (NewsIndex.completing) {
        AddRow(plat::Utf8ToGbk("◇ 正在补全新闻，请稍候..."), kNewsRowNotice);
    } else {
        AddHeadlines("", true);
        AddRow(plat::Utf8ToGbk("◇ 查看更多新闻..."), kNewsRowNotice);
    }
    NewsList->setFocus();
}

// Searches within the current type but across its branches, as the keyword filter is off here. No
// row for more news is added.
void TMsgForm::FillSearchResults(const std::string& text) {
    NewsList->clear();
    if (NewsIndex.completing)
        AddRow(plat::Utf8ToGbk("◇ 正在补全新闻，请稍候..."), kNewsRowNotice);
    else
        AddHeadlines(text, false);
    NewsList->setFocus();
}

// Empty slots stay in the array but are left out of the box, so a box index need not equal a slot
// number.
void TMsgForm::LoadSearchHistory() {
    ComboBox1->clear();
    for (int i = 0; i < 5; ++i) {
        searchHistory[i] =
            Cfg()->GetString(CFG_SETTING, "MRU", "NewsSearch" + std::to_string(i + 1), "").substr(0, 63);
        if (!searchHistory[i].empty()) ComboBox1->addItem(Q(searchHistory[i]));
    }
    if (ComboBox1->count()) ComboBox1->setCurrentIndex(0);
}

void TMsgForm::SaveSearchHistory() {
    for (int i = 0; i < 5; ++i)
        Cfg()->SetString(CFG_SETTING, "MRU", "NewsSearch" + std::to_string(i + 1), searchHistory[i]);
}

void TMsgForm::XPButton1Click() {
    Activate();
    const std::string text = plat::QStringToGbk(ComboBox1->currentText());
    if (text.empty()) return;
    // Moves the text to the front: j is the slot it already has, or the last one, whose text then
    // drops out. With a, b, c, d, e a search for c gives c, a, b, d, e, and a search for x gives
    // x, a, b, c, d.
    int j = 4;
    for (int i = 0; i < 5; ++i)
        if (searchHistory[i] == text) {
            j = i;
            break;
        }
    // Runs downwards so that each slot is copied before it is overwritten.
    for (int i = j; i > 0; --i)
        searchHistory[i] = searchHistory[i - 1];
    searchHistory[0] = text;
    SaveSearchHistory();
    ComboBox1->clear();
    for (const std::string& h : searchHistory)
        if (!h.empty()) ComboBox1->addItem(Q(h));
    ComboBox1->setCurrentIndex(0);
    currentBranch = nullptr;
    FillSearchResults(text);
}

void TMsgForm::NSelTypesClick() {
    TSelNewsTypes dlg(plat::DialogOwner(this));
    const int r = dlg.exec();
    // The filter is written only after OK and at least one move between the lists; otherwise the
    // stored choice stays untouched.
    if (r != QDialog::Accepted || !dlg.changed) return;
    NewsFilter f;
    for (int id : dlg.ids1)
        f.Set(id, true);
    WriteNewsFilter(f);
    LoadNewsTypes();
    records_ = NewsTypeRecords();
    BuildTypeTabs();
}

plat::LResult TMsgForm::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    if (msg == WM_NEWS_SHOW_ITEM) {
        // Ignored while the index is being completed, when the list has no headlines to find, and
        // in web mode, where the list is hidden.
        if (NewsIndex.completing || webMode) return 0;
        // A type without a tab of its own falls back to tab 0, so the search for a match starts at
        // 1.
        int tab = 0;
        for (size_t i = 1; i < typeTabs.size(); ++i)
            if (typeTabs[i] == static_cast<int>(wParam)) {
                tab = static_cast<int>(i);
                break;
            }
        // Fills the list at once, which the search for the item below depends on.
        SearchPageTabChange(tab);
        SearchPageTab->SetActiveTabItem(tab);
        // The key is narrowed to a signed 32-bit value, as AddRow stored it, so negative keys
        // match too. If no row has it, none is chosen.
        for (int i = 0; i < NewsList->count(); ++i)
            if (NewsList->item(i)->data(Qt::UserRole).toLongLong() == static_cast<int32_t>(lParam)) {
                NewsList->setCurrentRow(i);
                break;
            }
        return 0;
    }
    if (msg == WM_SCROLL_MESSAGE && lParam && !webMode) {
        // A ticker line joins the top of a list of its type.
        const int type = static_cast<int>(wParam & 0xFFFF);
        // The low 16 bits of wParam are the type and the bits above them the row's value:
        // 0x00050003 is type 3 with value 5. Type 0 takes lines of any type. The text behind
        // lParam is converted into the item here, so it need not outlive the message.
        if (currentType == 0 || currentType == type) {
            auto* item = new QListWidgetItem(Q(reinterpret_cast<const char*>(lParam)));
            item->setData(Qt::UserRole, static_cast<int>(wParam >> 16));
            NewsList->insertItem(0, item);
        }
        return 0;
    }
    // Handles an Esc posted to the pane as a message; typed keys come through keyPressEvent and
    // the event filter.
    if (msg == plat::WM_KEYDOWN && wParam == plat::VK_ESCAPE) {
        PostBack();
        return 0;
    }
    return TChildView::WndProc(msg, wParam, lParam);
}

// Esc goes back wherever the focus is inside the pane: the form itself, its tabs, buttons and search box
// pass the key up to here; the list and the browser take it in the event filter below.
void TMsgForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        PostBack();
        e->accept();
        return;
    }
    TChildView::keyPressEvent(e);
}

bool TMsgForm::eventFilter(QObject* watched, QEvent* e) {
    const bool inBrowser =
        watched == NewsBrowserPanel || watched == WebNewsBrowser || watched == WebNewsBrowser->viewport();
    if (watched == NewsList && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) {
            PostBack();
            return true;
        }
    }
    // The search box takes the keys while it has the focus (plat::KeepKeys); going into it chooses the pane.
    if ((watched == ComboBox1 || watched == ComboBox1->lineEdit()) && e->type() == QEvent::FocusIn)
        Activate();
    if (inBrowser) {
        // Qt delivers the second press of a double click as its own event type, so both are needed
        // for each press to choose the pane.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            Activate();
            // The page shows no context menu of its own.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) return true;
        } else if (e->type() == QEvent::ContextMenu) {
            // The menu key raises this event without a mouse press, so stopping the right button
            // alone would not be enough.
            return true;
        } else if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            PostBack();
            return true;
        }
    }
    return TChildView::eventFilter(watched, e);
}

void TMsgForm::Print() {
    // One page, from the top visible row on.
    QStringList rows;
    // In an empty list indexAt gives row -1 and the loop ends at once; the printout then has just
    // the heading and the rule.
    for (int i = NewsList->indexAt(QPoint(2, 2)).row(); i >= 0 && i < NewsList->count(); ++i)
        rows << NewsList->item(i)->text();
    PrintTextLines(this, QStringLiteral("新闻列表"), rows, false);
}

// ---- the type filter dialog

TSelNewsTypes::TSelNewsTypes(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("选择新闻类型"));
    setFixedSize(420, 300);
    auto* l1 = new QLabel(QStringLiteral("已选择的类型:"), this);
    auto* l2 = new QLabel(QStringLiteral("可供选择的类型:"), this);
    ListBox1 = new QListWidget(this);
    ListBox2 = new QListWidget(this);
    auto* b1 = new QPushButton(QStringLiteral("添加 <-"), this);
    auto* b2 = new QPushButton(QStringLiteral("删除 ->"), this);
    auto* b3 = new QPushButton(QStringLiteral("确定"), this);
    auto* b4 = new QPushButton(QStringLiteral("取消"), this);
    l1->setGeometry(10, 8, 150, 18);
    l2->setGeometry(260, 8, 150, 18);
    ListBox1->setGeometry(10, 28, 150, 220);
    ListBox2->setGeometry(260, 28, 150, 220);
    b1->setGeometry(170, 90, 80, 24);
    b2->setGeometry(170, 130, 80, 24);
    b3->setGeometry(250, 262, 75, 26);
    b4->setGeometry(335, 262, 75, 26);
    b3->setDefault(true);
    // Each list box has a parallel vector of type numbers: row n of ListBox1 belongs to ids1[n],
    // and ListBox2 goes with ids2 likewise. The rows must therefore not be sorted or changed
    // without their vector.
    std::vector<NewsTypeTab> in, out;
    ListNewsTypes(&in, &out);
    for (const NewsTypeTab& t : in) {
        ListBox1->addItem(QString::fromStdString(plat::GbkToUtf8(t.name)));
        ids1.push_back(t.type);
    }
    for (const NewsTypeTab& t : out) {
        ListBox2->addItem(QString::fromStdString(plat::GbkToUtf8(t.name)));
        ids2.push_back(t.type);
    }
    if (ListBox1->count()) ListBox1->setCurrentRow(0);
    if (ListBox2->count()) ListBox2->setCurrentRow(0);
    connect(b1, &QPushButton::clicked, this, [this] { Move(true); });
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { Move(true); });
    connect(b2, &QPushButton::clicked, this, [this] { Move(false); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Move(false); });
    connect(b3, &QPushButton::clicked, this, &QDialog::accept);
    connect(b4, &QPushButton::clicked, this, &QDialog::reject);
}

// Moves the current row and its type number together to the end of the other list, which keeps
// boxes and vectors in step. With no current row the first is taken; an empty list does nothing.
void TSelNewsTypes::Move(bool toSelected) {
    QListWidget* from = toSelected ? ListBox2 : ListBox1;
    QListWidget* to = toSelected ? ListBox1 : ListBox2;
    std::vector<int>& fromIds = toSelected ? ids2 : ids1;
    std::vector<int>& toIds = toSelected ? ids1 : ids2;
    if (!from->count()) return;
    int row = from->currentRow() < 0 ? 0 : from->currentRow();
    to->addItem(from->item(row)->text());
    toIds.push_back(fromIds[static_cast<size_t>(row)]);
    // takeItem hands the item over to the caller, so it has to be deleted here; its text was
    // copied above.
    delete from->takeItem(row);
    fromIds.erase(fromIds.begin() + row);
    // Selects the row above the one removed, or the new first row: taking out row 3 selects row 2,
    // taking out row 0 selects row 0.
    if (from->count()) from->setCurrentRow(row > 0 ? row - 1 : 0);
    // Stays set even if a later move undoes this one, so the caller then writes the same choice
    // again.
    changed = true;
}

// ---- the address dialog

TTSetNewsUrlForm::TTSetNewsUrlForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("设置新闻地址"));
    setFixedSize(360, 80);
    auto* label = new QLabel(QStringLiteral("新闻窗口地址："), this);
    label->setGeometry(10, 12, 100, 20);
    XPEdit1 = new QLineEdit(QStringLiteral("http://"), this);
    XPEdit1->setGeometry(110, 10, 240, 22);
    XPButton1 = new QPushButton(QStringLiteral("确定"), this);
    XPButton1->setGeometry(275, 44, 75, 26);
    connect(XPButton1, &QPushButton::clicked, this, [this] {
        // Stored as GBK and cut to 127 bytes. It is filled on OK alone, so closing the dialog in
        // another way leaves it as it was.
        address = plat::Utf8ToGbk(XPEdit1->text().toStdString()).substr(0, 127);
        accept();
    });
}

void RegisterNewsViews() {
    RegisterViewClass(VIEW_TYPE_NEWS,
                      [](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                         EArray<VIEW_ATTR_15>* history, PaneNode* node) -> TMultiViewChild* {
                          // Attributes with an address of their own open in mode 0, as a web page;
                          // without one, or with no attributes, the pane gets mode 1. The
                          // constructor may still turn that into web mode by the web news setting.
                          const bool web = a && a->webUrl[0];
                          return new TMsgForm(page, web ? 0 : 1, a, data, history, node);
                      });
}
