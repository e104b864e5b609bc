#pragma once
// Every window of the program opens within the free area of its screen, its
// title bar on the screen, whatever the screen's size and scale (100 % to
// 200 %): ui::Application fits each window as it is shown, after the window
// has handled its own showing, so no window needs to ask for it.
//
// - A window of its own is made no larger than the screen's free area less
//   its frame (a window whose frame the window system has not yet drawn is
//   given room for a title bar), and placed inside that area: the first time
//   it shows, centred over the window that owns it (or the free area) unless
//   the program placed it itself; then moved in as far as it must, its title
//   bar last of all. When its contents cannot shrink so far, they scroll.
//   A maximised or full-screen window is left to the window system.
// - A window inside the main window's frame (a QMdiSubWindow) is made no
//   larger than the frame's visible area and placed inside it, its title bar
//   on it; contents that cannot shrink so far scroll inside the window. The
//   frame scrolls to what a worker moves beyond it.
// - A field that takes the focus by a key or by the program (not by a click)
//   is brought into view: in each scroll area around it and in the frame.

#include <QMargins>
#include <qnamespace.h>
#include <QPoint>
#include <QRect>
#include <QSize>

class QMdiSubWindow;
class QWidget;

namespace ui {

// The geometry (without its frame) of a window now at `geometry`, framed by
// `frame`, whose contents need at least `minimum`, fitted into `area` around
// the centre point `centre`: no larger than the area less the frame (and never
// below `minimum`), then moved inside the area as far as it fits, the frame's
// top-left corner (the title bar) inside the area whatever the size.
QRect fittedGeometry(const QRect& area, const QMargins& frame, const QRect& geometry, const QSize& minimum,
                     const QPoint& centre);

// The frame of a window whose window system has not yet said it: a title bar
// and a narrow border, or none for a window without a frame.
QMargins expectedFrame(const QWidget* window);

// Fits a window of its own into its screen's free area, as described above.
// `first` places it as at its first showing.
void fitWindow(QWidget* window, bool first);

// Fits a window inside the main window's frame into the frame's visible area,
// its contents scrolling inside it where they cannot shrink so far.
void fitSubWindow(QMdiSubWindow* sub);

// What ui::Application does when `widget` has been shown: fits it when it is
// a window (of its own or in a frame); other widgets are left alone.
void fitShown(QWidget* widget);

// What ui::Application does when `widget` has taken the focus for `reason`:
// brings it into view, once the layouts have settled, as described above.
void fitFocused(QWidget* widget, Qt::FocusReason reason);

} // namespace ui
