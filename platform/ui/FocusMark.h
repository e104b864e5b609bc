#pragma once
// Where the focus stands, drawn so the worker sees it.
//
// markCurrentCell: while an item view has the focus its current cell carries
//   a frame (on a highlighted row as well), drawn over the cell and any widget
//   placed in it; with no cell in view (an empty list) the frame goes round the
//   view's whole area; without the focus the frame goes.
// markFocus: a widget that draws no focus sign of its own (a label that takes
//   the focus) gets the same frame around it while it has the focus.
// adoptCellCombo: a drop-down list placed in a view's cell stays out of the
//   Tab chain and ignores the wheel, so it never changes unseen; the view
//   keeps the focus and the keys F4, Alt+Down, Alt+Up and Space on the cell
//   open the list, where the arrow keys and Enter choose. An editable list
//   takes the focus when the worker types on its cell (or presses F2), its
//   caret showing; Tab and Shift+Tab from there go on as from the cell.
//
//   ui::markCurrentCell(grid);            // once, after the view is made
//   ui::adoptCellCombo(grid, combo);      // with setCellWidget / setIndexWidget
//
// The frames are drawn by a mouse-transparent layer on top of the view's
// viewport (or of the widget), which reads the view's state when it paints.

#include <QRect>
#include <functional>

class QAbstractItemView;
class QComboBox;
class QWidget;

namespace ui {

// shown (optional): whether the cell is to be marked at all, for a view that
// can move the worker's place off its cells (onto its titles, say).
void markCurrentCell(QAbstractItemView* view, std::function<bool()> shown = {});
void markFocus(QWidget* widget);
// The frame over `where()` (host coordinates; empty: none) on top of `host`,
// looked at again whenever `focusOwner` gains or loses the focus.
void markRect(QWidget* host, QWidget* focusOwner, std::function<QRect()> where);
void adoptCellCombo(QAbstractItemView* view, QComboBox* combo);

// The layer of a marked view or widget (nullptr when none), for tests.
QWidget* focusMarkLayer(const QWidget* marked);

} // namespace ui
