#pragma once
// Esc closes a window as it closes a dialog: a plain Esc that no control of
// the window took for itself (an open list, an editor's undo) closes it
// through close(), so its close handling runs as for the frame's close button.
// A window the worker types scanned codes into may let a text box with text
// take the first Esc: it empties the box (Ctrl+Z brings the text back), and
// the next Esc closes the window. A second call for the same window changes
// nothing.
//
//   ui::closeOnEscape(this);   // in the window's constructor

class QWidget;

namespace ui {

enum class EscapeText {
    Closes,     // Esc closes the window whatever the focused box holds
    ClearsFirst // Esc in a box with text empties the box first
};

void closeOnEscape(QWidget* window, EscapeText text = EscapeText::Closes);

} // namespace ui
