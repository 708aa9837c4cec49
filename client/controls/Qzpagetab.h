// TQZPageTab: a strip of trapezoid sheet tabs hanging from the top edge with a spin button at each end.
#pragma once

#include "Controlpack.h"

#include <QFont>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace controls {

// Holds the titles, colours and layout tables of a tab strip that redraws its stored image as soon
// as a property changes, not when Qt asks for a paint. Titles and font are copied in, while the
// popup menu is only watched. Layout is kept in fixed tables indexed by a title's place in the
// whole list, and the read accessors return it as last calculated.
class TQZPageTab : public QWidget {
public:
    static constexpr int kMaxTitles = 128;

    explicit TQZPageTab(QWidget* parent = nullptr);
    static void Register();

    // Properties.
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    const QFont& Font() const { return font_; }
    TColor FontColor() const { return fontColor_; }
    // A null font leaves the colour unchanged too.
    void SetFont(const QFont* font, TColor colour);
    void SetFontColor(TColor c);
    TColor ActiveFontColor() const { return activeFontColor_; }
    void SetActiveFontColor(TColor c);
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor c);
    TColor ArrowColor() const { return arrowColor_; }
    void SetArrowColor(TColor c);
    TColor ButtonColor() const { return buttonColor_; }
    void SetButtonColor(TColor c);
    TColor ActiveButtonColor() const { return activeButtonColor_; }
    void SetActiveButtonColor(TColor c);
    int Slope() const { return slope_; }
    // Pixels by which a tab's side leans to either side of its rectangle's edge; 0 gives upright
    // tabs.
    void SetSlope(int s);
    const QStringList& Titles() const { return titles_; }
    // Keeps the first 128 titles of a longer list.
    void SetTitles(const QStringList* titles);
    // Called after a click on another tab and from SetActiveTabItem. SetTitles and ClearTitle put
    // the active index back to 0 without calling it.
    std::function<void(TQZPageTab* sender, int TabIndex)> OnTitleChange;
    // Shown on a right click; not owned.
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_.data(); }

    // Null text, or a title beyond the table size, is ignored.
    void AddTitle(const char* gbkText);
    void ClearTitle();
    // An index outside the list, or the one already active, changes nothing and calls no handler.
    void SetActiveTabItem(int n);

    int FirstVisible() const { return firstVisible_; }
    int EndIndex() const { return end_; }
    int ActiveIndex() const { return active_; }
    int PressedSpin() const { return pressedSpin_; }
    // An index outside the table gives an empty rectangle; one inside it but outside the shown row
    // gives whatever was stored there last.
    plat::Rect TabRect(int i) const { return (i >= 0 && i < kMaxTitles) ? tabRects_[i] : plat::Rect{}; }
    int TitleWidth(int i) const { return (i >= 0 && i < kMaxTitles) ? widths_[i] : 0; }
    plat::Rect LeftButton() const { return leftButton_; }
    plat::Rect RightButton() const { return rightButton_; }
    // Character height of the font in pixels (h).
    int FontHeight() const;

    // Goes on to CalculateTabRects, since the rectangles depend on the widths.
    void CalculateTitlesWidth();
    void CalculateTabRects();
    void Paint();
    void PaintTitles();
    void PaintActiveTitle();
    void PaintSpinButtons();

    // Lightens each channel by p percent (0..100) towards white.
    static plat::Color Lighten(plat::Color c, int p);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void ComputeSpinGeometry();
    void FitTo(int index);
    void EnsureCanvas();
    // Only schedules the copy of the image to the screen; the drawing has been done by then.
    void Flush() { update(); }
    std::unique_ptr<plat::Canvas> Surface();
    void DrawTitleText(plat::Canvas& c, int i, int x, int y, const plat::Rect& clip, plat::Color colour);

    TColor color_ = clBackground;
    QFont font_;
    TColor fontColor_ = 0x00FFFFFF;
    TColor activeFontColor_ = 0x00FF0000;
    TColor borderColor_ = 0x00808080;
    TColor arrowColor_ = 0;
    TColor buttonColor_ = 0x00C0C0C0;
    TColor activeButtonColor_ = 0;
    int slope_ = 4;
    QStringList titles_;
    // Meaningful only below the number of titles; entries past it may be left from an earlier
    // list.
    int widths_[kMaxTitles] = {};
    plat::Rect tabRects_[kMaxTitles] = {};
    int firstVisible_ = 0;
    // One past the last title shown, which may itself be cut off at the right button.
    int end_ = 0;
    int active_ = 0;
    // 0 while the left button is held, 1 for the right, 255 for neither.
    uint8_t pressedSpin_ = 255;
    plat::Rect leftButton_, rightButton_;
    plat::Point arrows_[4][3] = {}; // left, right, left pressed, right pressed
    QImage canvas_;                 // the control's canvas: setters draw on it at once
    // Becomes null by itself when the menu's owner deletes it.
    QPointer<QMenu> popupMenu_;
};

} // namespace controls
