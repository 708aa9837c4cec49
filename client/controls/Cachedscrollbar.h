// TCachedScrollBar: a scroll bar that keeps the picture the style drew of it and copies it while nothing
// that changes its look has changed.
#pragma once

#include <QImage>
#include <QScrollBar>

#include <cstdint>

class QStyleOptionSlider;

namespace controls {

class TCachedScrollBar : public QScrollBar {
public:
    explicit TCachedScrollBar(Qt::Orientation o, QWidget* parent = nullptr);

    // How many times the style has drawn this bar (a copy of the kept picture is not counted).
    int64_t StyleDraws() const { return styleDraws_; }
    // Turns keeping off (every bar is drawn by the style on every paint, as a plain scroll bar) or on
    // again: for comparing the two ways.
    static void SetKeptFaces(bool on);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // Everything the style reads to draw the bar while no button is held on it.
    struct Look {
        QRect rect;
        int minimum = 0, maximum = 0, pageStep = 0, singleStep = 0, position = 0, value = 0;
        int orientation = 0, direction = 0, state = 0, colourGroup = 0, hover = 0;
        bool upsideDown = false;
        qint64 palette = 0;
        const void* style = nullptr;
        uint64_t generation = 0;
        qreal pixelRatio = 1;
        bool operator==(const Look&) const = default;
    };
    Look LookOf(const QStyleOptionSlider& opt) const;
    bool AtRest() const;

    QImage face_;
    Look faceLook_;
    bool faceKept_ = false;
    bool pressed_ = false;
    int hover_ = 0; // the part under the pointer when it last moved over the bar, as the bar lights it
    uint64_t generation_ = 0;
    int64_t styleDraws_ = 0;
};

} // namespace controls
