// TXPUpDown: the spin buttons with their position logic, painted in the pack's blue look with hot and
// pressed shading per half.
#pragma once

#include "Controlpack.h"

#include <QWidget>

class QLineEdit;
class QTimer;

namespace controls {

enum TUDBtnType { btNext = 0, btPrev = 1 };
enum TUpDownDirection { updNone = 0, updUp = 1, updDown = 2 };
enum TUDOrientation { udVertical = 0, udHorizontal = 1 };

class TXPUpDown : public QWidget {
public:
    explicit TXPUpDown(QWidget* parent = nullptr);
    ~TXPUpDown() override;
    static void Register() { RegisterComponent("TXPUpDown"); }

    // The spin logic of the base class.
    int Min = 0;
    int Max = 100;
    int Increment = 1;
    bool Wrap = false;
    bool Thousands = true;
    bool ArrowKeys = true;
    TUDOrientation Orientation = udVertical;
    int Position() const { return position_; }
    void SetPosition(int p);
    // The edit that shows the position; the up-down sits at its right edge.
    void SetAssociate(QLineEdit* edit);
    QLineEdit* Associate() const { return associate_; }
    std::function<void(TXPUpDown*, bool& AllowChange, int NewValue, TUpDownDirection Direction)> OnChangingEx;
    std::function<void(TXPUpDown*, TUDBtnType Button)> OnClick;
    // One step up (true) or down; returns whether the position changed.
    bool Step(bool up);

    // Half state: 0 nothing lit, 1 upper pressed, 2 lower pressed, 3 upper hot, 4 lower hot.
    int State() const { return state_; }
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnMouseMove(uint32_t keys, int x, int y);
    void OnMouseLeave();
    void OnPaint(plat::Canvas& dc);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    // 1 first half, 2 second half, 0 the middle line of an odd size.
    int HalfAt(int x, int y) const;
    void ShowPosition();
    bool tracking_ = false;
    int state_ = 0;
    int position_ = 0;
    int repeatHalf_ = 0;
    QLineEdit* associate_ = nullptr;
    QTimer* repeat_;
};

} // namespace controls
