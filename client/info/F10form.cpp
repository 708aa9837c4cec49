// The company information pane: title boxes, the chapter text, the day's cache and the fetches.
#include "info/F10form.h"

#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "info/InfoText.h"
#include "info/NewsBrowser.h"
#include "marketdata/MarketData.h"
#include "network/LoginThread.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextFrame>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

constexpr const char* kF10Ini = "..\\cfg\\F10Info.ini";

// The platform colour keeps red in its lowest byte, so 0x0000FF is pure red; QColor takes red,
// green and blue in turn.
QColor Colour(int n) {
    const plat::Color c = DisplayColor(n);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Fixed-size record fields may be filled to the last byte without a terminator, so the length is
// bounded by the field's size.
std::string Field(const char* p, size_t n) {
    return std::string(p, strnlen(p, n));
}

} // namespace

TTextForm::TTextForm(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                     EArray<VIEW_ATTR_15>* hist, PaneNode* node)
    : TChildView(page, a, data, hist, node) {
    if (a)
        attr = *a;
    else
        SetDefaultViewAttr(VIEW_TYPE_F10, &attr);
    // Set again even after the copy, because the attribute handed in may describe another kind of
    // pane.
    attr.viewType = VIEW_TYPE_F10;
    // The list to page through that came with the attribute is the pane's from now on.
    if (a) {
        sourceList = a->GetSourceList();
        sourceIndex = a->GetSourceIndex();
    }
    // The handle now lives in sourceList alone. Left in attr as well, a copy of attr would carry a
    // list whose reference the destructor gives up.
    attr.SetSource(0, 0);
    RichEdit1 = new QTextBrowser(this);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    // The text box covers most of the pane and gets its clicks and keys first; eventFilter picks
    // out those the pane needs.
    RichEdit1->installEventFilter(this);
    RichEdit1->show();
    // The addresses of the pages are links: a click opens them in the browser.
    OpenLinksOnClick(RichEdit1);
    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("后退        ESC")), &QAction::triggered, this,
            [this] { Back(); });
    connect(menu->addAction(QStringLiteral("复制(&C)")), &QAction::triggered, this, [this] {
        if (RichEdit1->textCursor().hasSelection()) {
            RichEdit1->copy();
            return;
        }
        // Without a selection the whole text is copied, by selecting it for a moment.
        RichEdit1->selectAll();
        RichEdit1->copy();
        // textCursor() returns a copy, so the cleared selection takes effect only when the cursor
        // is set back.
        QTextCursor c = RichEdit1->textCursor();
        c.clearSelection();
        RichEdit1->setTextCursor(c);
    });
    connect(menu->addAction(QStringLiteral("另存为(&A)")), &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getSaveFileName(plat::DialogOwner(this), QStringLiteral("另存为"));
        if (!path.isEmpty()) SaveText(path.toStdString());
    });
    connect(menu->addAction(QStringLiteral("打印(&P)")), &QAction::triggered, this, [this] { Print(); });
    // This policy replaces the text browser's built-in menu with the signal that opens the pane's
    // own.
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(RichEdit1->mapToGlobal(p)); });
    // The constructor sets up looks only; titles and text arrive with LoadView.
    ApplyDisplaySettings();
    UpdateHotkeyCaptions();
}

TTextForm::~TTextForm() {
    if (sourceList) StkListRelease(sourceList);
}

// Gives the caller a new list with the same securities and keeps the pane's own reference. With
// nothing to page through it returns 0 and leaves position untouched.
uint32_t TTextForm::BuildBrowseList(int32_t* position) {
    const std::vector<STKPTR>* items = sourceList ? StkListItems(sourceList) : nullptr;
    if (!items || items->empty()) return 0;
    *position = sourceIndex;
    return StkListCreate(*items);
}

// Finds the security one step away without moving the pane; FormKeyDown does the moving, and
// NeighbourLabel uses this for the captions.
STKPTR TTextForm::Neighbour(int step) const {
    const std::vector<STKPTR>* items = sourceList ? StkListItems(sourceList) : nullptr;
    if (items && !items->empty()) {
        const int count = static_cast<int>(items->size());
        // Wraps at both ends: with 5 items, index 0 and step -1, -1 % 5 stays -1 in C++, so adding
        // 5 and taking the remainder again gives 4.
        return (*items)[static_cast<size_t>(((sourceIndex + step) % count + count) % count)];
    }
    // A result with the same key as the current security means that the block offers no neighbour.
    STKPTR next = step > 0 ? NextStockInBlock(attr.currentBlock, attr.stock)
                           : PrevStockInBlock(attr.currentBlock, attr.stock);
    // Without a block: the neighbour in the security's market.
    if (next.GetKey() == attr.stock.GetKey() && attr.stock.market < GetMarketCount())
        if (const TMarketData* m = MarketTable.markets[attr.stock.market].get())
            next = step > 0 ? m->NextStock(attr.stock) : m->PrevStock(attr.stock);
    return next;
}

void TTextForm::Back() {
    // Posted, not called directly, so the key or menu handler that asked returns before the page
    // acts. The pane's address tells the page who sent it.
    plat::PostMessage(PageHandle(), WM_PAGE_BACK, 0,
                      static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
}

bool TTextForm::SaveText(std::string path) const {
    const size_t slash = path.find_last_of('/');
    // The dot is looked for only after the last slash: "/home/a.b/notes" gets .txt,
    // "/home/notes.md" stays as it is.
    if (path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) path += ".txt";
    std::string data;
    // Lines are converted one by one to the program's code page, limited to 1023 bytes each and
    // ended with CR LF.
    for (const QString& line : RichEdit1->toPlainText().split(QLatin1Char('\n')))
        data += plat::Utf8ToGbk(line.toStdString()).substr(0, 1023) + "\r\n";
    return plat::WriteFileAtomic(path, data);
}

void TTextForm::Print() {
    PrintTextLines(this, QStringLiteral("背景资料"), RichEdit1->toPlainText().split(QLatin1Char('\n')), true);
}

void TTextForm::ApplyDisplaySettings() {
    // A size of 16 with zoomStep 2 gives 17 pixels. The floor of 6 keeps a tiny or zero size from
    // reaching Qt, which accepts only positive pixel sizes.
    const FontEntry& f2 = DisplaySettings.fonts[1];
    QFont font(QString::fromStdString(plat::GbkToUtf8(Field(f2.face, sizeof(f2.face)))));
    // The character height is one pixel less than the font's size with the zoom step added.
    font.setPixelSize(std::max(6, f2.size + zoomStep - 1));
    font.setBold((f2.style & FONT_BOLD) != 0);
    font.setItalic((f2.style & FONT_ITALIC) != 0);
    font.setUnderline((f2.style & FONT_UNDERLINE) != 0);
    font.setStrikeOut((f2.style & FONT_STRIKEOUT) != 0);
    RichEdit1->setFont(font);
    QPalette p = RichEdit1->palette();
    p.setColor(QPalette::Base, Colour(27));
    p.setColor(QPalette::Text, Colour(46));
    RichEdit1->setPalette(p);
    // The title boxes are painted by FormPaint from the same colour settings, so they need a
    // repaint of their own.
    update();
}

int TTextForm::Notify(int code, STKPTR stock, int param, intptr_t extra) {
    if (code == NOTIFY_SHOW_STOCK) {
        // The old reference goes before the new one is taken. That holds even if the same list
        // comes back, because the sender has counted a separate reference for it.
        if (sourceList) StkListRelease(sourceList);
        sourceList = 0;
        sourceIndex = 0;
        // A sender that hands a list on has counted its reference up already.
        if (extra) {
            const auto* src = reinterpret_cast<const VIEW_ATTR_15*>(extra);
            sourceList = src->GetSourceList();
            sourceIndex = src->GetSourceIndex();
        }
        attr.stock = stock;
        Reload();
    } else if (code == NOTIFY_TIMER && param == TIMER_PAGE) {
        // Cycling pages: the text moves on one page.
        RichEdit1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (code == NOTIFY_ZOOM) {
        // The zoom runs from 0 to 10 and only enlarges; steps beyond either end change nothing.
        if (param > 0 && zoomStep < 10)
            ++zoomStep;
        else if (param < 0 && zoomStep > 0)
            --zoomStep;
        ApplyDisplaySettings();
    }
    return 1;
}

// Call it after attr.stock changes: the old security's titles must go at once, since the index may
// arrive much later.
void TTextForm::Reload() {
    current = 0;
    titles.clear();
    update();
    LoadView();
}

// Turns the pane's security into its cache folder, code and service market number. It fails for an
// unknown security, a market absent from the map or a name F10CacheFolder refuses; use the outputs
// only when it returns true.
bool TTextForm::Locate(std::string* folder, std::string* code, int* market) const {
    const STKINFO* info = attr.stock.GetInfo();
    if (!info || attr.stock.market >= GetMarketCount()) return false;
    const TMarketData* m = MarketTable.markets[attr.stock.market].get();
    if (!m) return false;
    // The settings are loaded on first need, with network 1, when no login has filled them yet.
    if (F10Options().marketMap.empty() && F10Options().serverAddress.empty()) LoadF10Option(1);
    auto it = F10Options().marketMap.find(static_cast<uint16_t>(m->marketCode));
    if (it == F10Options().marketMap.end()) return false;
    *code = Field(info->code, sizeof(info->code));
    *folder = F10CacheFolder(UserDataPath, Field(m->info.shortName, sizeof(m->info.shortName)), *code);
    *market = it->second;
    return !folder->empty();
}

void TTextForm::LoadView() {
    LoadIndex();
}

// Uses today's cached index or starts a fetch into the same file, which the callback then reads.
// True means that a read or fetch was begun, not that titles are there.
bool TTextForm::LoadIndex() {
    std::string folder, code;
    int market = 0;
    if (!Locate(&folder, &code, &market)) return false;
    MakePath(folder.c_str());
    const std::string file = folder + "F10_tit.ids";
    // Each load takes a new number, and a callback acts only if its number is still current. If
    // the user pages on while request 7 runs, the next load makes it 8 and the late answer is
    // ignored.
    const int generation = ++generation_;
    if (!IsFileStale(file)) {
        ReadIndexFile(file);
        return true;
    }
    if (F10Options().serverAddress.empty() || !InfoClient()) return false;
    const std::string request =
        F10Request(ReadSetting(kF10User, kF10Ini),
                   ReadSetting(kF10License, kF10Ini), true, market, code, 0);
    if (request.empty()) return false;
    ++fetches;
    FetchAsync(this, F10Options().serverAddress, request, plat::ResolvePath(file), 3000,
               [this, file, generation](bool ok) {
                   if (ok && generation == generation_) ReadIndexFile(file);
               });
    return true;
}

void TTextForm::ReadIndexFile(const std::string& file) {
    titles.clear();
    const bool ok = ReadF10Index(file, &titles);
    current = 0;
    update();
    // After a failed read the titles found before the error are kept for painting, but no chapter
    // is opened.
    if (ok && !titles.empty()) ShowPage();
}

// Shows the chapter at current, from the day's cache if possible, otherwise by a fetch into the
// cache file.
void TTextForm::ShowPage() {
    std::string folder, code;
    int market = 0;
    if (current < 0 || current >= static_cast<int>(titles.size()) || !Locate(&folder, &code, &market)) {
        RichEdit1->clear();
        return;
    }
    // The number for the file and the request is the service's ID from the index, not the position
    // of the box: ID 3 is stored as F10_3.ids.
    const int page = titles[static_cast<size_t>(current)].page;
    const std::string file = folder + "F10_" + std::to_string(page) + ".ids";
    // The counter is shared with LoadIndex, so choosing a chapter also outdates an earlier
    // chapter's answer.
    const int generation = ++generation_;
    if (!IsFileStale(file)) {
        ShowPageFile(file, generation);
        return;
    }
    const std::string request =
        F10Request(ReadSetting(kF10User, kF10Ini),
                   ReadSetting(kF10License, kF10Ini), false, market, code, page);
    if (request.empty() || F10Options().serverAddress.empty()) {
        // Cleared so that the previous chapter does not stay under the newly chosen title.
        RichEdit1->clear();
        return;
    }
    ++fetches;
    FetchAsync(this, F10Options().serverAddress, request, plat::ResolvePath(file), 1500,
               [this, file, generation](bool ok) {
                   // This test comes before ok is looked at: a late failure of an older request
                   // must not clear the chapter now on screen.
                   if (generation != generation_) return;
                   if (ok)
                       ShowPageFile(file, generation);
                   else
                       RichEdit1->clear();
               });
}

void TTextForm::ShowPageFile(const std::string& file, int) {
    std::string text;
    if (!ReadF10Page(file, &text)) {
        RichEdit1->clear();
        return;
    }
    // ReadF10Page returns text in the program's code page, so it is turned back into UTF-8 for Qt.
    ShowTextWithLinks(RichEdit1, QString::fromStdString(plat::GbkToUtf8(text)));
    ApplyRightIndent(); // a new text comes with a fresh layout
}

// The mouse handler passes box numbers unchecked, so boxes without a title are rejected here. The
// current chapter is not loaded again.
void TTextForm::SelectTitle(int k) {
    if (k == current || k < 0 || k >= static_cast<int>(titles.size()) ||
        titles[static_cast<size_t>(k)].title.empty())
        return;
    // Set before ShowPage, which reads current to find the chapter.
    current = k;
    ShowPage();
    update();
}

// Measuring in TitleArea and drawing in FormPaint share this one font, so the boxes fit their
// texts.
const plat::Font& TTextForm::TitleFont() {
    static const plat::Font font = plat::CreateFont({"宋体", -14, 400});
    return font;
}

std::string TTextForm::NeighbourLabel(int step) const {
    const STKINFO* info = Neighbour(step).GetInfo();
    // The arrow is converted as well, because the name is in the code page and a label must not
    // mix encodings. No security gives an empty label.
    return info ? Field(info->name, sizeof(info->name)) + plat::Utf8ToGbk(step < 0 ? "▲" : "▼") : std::string();
}

// The one source of the title geometry for both painting and hit testing; change it here and the
// two stay in step.
TTextForm::TitleBoxes TTextForm::TitleArea() const {
    auto widest = [](std::initializer_list<std::string> texts, int least) {
        int w = least;
        for (const std::string& t : texts)
            if (!t.empty()) w = std::max(w, plat::TextExtent(TitleFont(), t).cx + 8);
        return w;
    };
    TitleBoxes b;
    if (const STKINFO* info = attr.stock.GetInfo())
        b.nameRight = 10 + widest({Field(info->name, sizeof(info->name)), Field(info->code, sizeof(info->code))}, 75);
    const int neighbourWidth = widest({NeighbourLabel(-1), NeighbourLabel(1)}, 85);
    // 85 is the usual right edge of the name box and also the least neighbour width; whatever
    // exceeds either is taken from the room for chapters.
    const int extra = (b.nameRight - 85) + (neighbourWidth - 85);
    b.firstChapter = b.nameRight + 10;
    // At width 810 without extra, 600 / 75 gives 8 boxes a row, the neighbour box then spanning
    // 705 to 790. At 600 it is 390 / 75 = 5, and a very narrow pane has none.
    b.perRow = std::clamp((width() - 210 - extra) / 75, 0, 8);
    b.neighbourLeft = b.firstChapter + 10 + 75 * b.perRow;
    b.neighbourRight = b.neighbourLeft + neighbourWidth;
    return b;
}

void TTextForm::FormPaint(plat::Canvas& dc) {
    const int w = width(), h = height();
    dc.FillRect({0, 0, w, h}, DisplayColor(27));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SelectFont(TitleFont());
    const plat::Color box = DisplayColor(59);
    // Draws an upper and a lower box that overlap by one pixel at y = 25, so the two share a
    // single line.
    auto frames = [&](int l, int r) {
        dc.FrameRect({l, 2, r, 26}, box);
        dc.FrameRect({l, 25, r, 50}, box);
    };
    auto centred = [&](const std::string& gbk, plat::Rect r, plat::Color c) {
        dc.SetTextColor(c);
        dc.DrawText(gbk, &r, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
    };
    const TitleBoxes a = TitleArea();
    frames(10, a.nameRight);
    if (const STKINFO* info = attr.stock.GetInfo()) {
        centred(Field(info->name, sizeof(info->name)), {10, 2, a.nameRight, 26}, box);
        centred(Field(info->code, sizeof(info->code)), {10, 26, a.nameRight, 50}, box);
    }
    const int n = a.perRow;
    for (int j = 0; j < n; ++j) {
        const int left = a.firstChapter + 75 * j;
        // One pixel wider than the step of 75, so adjacent boxes share their border.
        frames(left, left + 76);
        for (int row = 0; row < 2; ++row) {
            // The first row is filled before the second: with 8 a row, title 8 starts the lower
            // row. Titles from 2 * n on have no box, and two rows of 8 match the index limit of
            // 16.
            const int k = j + n * row;
            if (k >= static_cast<int>(titles.size()) || titles[static_cast<size_t>(k)].title.empty())
                continue;
            // Eight bytes hold four Chinese characters in the double-byte code page.
            centred(titles[static_cast<size_t>(k)].title.substr(0, 8), {left, 2 + 24 * row, left + 75, 26 + 24 * row},
                    k == current ? DisplayColor(60) : box);
        }
    }
    // The previous and the next security.
    frames(a.neighbourLeft, a.neighbourRight);
    for (int step : {-1, 1}) {
        const std::string label = NeighbourLabel(step);
        if (label.empty()) continue;
        centred(label,
                step < 0 ? plat::Rect{a.neighbourLeft, 2, a.neighbourRight, 26}
                         : plat::Rect{a.neighbourLeft, 26, a.neighbourRight, 50},
                box);
    }
    // Below 810 pixels the hint to enlarge the window takes a line of its own, so the rule moves
    // down by 24.
    const int ruleY = w < 810 ? 80 : 56;
    dc.FillRect({0, ruleY, w, ruleY + 1}, DisplayColor(46));
    if (w < 810) {
        dc.SetTextColor(box);
        plat::Rect r{10, 50, w - 10, 74};
        dc.DrawText(plat::Utf8ToGbk("请放大窗口查看完整内容。"), &r,
                    plat::DT_LEFT | plat::DT_VCENTER | plat::DT_SINGLELINE);
    }
}

void TTextForm::resizeEvent(QResizeEvent* e) {
    TChildView::resizeEvent(e);
    const int w = width(), h = height();
    // Must match the painted header: the text starts at 64, or at 88 in a narrow pane, below the
    // rule at 56 or 80. A pane lower than that gets a text of height 0.
    int a = h - (w < 810 ? 24 : 0) - 64;
    if (a < 0) a = 0;
    RichEdit1->setGeometry(12, h - a, w - 12, a);
    const int textWidth = w - 12;
    // Keeps lines from growing too long in a wide pane: a text width of 1122 gives 340 * 25 / 34 =
    // 250 pixels of margin, while up to 782 there is none.
    SetRightIndent(textWidth > 781 ? (textWidth - 782) * 25 / 34 : 0);
    update();
}

// With an indent of 250, 253 is ignored and 255 applied. A return to zero is applied however small
// the change.
void TTextForm::SetRightIndent(int indent) {
    // Small changes are not worth re-laying out the text.
    if (indent == 0 ? rightIndent_ == 0 : std::abs(indent - rightIndent_) <= 4) return;
    rightIndent_ = indent;
    ApplyRightIndent();
}

void TTextForm::ApplyRightIndent() {
    QTextFrameFormat f = RichEdit1->document()->rootFrame()->frameFormat();
    // Setting the frame format lays the whole text out again, so an equal margin is left alone.
    if (f.rightMargin() == rightIndent_) return;
    f.setRightMargin(rightIndent_);
    RichEdit1->document()->rootFrame()->setFrameFormat(f);
}

void TTextForm::mousePressEvent(QMouseEvent* e) {
    // Any button makes this the active pane; only the left one goes on to the boxes.
    Activate();
    if (e->button() != Qt::LeftButton) return;
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
    const TitleBoxes a = TitleArea();
    const int n = a.perRow;
    // Uses the numbering of FormPaint: with firstChapter at 95 and 8 a row, a click at (180, 30)
    // is column 1 of row 1, title 9.
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < n; ++j)
            if (x >= a.firstChapter + 75 * j && x < a.firstChapter + 75 + 75 * j && y >= 2 + 24 * r &&
                y < 26 + 24 * r) {
                SelectTitle(j + n * r);
                return;
            }
    // The previous/next box pages as PageUp and PageDown do.
    if (x >= a.neighbourLeft && x < a.neighbourRight && y >= 2 && y < 50) {
        const int key = y < 26 ? Qt::Key_PageUp : Qt::Key_PageDown;
        RichEdit1->clear();
        // Posted to the pane itself, so paging by mouse takes the same way through keyPressEvent
        // and FormKeyDown, after this handler has returned.
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    }
}

// Translates the three keys the pane knows into virtual key codes; other keys become 0 and are
// accepted without effect.
void TTextForm::keyPressEvent(QKeyEvent* e) {
    const uint32_t vk = e->key() == Qt::Key_Escape     ? plat::VK_ESCAPE
                        : e->key() == Qt::Key_PageUp   ? plat::VK_PRIOR
                        : e->key() == Qt::Key_PageDown ? plat::VK_NEXT
                                                       : 0;
    if (vk) FormKeyDown(vk);
    e->accept(); // every key that reaches the pane is its own
}

// Key messages sent by the platform layer join the Qt keys in FormKeyDown; 0 reports them as
// handled.
plat::LResult TTextForm::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    if (msg == plat::WM_KEYDOWN) {
        FormKeyDown(static_cast<uint32_t>(wParam));
        return 0;
    }
    return TChildView::WndProc(msg, wParam, lParam);
}

void TTextForm::FormKeyDown(uint32_t vk) {
    if (vk == plat::VK_ESCAPE) {
        Back();
        return;
    }
    if (vk == plat::VK_PRIOR || vk == plat::VK_NEXT) {
        const int step = vk == plat::VK_NEXT ? 1 : -1;
        // Fetched before sourceIndex moves, since Neighbour adds the step itself: from index 2 it
        // returns item 3, and then the index becomes 3. The other order would skip one.
        const STKPTR next = Neighbour(step);
        const std::vector<STKPTR>* items = sourceList ? StkListItems(sourceList) : nullptr;
        if (items && !items->empty()) {
            const int count = static_cast<int>(items->size());
            sourceIndex = ((sourceIndex + step) % count + count) % count;
        }
        // A list of one security leads back to itself, and then nothing is loaded again.
        if (next.GetKey() != attr.stock.GetKey()) {
            attr.stock = next;
            Reload();
        }
    }
}

// Escape is consumed here, while a mouse press only activates the pane and still reaches the text
// box, so selecting and links keep working.
bool TTextForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == RichEdit1) {
        if (e->type() == QEvent::MouseButtonPress) Activate();
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            Back();
            return true;
        }
    }
    return TChildView::eventFilter(watched, e);
}

// Gives the view registry the function that builds this pane; the caller of that function receives
// the new object.
void RegisterF10Views() {
    RegisterViewClass(
        VIEW_TYPE_F10,
        [](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* history,
           PaneNode* node) -> TMultiViewChild* { return new TTextForm(page, a, data, history, node); });
}
