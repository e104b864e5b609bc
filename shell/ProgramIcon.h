#pragma once
// The program's own icon, drawn like the splash picture (its blues and its
// green): an open book on a blue tile with an arrow that carries it on. The
// start-up makes it the application's window icon, so the main window, its
// child windows, every other window and dialog and the task bar show it.

#include <QIcon>

namespace shell {

// Painted at the sizes title bars, task bars and switchers ask for (16 to 256 pixels).
QIcon programIcon();

} // namespace shell
