#include "info/InfoText.h"

#include "platform/MessageBox.h"
#include "platform/System.h"
#include "platform/Window.h"
#include "views/FrameServices.h"

#include <QDate>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <strings.h>

void OpenTextLink(const std::string& link) {
    if (link.size() > 511) {
        plat::MessageBox(0, "链接地址太长。  ", "错误", plat::MB_ICONWARNING | plat::MB_TOPMOST);
        return;
    }
    const bool web =
        strncasecmp(link.c_str(), "http://", 7) == 0 || strncasecmp(link.c_str(), "https://", 8) == 0;
    if (!web || !plat::OpenUrl(link))
        plat::MessageBox(0, "无法启动浏览器。  ", "错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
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
    const int m = 200 * printer.resolution() / 1440 + 1;
    const int bottom = printer.pageLayout().paintRectPixels(printer.resolution()).height() - m;
    const int advance = p.fontMetrics().height() * 6 / 5;
    int y = m;
    p.drawText(m, y, QStringLiteral("%1 %2年").arg(heading).arg(QDate::currentDate().year()));
    y += advance;
    p.drawText(m, y, QString(41, QLatin1Char('-')));
    y += advance;
    for (const QString& line : lines) {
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
