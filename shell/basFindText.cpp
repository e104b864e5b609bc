/*
 * Maps four grid and list widget kinds onto one scheme of bounds, hidden columns, cell text and
 * marking, so blnScanGrid can walk cells in either direction without knowing the kind. A scan
 * first has a list's model complete the rows it will read, then reads each cell through cellText,
 * tests it with blnCellMatches and marks the first match with markCell. It leaves the caller's
 * FindPosition just past that cell for the next call.
 */
#include "shell/basFindText.h"

#include "platform/ui/Grid.h"
#include "platform/ui/ListGrid.h"

namespace {

// An inclusive cell range; a lastRow or lastCol below zero means there are no cells.
struct Bounds {
    int firstRow, firstCol, lastRow, lastCol;
};

// Flexible kinds count from 0 to rows()-1 and cols()-1, spreadsheet kinds from 1 to maxRows and
// maxCols; any other control gets lastRow -1, which blnScanGrid treats as nothing to scan.
Bounds bounds(QWidget* grid) {
    if (auto* f = qobject_cast<ui::FlexGrid*>(grid)) return {0, 0, f->rows() - 1, f->cols() - 1};
    if (auto* s = qobject_cast<ui::SpreadGrid*>(grid)) return {1, 1, s->maxRows(), s->maxCols()};
    if (auto* f = qobject_cast<ui::FlexList*>(grid)) return {0, 0, f->rows() - 1, f->cols() - 1};
    if (auto* s = qobject_cast<ui::SpreadList*>(grid)) return {1, 1, s->maxRows(), s->maxCols()};
    return {0, 0, -1, -1};
}

// An unknown control reports every column skipped, so none of its cells is read.
bool colSkipped(QWidget* grid, int col) {
    if (auto* f = qobject_cast<ui::FlexGrid*>(grid)) return f->colHidden(col);
    if (auto* s = qobject_cast<ui::SpreadGrid*>(grid)) return s->colHidden(col);
    if (auto* f = qobject_cast<ui::FlexList*>(grid)) return f->colHidden(col);
    if (auto* s = qobject_cast<ui::SpreadList*>(grid)) return s->colHidden(col);
    return true;
}

// Only a flexible grid's hidden rows are skipped, and never the start row, so a scan resumed in a
// row hidden since still finishes that row.
bool rowSkipped(QWidget* grid, int row, int startRow) {
    auto* f = qobject_cast<ui::FlexGrid*>(grid);
    return f && row != startRow && f->rowHidden(row);
}

// Spreadsheet kinds take the column before the row, hence the swapped arguments.
QString cellText(QWidget* grid, int row, int col) {
    if (auto* f = qobject_cast<ui::FlexGrid*>(grid)) return f->textMatrix(row, col);
    if (auto* s = qobject_cast<ui::SpreadGrid*>(grid)) return s->getText(col, row);
    if (auto* f = qobject_cast<ui::FlexList*>(grid)) return f->textMatrix(row, col);
    if (auto* s = qobject_cast<ui::SpreadList*>(grid)) return s->getText(col, row);
    return {};
}

// The rows of a list the scan from `startRow` reads, completed before it
// (in parts, under the progress window): false when the worker stopped it.
bool listRowsReady(QWidget* grid, int startRow, bool backward) {
    auto* list = qobject_cast<ui::ListGrid*>(grid);
    if (!list) return true;
    // Both lists keep their row r (from 1) in the model's row r - 1.
    ui::ListModel* model = list->listModel();
    // Backward completes model rows 0 to startRow-1, forward from startRow-1 to the end, with qMax
    // keeping a start in row 0 inside the model; a forward start at grid row 5 completes model
    // rows 4 onward.
    return backward ? model->completeInParts(0, startRow - 1)
                    : model->completeInParts(qMax(0, startRow - 1), model->rowCount() - 1);
}

// A list's cell found: made current and selected (a list is not edited).
void markListCell(QTableView* list, int row, int col) {
    // A negative index comes from a title row or column, which has no model cell, so nothing is
    // marked.
    if (row < 0 || col < 0) return;
    const QModelIndex at = list->model()->index(row, col);
    list->setCurrentIndex(at);
    list->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
}

void markCell(QWidget* grid, int row, int col) {
    if (auto* f = qobject_cast<ui::FlexList*>(grid)) {
        markListCell(f, row - 1, col);
        return;
    }
    if (auto* s = qobject_cast<ui::SpreadList*>(grid)) {
        markListCell(s, row - 1, col - 1);
        return;
    }
    if (auto* f = qobject_cast<ui::FlexGrid*>(grid)) {
        f->setRow(row);
        f->setCol(col);
        f->select(row, col);
        f->editCell();
    } else if (auto* s = qobject_cast<ui::SpreadGrid*>(grid)) {
        s->setRow(row);
        s->setCol(col);
        // OperationMode is set to 0 before selecting; the active cell is set only inside the
        // 1-based range, the selection either way.
        s->setOperationMode(0);
        s->clearSelection();
        if (row >= 1 && col >= 1) s->setActiveCell(col, row);
        s->setSelection(col, row, col, row);
    }
}

} // namespace

QString strGridKind(const QWidget* control) {
    if (auto* g = qobject_cast<const ui::Grid*>(control)) return g->typeName();
    if (auto* l = qobject_cast<const ui::ListGrid*>(control)) return l->typeName();
    return {};
}

bool blnCellMatches(const QString& cell, const FindOptions& o) {
    const Qt::CaseSensitivity cs = o.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A whole match must equal the text under the chosen case, so an empty text finds empty cells;
    // a part match never finds an empty cell.
    if (o.whole) return cell.compare(o.text, cs) == 0;
    return !cell.isEmpty() && cell.contains(o.text, cs);
}

FindPosition posLastCell(QWidget* grid) {
    const Bounds b = bounds(grid);
    return {b.lastRow, b.lastCol};
}

bool blnScanGrid(QWidget* grid, FindPosition& pos, const FindOptions& o, bool* stopped) {
    if (stopped) *stopped = false;
    const Bounds b = bounds(grid);
    if (b.lastRow < 0 || b.lastCol < 0) return false;
    int r = pos.row;
    int c = pos.col;
    if (o.backward) {
        // A row beyond the grid clamps to the last row, and any out-of-range start restarts at the
        // last column: (10,2) in a flexible grid of rows 0..4 and columns 0..3 becomes (4,3).
        if (r > b.lastRow || c > b.lastCol) {
            if (r > b.lastRow) r = b.lastRow;
            c = b.lastCol;
        }
    } else if (r > b.lastRow || r < 0) {
        return false;
    }
    const int startRow = r;
    if (!listRowsReady(grid, startRow, o.backward)) {
        if (stopped) *stopped = true;
        return false;
    }
    const int step = o.backward ? -1 : 1;
    // The row == startRow test lets a backward scan begun in a spreadsheet's row 0, below its
    // firstRow of 1, still read that row.
    for (int row = r; o.backward ? row >= qMax(b.firstRow, 0) || row == startRow : row <= b.lastRow;
         row += step) {
        if (row < 0) break;
        if (rowSkipped(grid, row, startRow)) continue;
        // Only the start row begins at the stored column; other rows start at the edge facing the
        // direction of travel.
        const int from = row == startRow ? c : (o.backward ? b.lastCol : b.firstCol);
        for (int col = from; o.backward ? col >= b.firstCol : col <= b.lastCol; col += step) {
            if (col < 0 || colSkipped(grid, col)) continue;
            if (blnCellMatches(cellText(grid, row, col), o)) {
                markCell(grid, row, col);
                // A forward match at (3,2) leaves (3,3); a backward match at (3,0) leaves (3,-1),
                // so the next backward call skips that column and goes on at row 2's last column.
                pos = {row, col + step};
                return true;
            }
        }
    }
    return false;
}

// A FlexList has no mode here and reports 0.
int intSelectionMode(const QWidget* grid) {
    if (auto* f = qobject_cast<const ui::FlexGrid*>(grid)) return f->selectionMode();
    if (auto* s = qobject_cast<const ui::SpreadGrid*>(grid)) return s->operationMode();
    if (auto* s = qobject_cast<const ui::SpreadList*>(grid)) return s->operationMode();
    return 0;
}

// Out-of-range modes are ignored: a flexible grid takes 0 to 3, the spreadsheet kinds 0 to 5.
void subRestoreSelectionMode(QWidget* grid, int mode) {
    if (auto* f = qobject_cast<ui::FlexGrid*>(grid)) {
        if (mode >= 0 && mode <= 3) f->setSelectionMode(mode);
    } else if (auto* s = qobject_cast<ui::SpreadGrid*>(grid)) {
        if (mode >= 0 && mode <= 5) s->setOperationMode(mode);
    } else if (auto* s = qobject_cast<ui::SpreadList*>(grid)) {
        if (mode >= 0 && mode <= 5) s->setOperationMode(mode);
    }
}
