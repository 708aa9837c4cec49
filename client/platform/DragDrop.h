// Dragging data out of a window until the left button is let go (the desktop's drag and drop). Where the
// windowing system has no drag and drop of its own (the offscreen platform), the drag is carried out
// here: the pointer's moves and its release reach the window under it as Qt's drag events.
#pragma once

#include <Qt>

class QMimeData;
class QWidget;

namespace plat {

// Takes ownership of data. Returns the action the drop target accepted, Qt::IgnoreAction when the drag
// ended without a drop.
Qt::DropAction DoDragDrop(QWidget* source, QMimeData* data, Qt::DropActions actions);

} // namespace plat
