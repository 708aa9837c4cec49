// TOwnerDrawPanel: a panel painted entirely by its OnDraw handler, with hooks for the cursor,
// hit-testing (which can make it movable and sizable) and size limits.
#pragma once

#include "Controlpack.h"

#include <QWidget>

namespace controls {

// Hit-test codes a panel can answer.
enum : int {
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
};

struct MINMAXINFO {
    plat::Point ptReserved;
    plat::Point ptMaxSize;
    plat::Point ptMaxPosition;
    plat::Point ptMinTrackSize;
    plat::Point ptMaxTrackSize;
};

class TOwnerDrawPanel : public QWidget {
public:
    explicit TOwnerDrawPanel(QWidget* parent = nullptr);
    static void Register() { RegisterComponent("TOwnerDrawPanel"); }

    TColor Color = clBtnFace;
    std::function<void(TOwnerDrawPanel*, plat::Canvas& dc, const plat::Rect* pRect)> OnDraw;
    std::function<void(TOwnerDrawPanel*, int x, int y)> OnLButtonDown;
    std::function<void(TOwnerDrawPanel*, int x, int y)> OnLButtonUp;
    std::function<void(TOwnerDrawPanel*, int iHitTest, bool* pHandled)> OnSetCursor;
    std::function<void(TOwnerDrawPanel*, int x, int y, int* piResult)> OnNcHittest;
    std::function<void(TOwnerDrawPanel*, MINMAXINFO* pmmi)> OnGetMinMaxInfo;
    // The base panel's mouse events, which the left-button events above replace.
    std::function<void(TOwnerDrawPanel*, int x, int y)> OnMouseDown;
    std::function<void(TOwnerDrawPanel*)> OnClick;

    void OnPaint(plat::Canvas& dc);
    // The hit-test answer for a screen point.
    int HitTest(int screenX, int screenY);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void ApplyLimits(QRect& r);
    int dragHit_ = 0;
    bool basePressed_ = false; // the left press went to the panel's own handling
    QPoint dragStart_;
    QRect startGeometry_;
};

} // namespace controls
