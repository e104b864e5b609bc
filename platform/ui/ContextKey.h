#pragma once
// The keyboard's way to a context menu: the Menu key and Shift+F10 on a
// widget run the handler its right click runs, with the global point where
// the menu belongs (for a grid: the current cell).
//
//   ui::onContextKey(grid, [this, grid](const QPoint& at) { openMenu(grid, at); });
//   ui::onContextKey(label, [this](const QPoint& at) { label_MouseDown(Qt::RightButton, at); });
//
// The key is taken on the widget itself (for an item view: on the view while
// it has the focus); a context-menu event the platform derives from the Menu
// key is swallowed so the menu opens once.

#include <QPoint>
#include <functional>

class QAbstractItemView;
class QKeyEvent;
class QWidget;

namespace ui {

// True for the Menu key and for Shift+F10 (without Ctrl, Alt or Meta).
bool isContextKey(const QKeyEvent& key);

void onContextKey(QWidget* widget, std::function<void(const QPoint& globalPos)> open);

// The global point a menu opens at for a view's current cell: just inside the
// cell's lower left corner, or the viewport's top left corner when no cell is
// current or in view.
QPoint currentCellPoint(const QAbstractItemView* view);

// The global point a menu opens at for a plain widget: its lower left corner.
QPoint widgetPoint(const QWidget* widget);

} // namespace ui
