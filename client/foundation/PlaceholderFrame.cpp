// A plain main window that stands until the full main frame is built: title, size and an empty body.
#include "FrameHost.h"

#include "Startup.h"
#include "marketdata/MarketData.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace {

class PlaceholderFrame : public MainFrameHost {
public:
    explicit PlaceholderFrame(const std::string& title) {
        window_.setWindowTitle(QString::fromStdString(title));
        window_.resize(1024, 700);
        // The window owns the label as its parent, so nothing here deletes it.
        auto* body = new QLabel(QString::fromStdString(title), &window_);
        body->setAlignment(Qt::AlignCenter);
        QFont font = body->font();
        font.setPixelSize(28);
        body->setFont(font);
        window_.setCentralWidget(body);
        // Slots of the market table may be null and are skipped: three slots, one of them null and
        // the others holding 10 and 20 securities, show as 2 markets and 30 securities. The totals
        // are taken once, at construction, and do not follow later changes of the table.
        int markets = 0, securities = 0;
        for (int i = 0; i < GetMarketCount(); ++i) {
            if (!MarketTable.markets[i]) continue;
            ++markets;
            securities += MarketTable.markets[i]->count;
        }
        window_.statusBar()->showMessage(
            QString::fromUtf8("版本 ") + QString::fromStdString(FormatProgramVersion(ProgramVersionNumber)) +
            QString::fromUtf8("    已载入 %1 个市场，%2 个品种").arg(markets).arg(securities));
    }
    // The window is a member, so the pointer is good only while this frame lives and must not be
    // deleted by the caller.
    QWidget* Widget() override { return &window_; }
    bool RestartRequested() const override { return false; }

private:
    QMainWindow window_;
};

} // namespace

std::unique_ptr<MainFrameHost> CreateMainFrame(const std::string& title) {
    return std::make_unique<PlaceholderFrame>(title);
}
