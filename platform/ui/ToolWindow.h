#pragma once
// The tool windows of the main window (the managers of add-ins and themes,
// the card-reading rule, the news window) open over the window that owns
// them: centred over it at their first showing, kept on its screen's free
// area, never at the screen's corner over the owner's title and menus; and
// Esc closes them as it closes a dialog.
//
//   ui::showToolWindow(form);   // where the window is opened

#include <QPoint>

class QRect;
class QSize;
class QWidget;

namespace ui {

// Shows `window` (a window of its own, owned by the main window or by none),
// brings it to the front and gives it the keys. The first time it shows it
// is centred over its owner, or over the screen without one.
void showToolWindow(QWidget* window);

// The top-left corner of a window of `size` centred over `over` and moved
// into `area` as far as it fits (its top-left corner stays inside `area`).
QPoint centredTopLeft(const QRect& over, const QSize& size, const QRect& area);

} // namespace ui
