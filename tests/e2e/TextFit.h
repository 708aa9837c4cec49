// Whether every text of a window is shown whole: each visible label, button, check box, radio button, tab
// and column title of a window, measured with its own font against the room its widget gives it, and
// checked for widgets drawn over it (siblings above it in the stacking order that cover its text).
// Call on the UI thread.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace e2e {

// One text that is cut or covered: where (the widget's object name chain) and what.
struct TextFault {
    std::string where;
    std::string text;
    std::string why;
};

inline std::string WidgetPath(const QWidget* w, const QWidget* top) {
    std::string path;
    for (const QWidget* p = w; p && p != top->parentWidget(); p = p->parentWidget()) {
        std::string name = p->objectName().isEmpty() ? p->metaObject()->className() : p->objectName().toStdString();
        path = path.empty() ? name : name + "/" + path;
        if (p == top) break;
    }
    return path;
}

// The text without the mnemonic marks ("&&" stays one "&").
inline QString ShownText(QString s) {
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return s;
}

// The part of w's rectangle (in w's coordinates) that its text takes; empty when w shows no text.
inline QRect TextArea(const QWidget* w, QString* text) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text())) return {};
        *text = ShownText(l->text());
        const QFontMetrics fm(l->font());
        const QRect c = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        if (l->wordWrap()) return c;
        const int tw = fm.horizontalAdvance(*text);
        const Qt::Alignment a = l->alignment();
        int x = c.left();
        if (a & Qt::AlignRight) x = c.right() + 1 - tw;
        if (a & Qt::AlignHCenter) x = c.left() + (c.width() - tw) / 2;
        int y = c.top() + (c.height() - fm.height()) / 2;
        if (a & Qt::AlignTop) y = c.top();
        if (a & Qt::AlignBottom) y = c.bottom() + 1 - fm.height();
        return QRect(x, y, tw, fm.height());
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        // A button drawn as a picture carries its word as the hint only.
        if (b->text().isEmpty() || b->text() == b->toolTip()) return {};
        *text = ShownText(b->text());
        const QFontMetrics fm(b->font());
        const int tw = fm.horizontalAdvance(*text);
        if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
            QStyleOptionButton o;
            o.initFrom(b);
            const QRect c = b->style()->subElementRect(
                qobject_cast<const QCheckBox*>(w) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &o, b);
            return QRect(c.left(), (b->height() - fm.height()) / 2, tw, fm.height());
        }
        const int iw = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        return QRect((b->width() - tw - iw) / 2 + iw, (b->height() - fm.height()) / 2, tw, fm.height());
    }
    return {};
}

// The faults of one widget's own text: wider or taller than the widget gives it.
inline void CheckOwnText(const QWidget* w, const QWidget* top, std::vector<TextFault>* out) {
    QString text;
    const QRect area = TextArea(w, &text);
    if (area.isEmpty()) return;
    const std::string where = WidgetPath(w, top);
    if (auto* l = qobject_cast<const QLabel*>(w); l && l->wordWrap()) {
        const QFontMetrics fm(l->font());
        const QRect need = fm.boundingRect(area, Qt::TextWordWrap | int(l->alignment()), text);
        if (need.height() > area.height() + 1)
            out->push_back({where, text.toStdString(), "wrapped text taller than the label"});
        return;
    }
    const QRect inside = w->rect();
    // A pixel of the font's side bearing is no cut.
    if (area.left() < inside.left() - 1 || area.right() > inside.right() + 1)
        out->push_back({where, text.toStdString(),
                        "text " + std::to_string(area.width()) + " px wide in " + std::to_string(inside.width())});
    else if (area.height() > inside.height() + 2)
        out->push_back({where, text.toStdString(),
                        "text " + std::to_string(area.height()) + " px high in " + std::to_string(inside.height())});
    else if (w != top) {
        // Every ancestor up to the window clips what lies outside it.
        QRect r = area.intersected(inside);
        for (const QWidget* c = w; c != top && c->parentWidget(); c = c->parentWidget()) {
            r.translate(c->pos());
            const QWidget* p = c->parentWidget();
            // Wholly beyond its parent, a control is kept out of sight on purpose (a dialog's 取消 that
            // only Esc reaches): nothing of it shows, so nothing is cut.
            if (!p->rect().intersects(r)) break;
            if (!p->rect().adjusted(-1, -1, 1, 1).contains(r)) {
                out->push_back({where, text.toStdString(), "cut by the edge of " + WidgetPath(p, top)});
                break;
            }
        }
    }
}

// Widgets of the same parent stacked above w that cover part of its text.
inline void CheckCovered(const QWidget* w, const QWidget* top, std::vector<TextFault>* out) {
    QString text;
    const QRect area = TextArea(w, &text);
    if (area.isEmpty() || !w->parentWidget()) return;
    const QRect onParent = area.translated(w->pos()).intersected(w->geometry());
    const QObjectList& siblings = w->parentWidget()->children();
    const int mine = siblings.indexOf(const_cast<QWidget*>(w));
    for (int i = mine + 1; i < siblings.size(); ++i) {
        auto* s = qobject_cast<QWidget*>(siblings[i]);
        if (!s || !s->isVisible() || s->isWindow()) continue;
        const QRect overlap = s->geometry().intersected(onParent);
        // A pixel of shared edge is no cover.
        if (overlap.width() > 1 && overlap.height() > 1)
            out->push_back({WidgetPath(w, top), text.toStdString(), "covered by " + WidgetPath(s, top)});
    }
}

// Column titles cut in a header.
inline void CheckHeader(const QHeaderView* h, const QWidget* top, std::vector<TextFault>* out) {
    if (!h->model() || h->orientation() != Qt::Horizontal) return;
    const QFontMetrics fm(h->font());
    for (int i = 0; i < h->count(); ++i) {
        if (h->isSectionHidden(i) || h->sectionSize(i) <= 0) continue;
        const QString t = h->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        if (t.isEmpty()) continue;
        const int need = fm.horizontalAdvance(t) + 4;
        // A column that reaches past the view's right edge is seen by scrolling.
        if (h->sectionViewportPosition(i) + h->sectionSize(i) > h->viewport()->width()) continue;
        if (need > h->sectionSize(i))
            out->push_back({WidgetPath(h, top), t.toStdString(),
                            "title " + std::to_string(need) + " px wide in a column of " +
                                std::to_string(h->sectionSize(i))});
    }
}

// Tab captions cut in their tabs, or tabs the strip shows only through its scroll arrows.
inline void CheckTabs(const QTabBar* b, const QWidget* top, std::vector<TextFault>* out) {
    // What the strip shows of its tabs: up to its scroll arrows when it has them.
    int shown = b->width();
    for (const QToolButton* t : b->findChildren<QToolButton*>())
        if (t->isVisible()) shown = std::min(shown, t->x());
    const QFontMetrics fm(b->font());
    for (int i = 0; i < b->count(); ++i) {
        if (!b->isTabVisible(i)) continue;
        const QString text = ShownText(b->tabText(i));
        const QRect r = b->tabRect(i);
        // The room the style leaves the caption inside its tab.
        QStyleOptionTab o;
        o.initFrom(b);
        o.rect = r;
        o.text = b->tabText(i);
        o.shape = b->shape();
        const QRect room = b->style()->subElementRect(QStyle::SE_TabBarTabText, &o, b);
        const int need = fm.horizontalAdvance(text);
        if (r.left() < 0 || r.right() >= shown)
            out->push_back(
                {WidgetPath(b, top), text.toStdString(), "tab beyond the strip, behind its scroll arrows"});
        else if (need > room.width() + 1)
            out->push_back({WidgetPath(b, top), text.toStdString(),
                            "caption " + std::to_string(need) + " px wide in a tab that leaves it " +
                                std::to_string(room.width())});
    }
}

// Texts of the rows a tree or list widget shows, cut at their column's edge.
inline void CheckTreeItems(const QTreeWidget* t, const QWidget* top, std::vector<TextFault>* out) {
    const QFontMetrics fm(t->font());
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = t->topLevelItem(i);
        const QRect row = t->visualItemRect(item);
        if (row.isEmpty() || row.top() >= t->viewport()->height()) continue;
        for (int c = 0; c < t->columnCount(); ++c) {
            if (t->isColumnHidden(c) || t->columnWidth(c) <= 0) continue;
            if (t->header()->sectionViewportPosition(c) + t->columnWidth(c) > t->viewport()->width()) continue;
            const QString text = item->text(c);
            if (!text.isEmpty() && fm.horizontalAdvance(text) + 6 > t->columnWidth(c))
                out->push_back({WidgetPath(t, top), text.toStdString(),
                                "cell " + std::to_string(fm.horizontalAdvance(text) + 6) + " px wide in a column of " +
                                    std::to_string(t->columnWidth(c))});
        }
    }
}

// Every fault of the visible widgets inside top (top included).
inline std::vector<TextFault> TextFaults(const QWidget* top) {
    std::vector<TextFault> out;
    std::vector<const QWidget*> all{top};
    for (const QWidget* c : top->findChildren<QWidget*>()) all.push_back(c);
    for (const QWidget* w : all) {
        if (!w->isVisible() || (w != top && w->isWindow())) continue;
        CheckOwnText(w, top, &out);
        CheckCovered(w, top, &out);
        if (auto* h = qobject_cast<const QHeaderView*>(w)) CheckHeader(h, top, &out);
        if (auto* t = qobject_cast<const QTreeWidget*>(w)) CheckTreeItems(t, top, &out);
        if (auto* b = qobject_cast<const QTabBar*>(w)) CheckTabs(b, top, &out);
    }
    return out;
}

inline std::string Describe(const std::vector<TextFault>& faults) {
    std::string s;
    for (const TextFault& f : faults) s += "  " + f.where + " \"" + f.text + "\": " + f.why + "\n";
    return s;
}

} // namespace e2e
