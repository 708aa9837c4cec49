/*
 * Finds web addresses in plain text, shows them as underlined anchors in a text box, and prints
 * plain lines under a heading. ShowTextWithLinks puts the text in the box, runs FindTextLinks over
 * the same characters and formats each hit in the colour that ReadableLinkColour picks. A click
 * reaches the link opener through the connection that OpenLinksOnClick makes, so a box needs both
 * calls. Nothing is kept between calls but the compiled address pattern.
 */
#include "info/InfoText.h"

#include "foundation/LinkOpener.h"
#include "platform/Window.h"
#include "views/FrameServices.h"

#include <QDate>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextCursor>

#include <strings.h>

#include <algorithm>
#include <cmath>

QList<TextLink> FindTextLinks(const QString& text) {
    static const QRegularExpression address(
        QStringLiteral("(?:https?://|www\\.)[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+"),
        QRegularExpression::CaseInsensitiveOption);
    QList<TextLink> links;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString found = m.captured();
        // Punctuation that ends a sentence is not the address's.
        while (!found.isEmpty() && QStringLiteral(".,;:!?)]'").contains(found.back()))
            found.chop(1);
        if (found.endsWith(QLatin1String("://")) || found.compare(QLatin1String("www."), Qt::CaseInsensitive) == 0)
            continue;
        const bool www = found.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
        links.push_back({static_cast<int>(m.capturedStart()), static_cast<int>(found.size()),
                         www ? QStringLiteral("http://") + found : found});
    }
    return links;
}

void OpenLinksOnClick(QTextBrowser* box) {
    // Without this the box would follow the link itself and replace its text with the target.
    box->setOpenLinks(false);
    QObject::connect(box, &QTextBrowser::anchorClicked, box,
                     [](const QUrl& u) { OpenLinkOrTell(u.toString().toStdString()); });
}

namespace {

// Relative luminance: each channel is made linear first, then weighted by how bright the eye sees
// it. Black gives 0 and white gives 1.
double Luminance(const QColor& c) {
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

} // namespace

// The lighter colour goes on top, so the order of the arguments does not matter. Black and white
// give 1.05 / 0.05 = 21, equal colours give 1.
double ColourContrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableLinkColour(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base), link = palette.color(QPalette::Link);
    if (ColourContrast(base, link) >= 4.5) return link;
    // The style's link colour is lost on the skin's background: a light blue on a dark one, a deep blue
    // on a light one.
    return Luminance(base) < 0.18 ? QColor(0x80, 0xC8, 0xFF) : QColor(0x00, 0x00, 0xC0);
}

void ShowTextWithLinks(QTextBrowser* box, const QString& text) {
    // One character per line end, as the text box counts them, so that the links' places agree.
    QString shown = text;
    // The pairs must go first; a lone CR replaced before them would turn each CR LF into two line
    // ends.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The text starts in the box's plain format: a link the user clicked last leaves its format as the
    // current one, which the new text would otherwise take whole.
    box->clear();
    box->setCurrentCharFormat(QTextCharFormat());
    box->setPlainText(shown);
    QTextCursor cursor(box->document());
    for (const TextLink& l : FindTextLinks(shown)) {
        cursor.setPosition(l.start);
        // Moving with the anchor kept selects the address, and the merge below then touches just
        // that selection.
        cursor.setPosition(l.start + l.length, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorHref(l.address);
        f.setFontUnderline(true);
        // The colour is fixed here from the present palette; after a palette change the text has
        // to be shown again to get a new one.
        f.setForeground(ReadableLinkColour(box->palette()));
        cursor.mergeCharFormat(f);
    }
}

std::string WebAddressOfSetting(const std::string& address) {
    const bool web =
        strncasecmp(address.c_str(), "http:", 5) == 0 || strncasecmp(address.c_str(), "https:", 6) == 0;
    return (address.empty() || web ? address : "http://" + address).substr(0, 255);
}

bool PrintTextLines(QWidget* owner, const QString& heading, const QStringList& lines, bool morePages) {
    QPrinter printer;
    QPrintDialog dialog(&printer, plat::DialogOwner(owner));
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (!ok) return false;
    QPainter p;
    if (!p.begin(&printer)) return false;
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    p.setFont(f);
    p.setPen(Qt::black);
    // A margin of 200/1440 inch in device pixels, plus one: at 600 dpi, 200 * 600 / 1440 = 83, so
    // 84.
    const int m = 200 * printer.resolution() / 1440 + 1;
    const int bottom = printer.pageLayout().paintRectPixels(printer.resolution()).height() - m;
    const int advance = p.fontMetrics().height() * 6 / 5;
    int y = m;
    p.drawText(m, y, QStringLiteral("%1 %2年").arg(heading).arg(QDate::currentDate().year()));
    y += advance;
    p.drawText(m, y, QString(41, QLatin1Char('-')));
    y += advance;
    for (const QString& line : lines) {
        // A line is drawn only where a whole line advance still fits above the bottom margin.
        // Further pages start at the top margin without the heading.
        if (y + advance > bottom) {
            if (!morePages) break;
            printer.newPage();
            y = m;
        }
        p.drawText(m, y, line);
        y += advance;
    }
    p.end();
    return true;
}
