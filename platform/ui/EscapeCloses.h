#pragma once
// Esc closes a window as it closes a dialog: a plain Esc that no control of
// the window took for itself (an open list, an editor's undo) closes it
// through close(), so its close handling runs as for the frame's close button.
//
//   ui::closeOnEscape(this);   // in the window's constructor

class QWidget;

namespace ui {

void closeOnEscape(QWidget* window);

} // namespace ui
