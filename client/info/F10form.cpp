// The company information pane: title boxes, the chapter text, the day's cache and the fetches.
#include "info/F10form.h"

#include "foundation/UtilData.h"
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

#include <QDate>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBrowser>

#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kF10Ini = "..\\cfg\\F10Info.ini";

QColor Colour(int n) {
    const plat::Color c = DisplayColor(n);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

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
    attr.viewType = VIEW_TYPE_F10;
    attr.SetSource(0, 0); // no list to page through comes with the panes of this build
    RichEdit1 = new QTextBrowser(this);
    RichEdit1->setOpenLinks(false);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    RichEdit1->installEventFilter(this);
    RichEdit1->show();
    connect(RichEdit1, &QTextBrowser::anchorClicked, this, [](const QUrl& u) {
        const std::string link = u.toString().toStdString();
        if (link.size() > 511) {
            plat::MessageBox(0, "链接地址太长。  ", "错误", plat::MB_ICONWARNING | plat::MB_TOPMOST);
            return;
        }
        // Only web addresses open, and only in the desktop's browser.
        const bool web =
            strncasecmp(link.c_str(), "http://", 7) == 0 || strncasecmp(link.c_str(), "https://", 8) == 0;
        if (!web || !plat::OpenUrl(link))
            plat::MessageBox(0, "无法启动浏览器。  ", "错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
    });
    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("后退        ESC")), &QAction::triggered, this,
            [this] { Back(); });
    connect(menu->addAction(QStringLiteral("复制(&C)")), &QAction::triggered, this, [this] {
        if (RichEdit1->textCursor().hasSelection()) {
            RichEdit1->copy();
            return;
        }
        RichEdit1->selectAll();
        RichEdit1->copy();
        QTextCursor c = RichEdit1->textCursor();
        c.clearSelection();
        RichEdit1->setTextCursor(c);
    });
    connect(menu->addAction(QStringLiteral("另存为(&A)")), &QAction::triggered, this, [this] {
        ModalDialogOpen = 1;
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("另存为"));
        ModalDialogOpen = 0;
        if (!path.isEmpty()) SaveText(path.toStdString());
    });
    connect(menu->addAction(QStringLiteral("打印(&P)")), &QAction::triggered, this, [this] { Print(); });
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(RichEdit1->mapToGlobal(p)); });
    ApplyDisplaySettings();
    UpdateHotkeyCaptions();
}

TTextForm::~TTextForm() = default;

void TTextForm::Back() {
    plat::PostMessage(PageHandle(), WM_PAGE_BACK, 0,
                      static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
}

bool TTextForm::SaveText(std::string path) const {
    const size_t slash = path.find_last_of('/');
    if (path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) path += ".txt";
    std::string data;
    for (const QString& line : RichEdit1->toPlainText().split(QLatin1Char('\n')))
        data += plat::Utf8ToGbk(line.toStdString()).substr(0, 1023) + "\r\n";
    return plat::WriteFileAtomic(path, data);
}

void TTextForm::Print() {
    QPrinter printer;
    ModalDialogOpen = 1;
    QPrintDialog dialog(&printer, this);
    const bool ok = dialog.exec() == QDialog::Accepted;
    ModalDialogOpen = 0;
    if (!ok) return;
    QPainter p;
    if (!p.begin(&printer)) return;
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    p.setFont(f);
    const int m = 200 * printer.resolution() / 1440 + 1;
    const int bottom = printer.pageLayout().paintRectPixels(printer.resolution()).height() - m;
    const int advance = p.fontMetrics().height() * 6 / 5;
    int y = m;
    p.drawText(m, y, QStringLiteral("背景资料 %1年").arg(QDate::currentDate().year()));
    y += advance;
    p.drawText(m, y, QString(41, QLatin1Char('-')));
    y += advance;
    for (const QString& line : RichEdit1->toPlainText().split(QLatin1Char('\n'))) {
        if (y + advance > bottom) {
            printer.newPage();
            y = m;
        }
        p.drawText(m, y, line);
        y += advance;
    }
    p.end();
}

void TTextForm::ApplyDisplaySettings() {
    const FontEntry& f2 = DisplaySettings.fonts[1];
    QFont font(QString::fromStdString(plat::GbkToUtf8(Field(f2.face, sizeof(f2.face)))));
    font.setPixelSize(f2.size + zoomStep > 6 ? f2.size + zoomStep : 6);
    RichEdit1->setFont(font);
    QPalette p = RichEdit1->palette();
    p.setColor(QPalette::Base, Colour(27));
    p.setColor(QPalette::Text, Colour(46));
    RichEdit1->setPalette(p);
    update();
}

int TTextForm::Notify(int code, STKPTR stock, int param, intptr_t) {
    if (code == NOTIFY_SHOW_STOCK) {
        attr.stock = stock;
        Reload();
    } else if (code == NOTIFY_ZOOM) {
        if (param > 0 && zoomStep < 10)
            ++zoomStep;
        else if (param < 0 && zoomStep > 0)
            --zoomStep;
        ApplyDisplaySettings();
    }
    return 1;
}

void TTextForm::Reload() {
    current = 0;
    titles.clear();
    update();
    LoadView();
}

bool TTextForm::Locate(std::string* folder, std::string* code, int* market) const {
    const STKINFO* info = attr.stock.GetInfo();
    if (!info || attr.stock.market >= GetMarketCount()) return false;
    const TMarketData* m = MarketTable.markets[attr.stock.market].get();
    if (!m) return false;
    if (F10Options().marketMap.empty() && F10Options().serverAddress.empty()) LoadF10Option(1);
    auto it = F10Options().marketMap.find(static_cast<uint16_t>(m->marketCode));
    if (it == F10Options().marketMap.end()) return false;
    *code = Field(info->code, sizeof(info->code));
    *folder = F10CacheFolder(UserDataPath, Field(m->info.shortName, sizeof(m->info.shortName)),
                             m->info.marketType, *code);
    *market = it->second;
    return !folder->empty();
}

void TTextForm::LoadView() {
    LoadIndex();
}

bool TTextForm::LoadIndex() {
    std::string folder, code;
    int market = 0;
    if (!Locate(&folder, &code, &market)) return false;
    MakePath(folder.c_str());
    const std::string file = folder + "F10_tit.ids";
    const int generation = ++generation_;
    if (!IsFileStale(file)) {
        ReadIndexFile(file);
        return true;
    }
    if (F10Options().serverAddress.empty() || !InfoClient()) return false;
    const std::string request =
        F10Request(plat::IniReadString("Server", "User", "", kF10Ini),
                   plat::IniReadString("Server", "License", "", kF10Ini), true, market, code, 0);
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
    if (ok && !titles.empty()) ShowPage();
}

void TTextForm::ShowPage() {
    std::string folder, code;
    int market = 0;
    if (current < 0 || current >= static_cast<int>(titles.size()) || !Locate(&folder, &code, &market)) {
        RichEdit1->clear();
        return;
    }
    const int page = titles[static_cast<size_t>(current)].page;
    const std::string file = folder + "F10_" + std::to_string(page) + ".ids";
    const int generation = ++generation_;
    if (!IsFileStale(file)) {
        ShowPageFile(file, generation);
        return;
    }
    const std::string request =
        F10Request(plat::IniReadString("Server", "User", "", kF10Ini),
                   plat::IniReadString("Server", "License", "", kF10Ini), false, market, code, page);
    if (request.empty() || F10Options().serverAddress.empty()) {
        RichEdit1->clear();
        return;
    }
    ++fetches;
    FetchAsync(this, F10Options().serverAddress, request, plat::ResolvePath(file), 1500,
               [this, file, generation](bool ok) {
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
    RichEdit1->setPlainText(QString::fromStdString(plat::GbkToUtf8(text)));
}

void TTextForm::SelectTitle(int k) {
    if (k == current || k < 0 || k >= static_cast<int>(titles.size()) ||
        titles[static_cast<size_t>(k)].title.empty())
        return;
    current = k;
    ShowPage();
    update();
}

int TTextForm::BoxesPerRow() const {
    const int n = (width() - 210) / 75;
    return n < 0 ? 0 : n > 8 ? 8 : n;
}

void TTextForm::FormPaint(plat::Canvas& dc) {
    const int w = width(), h = height();
    dc.FillRect({0, 0, w, h}, DisplayColor(27));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SelectFont(plat::CreateFont({"宋体", -14, 400}));
    const plat::Color box = DisplayColor(59);
    auto frames = [&](int l, int r) {
        dc.FrameRect({l, 2, r, 26}, box);
        dc.FrameRect({l, 25, r, 50}, box);
    };
    auto centred = [&](const std::string& gbk, plat::Rect r, plat::Color c) {
        dc.SetTextColor(c);
        dc.DrawText(gbk, &r, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
    };
    frames(10, 85);
    if (const STKINFO* info = attr.stock.GetInfo()) {
        centred(Field(info->name, sizeof(info->name)), {10, 2, 85, 26}, box);
        centred(Field(info->code, sizeof(info->code)), {10, 26, 85, 50}, box);
    }
    const int n = BoxesPerRow();
    for (int j = 0; j < n; ++j) {
        frames(95 + 75 * j, 171 + 75 * j);
        for (int row = 0; row < 2; ++row) {
            const int k = j + n * row;
            if (k >= static_cast<int>(titles.size()) || titles[static_cast<size_t>(k)].title.empty())
                continue;
            centred(titles[static_cast<size_t>(k)].title.substr(0, 8),
                    {95 + 75 * j, 2 + 24 * row, 170 + 75 * j, 26 + 24 * row},
                    k == current ? DisplayColor(60) : box);
        }
    }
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
    int a = h - (w < 810 ? 24 : 0) - 64;
    if (a < 0) a = 0;
    RichEdit1->setGeometry(12, h - a, w - 12, a);
    update();
}

void TTextForm::mousePressEvent(QMouseEvent* e) {
    Activate();
    if (e->button() != Qt::LeftButton) return;
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
    const int n = BoxesPerRow();
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < n; ++j)
            if (x >= 95 + 75 * j && x < 170 + 75 * j && y >= 2 + 24 * r && y < 26 + 24 * r) {
                SelectTitle(j + n * r);
                return;
            }
}

void TTextForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) {
        const bool down = e->key() == Qt::Key_PageDown;
        STKPTR next = down ? NextStockInBlock(attr.currentBlock, attr.stock)
                           : PrevStockInBlock(attr.currentBlock, attr.stock);
        // Without a block: the neighbour in the security's market.
        if (next.GetKey() == attr.stock.GetKey() && attr.stock.market < GetMarketCount())
            if (const TMarketData* m = MarketTable.markets[attr.stock.market].get())
                next = down ? m->NextStock(attr.stock) : m->PrevStock(attr.stock);
        if (next.GetKey() != attr.stock.GetKey()) {
            attr.stock = next;
            Reload();
        }
    }
    e->accept(); // every key that reaches the pane is its own
}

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

void RegisterF10Views() {
    RegisterViewClass(
        VIEW_TYPE_F10,
        [](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* history,
           PaneNode* node) -> TMultiViewChild* { return new TTextForm(page, a, data, history, node); });
}
