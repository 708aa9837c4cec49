// Internal hooks between the window table and the drawing code of the platform layer.
#pragma once

#include "Types.h"

class QImage;
class QWidget;

namespace plat::detail {

// The backing image a raw window is drawn into; null for hidden receivers and attached widgets.
QImage* BackingImage(WndHandle wnd);
// The area being painted inside WM_PAINT (empty outside it), and whether the background is to be erased.
bool PaintArea(WndHandle wnd, Rect* rect, bool* erase);
void EndPaintArea(WndHandle wnd);
// Drawing outside WM_PAINT went to the backing image: show it.
void BackingChanged(WndHandle wnd);

} // namespace plat::detail
