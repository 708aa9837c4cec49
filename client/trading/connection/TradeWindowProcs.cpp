// The trading panel's list headers, contract prompt and notice links.
#include "trading/connection/TradeWindowProcs.h"

#include "controls/Xplistview.h"
#include "foundation/LinkOpener.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "trading/connection/TraderApi.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// Gives the panel's Qt controls their special looks and clicks. For the notice two parts work
// together: SetNoticeText turns web addresses into anchors, and this filter, put on the viewport
// by InstallNoticePanelProc, looks up the anchor under a left press and passes it to
// OpenNoticeLink. A press on a link is consumed; other events go on to the edit. The filter is a
// child of the edit and is destroyed with it.
class NoticeLinkFilter : public QObject {
public:
    explicit NoticeLinkFilter(QTextEdit* edit) : QObject(edit), edit_(edit) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton) return false;
        QString link = edit_->anchorAt(me->position().toPoint());
        if (link.isEmpty()) return false;
        OpenNoticeLink(link.toStdString());
        return true;
    }

private:
    QTextEdit* edit_;
};

} // namespace

void InstallTradeListHeaderProc(QTreeWidget* list) {
    controls::TXPListView::UseFlatHeader(list->header());
}

void InstallContractEditProc(QComboBox* box) {
    box->setEditable(true);
    // lineEdit() is null until the box is editable, so setEditable has to come first.
    QLineEdit* edit = box->lineEdit();
    edit->setPlaceholderText(QString::fromUtf8(kContractPrompt));
    QPalette pal = edit->palette();
    pal.setColor(QPalette::PlaceholderText, QColor(128, 128, 128));
    edit->setPalette(pal);
}

void InstallNoticePanelProc(QTextEdit* notice) {
    notice->setReadOnly(true);
    // Mouse events of a text edit arrive at its viewport, and anchorAt expects viewport
    // coordinates.
    notice->viewport()->installEventFilter(new NoticeLinkFilter(notice));
}

void SetNoticeText(QTextEdit* notice, const QString& text) {
    static const QRegularExpression url(QStringLiteral(R"((https?://[^\s<>"]+|www\.[^\s<>"]+))"));
    QString html;
    int at = 0;
    for (auto it = url.globalMatch(text); it.hasNext();) {
        QRegularExpressionMatch m = it.next();
        html += text.mid(at, m.capturedStart() - at).toHtmlEscaped();
        QString target = m.captured();
        QString href = target.startsWith(QLatin1String("www.")) ? QStringLiteral("http://") + target : target;
        // The two-argument arg fills both places in one pass, so a "%20" or "%2" inside an address
        // is not taken for a place marker.
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), target.toHtmlEscaped());
        at = m.capturedEnd();
    }
    html += text.mid(at).toHtmlEscaped();
    // Done after the escaping, which would otherwise turn the tags into visible text.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    notice->setHtml(QStringLiteral("<div align=\"center\">%1</div>").arg(html));
}

bool OpenNoticeLink(const std::string& url) {
    return OpenLinkOrTell(url, TradeMessage);
}
