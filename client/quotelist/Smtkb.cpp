// The keyboard search pop-up: its edit, its drawn result list, the keys and the result for the frame.
#include "quotelist/Smtkb.h"
#include "quotelist/SmtkbRun.h"

#include "platform/Canvas.h"
#include "platform/InputHolder.h"
#include "platform/SysTime.h"
#include "platform/Text.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kRowHeight = 18;

std::string Field(const char* p, size_t n) {
    return std::string(p, strnlen(p, n));
}

// Set while the edit's caret is still to go after the typed character.
constexpr char kCaretToEnd[] = "xemoCaretToEnd";

void CaretToEnd(QLineEdit* edit) {
    if (!edit->property(kCaretToEnd).toBool()) return;
    edit->setProperty(kCaretToEnd, false);
    edit->deselect();
    edit->end(false);
}

} // namespace

TSmartKB*& KeyboardSearchPopup() {
    static TSmartKB* popup = nullptr;
    return popup;
}

TSmartKB::TSmartKB(QWidget* frame) : QDialog(frame) {
    setWindowTitle(QStringLiteral("智能键盘"));
    setObjectName(QStringLiteral("SmartKB"));
    Edit1 = new controls::TXPEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(8);
    Edit1->setStyleSheet(QStringLiteral("background: white;"));
    DrawGrid1 = new controls::TGridBase(this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    DrawGrid1->FixedRows = 0;
    DrawGrid1->FixedCols = 0;
    DrawGrid1->SetScrollBars(controls::ssNone);
    DrawGrid1->Options = controls::goRowSelect;
    DrawGrid1->SetColCount(2);
    DrawGrid1->SetRowCount(1);
    DrawGrid1->SetDefaultRowHeight(kRowHeight);
    DrawGrid1->OnDrawCell = [this](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                                   controls::TGridDrawState st,
                                   plat::Canvas& dc) { DrawGrid1DrawCell(c, r, rect, st, dc); };
    DrawGrid1->installEventFilter(this);
    Edit1->installEventFilter(this);
    QObject::connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    result = _op_rlt_{};
    LoadInitials(&initials);
    found = SmartResult{};
    resize(180, 20 + 12 * kRowHeight + 4);
    Edit1->setGeometry(0, 0, width(), 20);
    DrawGrid1->setGeometry(0, 20, width(), 12 * kRowHeight + 4);
    DrawGrid1->SetColWidths(0, 50);
    DrawGrid1->SetColWidths(1, width() - 50);
    Edit1Change();
}

void TSmartKB::Begin(uint32_t character) {
    result.accepted = false;
    Edit1->clear();
    if (character >= 0x20) Edit1->setText(QString(QChar(static_cast<char16_t>(character))));
    Edit1->setFocus();
    Edit1->end(false);
}

namespace {

// Ends the wait of RunKeyboardSearchPopup when the search is hidden, however that comes.
class HideWatch : public QObject {
public:
    HideWatch(QWidget* w, QEventLoop* loop) : loop_(loop) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) loop_->quit();
        return false;
    }

private:
    QEventLoop* loop_;
};

} // namespace

// The keys after the one that opened the search are typed while it comes up: the window system hands each to
// the window that had the keys when it was typed. A modal dialog would have them dropped there (the window
// is blocked by then); the search holds the input instead, as a modal dialog does, and takes those keys
// into its edit. Over a modal dialog (the security picker) it is modal itself: the dialog below would
// block it otherwise.
bool RunKeyboardSearchPopup(TSmartKB* kb) {
    if (QApplication::activeModalWidget()) {
        kb->setWindowModality(Qt::ApplicationModal);
        kb->exec();
        return kb->result.accepted;
    }
    kb->setWindowModality(Qt::NonModal);
    QPointer<TSmartKB> self(kb);
    QEventLoop loop;
    QObject::connect(kb, &QObject::destroyed, &loop, &QEventLoop::quit);
    plat::HoldInput(kb);
    kb->show();
    kb->raise();
    kb->activateWindow();
    if (kb->isVisible()) {
        HideWatch watch(kb, &loop);
        loop.exec(QEventLoop::DialogExec);
        if (self) kb->removeEventFilter(&watch);
    }
    plat::HoldInput(nullptr);
    return self && self->result.accepted;
}

bool TSmartKB::Search(const std::string& text) {
    current_ = sources ? sources() : SmartSources{};
    if (!current_.year) current_.year = plat::GetLocalTime().wYear;
    return SmartSearch(text, current_, initials, &found);
}

void TSmartKB::Edit1Change() {
    std::string text = plat::Utf8ToGbk(Edit1->text().toStdString());
    if (text.size() > 64) text.resize(64);
    if (Search(text)) {
        DrawGrid1->setEnabled(true);
        DrawGrid1->SetRowCount(static_cast<int>(found.entries.size()));
    } else {
        // One blank row: nothing to pick, the edit keeps the focus.
        STKINFO blank{};
        std::memcpy(blank.code, "    ", 4);
        std::memcpy(blank.name, "    ", 4);
        found.stocks.assign(1, blank);
        found.entries.assign(1, SmartEntry{SMART_STOCK, 0});
        DrawGrid1->SetRowCount(1);
        if (isEnabled() && isVisible()) Edit1->setFocus();
        DrawGrid1->setEnabled(false);
        found.entries.clear(); // Enter picks nothing
    }
    DrawGrid1->FocusCell(0, 0);
    DrawGrid1->SetTopRow(0);
    FitColumns();
    DrawGrid1->update();
}

std::string TSmartKB::CellText(int col, int row) const {
    if (found.entries.empty())
        return row == 0 && !found.stocks.empty()
                   ? Field(col == 0 ? found.stocks[0].code : found.stocks[0].name, 21)
                   : std::string();
    if (row < 0 || row >= static_cast<int>(found.entries.size())) return {};
    const SmartEntry& e = found.entries[static_cast<size_t>(row)];
    switch (e.kind) {
    case SMART_HOTKEY:
        if (!current_.hotkeys) return {};
        return col == 0 ? Field(current_.hotkeys[e.index].key, 16)
                        : Field(current_.hotkeys[e.index].name, 16);
    case SMART_STOCK: {
        if (e.index >= found.stocks.size()) return {};
        const STKINFO& s = found.stocks[e.index];
        return col == 0 ? Field(s.code, sizeof(s.code)) : Field(s.name, sizeof(s.name));
    }
    case SMART_INDICATOR:
        if (e.index >= current_.indicators.size()) return {};
        if (col == 0) return current_.indicators[e.index];
        return e.index < current_.indicatorTexts.size() ? current_.indicatorTexts[e.index] : std::string();
    case SMART_PAGE:
        if (col == 0) return "." + std::to_string(e.index);
        return plat::Utf8ToGbk("页面:") +
               (e.index < current_.pageNames.size() ? current_.pageNames[e.index] : std::string());
    default:
        return {};
    }
}

void TSmartKB::DrawGrid1DrawCell(int col, int row, const plat::Rect& r, uint32_t state, plat::Canvas& dc) {
    const bool selected = (state & (controls::gdSelected | controls::gdFocused)) || row == DrawGrid1->Row();
    dc.FillRect(r, selected ? plat::Rgb(128, 128, 128) : plat::Rgb(255, 255, 255));
    plat::Color colour = plat::Rgb(0, 0, 0);
    if (col == 1 && row < static_cast<int>(found.entries.size())) {
        switch (found.entries[static_cast<size_t>(row)].kind) {
        case SMART_HOTKEY:
            colour = plat::Rgb(255, 0, 0);
            break;
        case SMART_STOCK:
            colour = plat::Rgb(0, 0, 255);
            break;
        case SMART_INDICATOR:
            colour = plat::Rgb(0, 128, 0);
            break;
        default:
            colour = plat::Rgb(128, 0, 128);
            break;
        }
    } else if (col == 1) {
        colour = plat::Rgb(0, 0, 255);
    }
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SelectFont(plat::FontFromQFont(font()));
    dc.SetTextColor(selected ? plat::Rgb(255, 255, 0) : colour);
    dc.TextOut(r.left + 1, r.top + 1, CellText(col, row));
}

void TSmartKB::FitColumns() {
    const plat::Font f = plat::FontFromQFont(font());
    int w0 = 50, w1 = 101;
    const int top = DrawGrid1->TopRow();
    for (int r = top; r < std::min(DrawGrid1->RowCount(), top + DrawGrid1->VisibleRowCount() + 1); ++r) {
        w0 = std::max(w0, plat::TextExtent(f, CellText(0, r)).cx);
        w1 = std::max(w1, plat::TextExtent(f, CellText(1, r)).cx);
    }
    w0 += 10;
    if (w1 > 101) w1 += 10;
    DrawGrid1->SetColWidths(0, w0);
    DrawGrid1->SetColWidths(1, w1);
    const int width = w0 + w1 + 2;
    const int right = geometry().right();
    DrawGrid1->setGeometry(0, 20, width, DrawGrid1->height());
    Edit1->setGeometry(0, 0, width, 20);
    setFixedWidth(width);
    if (isVisible()) move(right - width + 1, y());
}

void TSmartKB::Accept() {
    if (found.entries.empty()) return;
    const int row = std::clamp(DrawGrid1->Row(), 0, static_cast<int>(found.entries.size()) - 1);
    const SmartEntry e = found.entries[static_cast<size_t>(row)];
    switch (e.kind) {
    case SMART_HOTKEY:
        result.action = 3;
        result.index = current_.hotkeys ? current_.hotkeys[e.index].row : e.index;
        break;
    case SMART_INDICATOR: {
        result.action = 1;
        std::memset(result.attr.paneIndicators[0], 0, sizeof(result.attr.paneIndicators[0]));
        const std::string& name = current_.indicators[e.index];
        std::memcpy(result.attr.paneIndicators[0], name.data(),
                    std::min(name.size(), sizeof(result.attr.paneIndicators[0]) - 1));
        break;
    }
    case SMART_PAGE:
        result.action = 2;
        result.index = e.index;
        break;
    default: {
        result.action = 1;
        result.attr.stock = STKPTR(&found.stocks[e.index]);
        break;
    }
    }
    result.entryKind = e.kind;
    result.accepted = true;
    accept();
}

bool TSmartKB::Edit1KeyDown(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Accept();
        Edit1->clear();
        return true;
    case Qt::Key_Escape:
        result.accepted = false;
        reject();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The key handed to the list is the list's alone: one the list leaves (an empty list is disabled)
        // goes up to this window again and ends here, not in another round to the list.
        if (handingToList_) return true;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        handingToList_ = true;
        DrawGrid1->removeEventFilter(this);
        QApplication::sendEvent(DrawGrid1, &press);
        DrawGrid1->installEventFilter(this);
        handingToList_ = false;
        FitColumns();
        DrawGrid1->update();
        Edit1->end(false);
        return true;
    }
    default:
        return false;
    }
}

bool TSmartKB::eventFilter(QObject* o, QEvent* e) {
    if (o == Edit1 && e->type() == QEvent::FocusIn) {
        // The typed character stays: the caret goes after it instead of selecting it, once the edit has
        // taken the focus, or at the next key when that comes first (keys typed before the search came up).
        Edit1->setProperty(kCaretToEnd, true);
        QMetaObject::invokeMethod(Edit1, [this] { CaretToEnd(Edit1); }, Qt::QueuedConnection);
        return false;
    }
    if (o == Edit1 && e->type() == QEvent::KeyPress) {
        CaretToEnd(Edit1);
        return Edit1KeyDown(static_cast<QKeyEvent*>(e)->key());
    }
    if (o == DrawGrid1 && e->type() == QEvent::MouseButtonDblClick) {
        if (DrawGrid1->isEnabled()) {
            Accept();
            Edit1->clear();
        }
        return true;
    }
    if (o == DrawGrid1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (Edit1KeyDown(k->key())) return true;
        // A character typed in the list belongs to the edit.
        if (!k->text().isEmpty() && k->text()[0].isPrint()) {
            Edit1->setFocus();
            Edit1->insert(k->text());
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TSmartKB::keyPressEvent(QKeyEvent* e) {
    if (!Edit1KeyDown(e->key())) QDialog::keyPressEvent(e);
}
