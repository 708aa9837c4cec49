// Shared machinery of the control pack: palette registry, image lists with change links and free
// notification, the hover/press/focus state of the button family, parent background and caption
// conventions, and painting a widget's face through the platform canvas.
#pragma once

#include "platform/Canvas.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QFrame;
class QLineEdit;
class QMouseEvent;
class QPaintEvent;
class QPainter;
class QRegion;
class QWidget;

namespace controls {

// Every control class of the pack is listed on this one designer page.
inline constexpr const char* kPalettePage = "ZO Zuzevuve";
void RegisterComponent(const char* className);
const std::vector<std::string>& RegisteredComponents();
// Registers all classes of the pack (each unit's Register).
void RegisterAll();

// Disabled caption colour of the whole pack.
inline constexpr plat::Color kDisabledText = plat::Rgb(161, 161, 146);
// Flat frame colour of the framed members.
inline constexpr plat::Color kFlatFrame = plat::Rgb(127, 157, 185);

// A colour property: 0x00BBGGRR, or a system colour 0x800000nn (nn the system colour index).
using TColor = uint32_t;
inline constexpr TColor clBackground = 0x80000001;
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clHighlight = 0x8000000D;
inline constexpr TColor clHighlightText = 0x8000000E;
inline constexpr TColor clBtnFace = 0x8000000F;
inline constexpr TColor clBtnText = 0x80000012;
inline constexpr TColor clWhite = 0x00FFFFFF;
// Resolves a system colour to the classic desktop scheme's value; plain colours pass unchanged.
plat::Color ColorToRGB(TColor c);

plat::Color ToColor(const QColor& c);
QColor ToQColor(plat::Color c);

class TCustomImageList;

// Registered with an image list; told when the list's pictures change.
class TChangeLink {
public:
    ~TChangeLink();
    std::function<void(TCustomImageList*)> OnChange;
    TCustomImageList* Images() const { return images_; }

private:
    friend class TCustomImageList;
    TCustomImageList* images_ = nullptr;
};

// A row of equally sized pictures. Controls refer to it without owning it; when it is destroyed
// they are told (free notification, QObject::destroyed) and drop their reference.
class TCustomImageList : public QObject {
public:
    TCustomImageList(int width, int height, QObject* parent = nullptr);
    ~TCustomImageList() override;
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }
    int Add(const QImage& image);
    void Replace(int index, const QImage& image);
    // Draws picture index at (x, y); nothing for an index the list does not hold.
    void Draw(plat::Canvas& canvas, int x, int y, int index, bool enabled = true) const;
    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);

private:
    void Change();
    int width_;
    int height_;
    std::vector<QImage> images_;
    std::vector<TChangeLink*> links_;
};

// The image-list reference of a control: change link registered with the list, reference dropped
// and the control repainted when the list goes away.
class ImageListRef {
public:
    explicit ImageListRef(QWidget* owner);
    ~ImageListRef();
    // false when the list was already set (nothing happened).
    bool Set(TCustomImageList* list);
    TCustomImageList* Get() const { return list_.data(); }
    explicit operator bool() const { return !list_.isNull(); }
    void Draw(plat::Canvas& canvas, int index) const;

private:
    QWidget* owner_;
    QPointer<TCustomImageList> list_;
    TChangeLink link_;
    QMetaObject::Connection destroyed_;
};

// The brush colour the parent answers for a button's background: the parent's own colour.
plat::Color ParentBrushColor(const QWidget* w);
// The control's font colour (its palette's text colour).
plat::Color FontColor(const QWidget* w);

// Paints the widget's face: draws through the canvas into the face buffer of the widget's window (one
// off-screen bitmap per window, made again only when the window's size changes) and copies to the widget
// what the paint event asks for. The canvas is limited to that area and only it is cleared; with no event
// the whole face is painted (for faces whose drawing reads back pixels it drew). A widget painted this
// way covers all of itself, so its parent does not paint under it.
void PaintFace(QWidget* w, const QPaintEvent* e, const std::function<void(plat::Canvas&)>& draw);
// Copies the region of the image to the painter's device at the same place, in bands of few enough lines
// that the painter copies them itself (it hands larger copies to worker threads).
void BlitRegion(QPainter& p, const QImage& image, const QRegion& region);
// Faces painted whole into a fresh bitmap on every paint, the way they were before the window's face
// buffer: for comparing the two ways.
void SetWholeFaces(bool on);
bool WholeFaces();
// The face as the widget last drew it, by rendering it now (for tests and the gallery).
QImage RenderFace(QWidget* w);

// Line from (x1, y1) up to but not including (x2, y2) with a one-pixel solid pen.
void Line(plat::Canvas& c, int x1, int y1, int x2, int y2, plat::Color colour);

// The caption conventions: control font, transparent background, font colour or disabled grey.
// Restores the previous state afterwards.
void DrawCaptionText(plat::Canvas& c, const QWidget* w, const std::string& gbkText, plat::Rect r,
                     uint32_t flags);

// A password edit of the program's dialogs: every character is shown as c ("*"), as an edit with a
// password character shows it.
void SetPasswordChar(QLineEdit* edit, char c);

// The flat frame in place of the sunken edge: a one-pixel line in the frame colour.
void ApplyFlatFrame(QFrame* frame);
// Draws the flat frame over a widget's own edge; with inner, the next ring in the control's colour.
void PaintFlatFrame(QWidget* w, bool inner);

// Scroll codes handed to scroll events (low word of the scroll message).
enum : uint32_t {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};

// The scroll code of a scroll bar action (QAbstractSlider::SliderAction).
uint32_t ScrollCodeOf(int sliderAction);

// MK_* flags of the buttons held during a mouse event.
uint32_t MouseKeys(const QMouseEvent* e);
int MouseX(const QMouseEvent* e);
int MouseY(const QMouseEvent* e);

// Hover and press flags of the button family with their transitions. The owner repaints at once when
// a transition returns true.
struct HoverPress {
    uint32_t FMouseOver = 0;
    uint32_t FMouseDown = 0;
    // keys: MK_* flags; (w, h) the client size.
    bool OnMouseMove(uint32_t keys, int x, int y, int w, int h);
    bool OnMouseLeave();
    bool OnLButtonDown();
    bool OnLButtonUp();
};

} // namespace controls
