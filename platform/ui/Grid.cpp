/*
 * Table widgets for the program's windows, built on a shared Grid base. Grid holds the per-cell
 * text and colour access, the Tab handling and a row sort. FlexGrid addresses cells from 0, shades
 * fixed leading rows and columns, and can show row 0 as the column header. SpreadGrid addresses
 * cells from 1 with 0 for the headers and -1 for a whole row or column, keeps a format per column
 * or cell (edit, check box, button, drop-down list, lock) and raises its own signals. Every
 * program write runs under a ProgramWrite guard on programmatic_, so only the worker's edits raise
 * cellChange.
 */
#include "platform/ui/Grid.h"

#include "platform/ui/FocusMark.h"
#include "platform/ui/Units.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Item data roles that store a cell's SpreadGrid format on its item, plus FlexGrid's per-row
// value, kept clear of Qt's own roles.
constexpr int kTypeRole = Qt::UserRole + 100;
constexpr int kComboItemsRole = Qt::UserRole + 101;
constexpr int kComboEditRole = Qt::UserRole + 102;
constexpr int kLockRole = Qt::UserRole + 103;
constexpr int kRowDataRole = Qt::UserRole + 200;

// Sets the flag for its lifetime and puts back the earlier value, not false, so a guard inside
// another guard leaves the flag set until the outer one ends.
class ProgramWrite {
public:
    explicit ProgramWrite(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~ProgramWrite() { flag_ = old_; }

private:
    bool& flag_;
    bool old_;
};

// Shades the fixed rows and columns of a flexible grid.
class FixedCellDelegate : public QStyledItemDelegate {
public:
    explicit FixedCellDelegate(FlexGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // A cell counts as fixed when it lies in the leading fixed rows or the leading fixed
        // columns; a colour of its own on the item still takes precedence over the button shade.
        const bool fixed = index.row() < grid_->fixedRows() || index.column() < grid_->fixedCols();
        if (fixed && !index.data(Qt::BackgroundRole).isValid())
            option->backgroundBrush = grid_->palette().button();
    }

private:
    FlexGrid* grid_;
};
} // namespace

CellSortKey::CellSortKey(const QString& text) : text_(text) {
    // The number is read from the trimmed text, so " 12 " sorts as 12; an empty text does not
    // parse and sorts as a text.
    number_ = text.trimmed().toDouble(&isNumber_);
}

bool CellSortKey::operator<(const CellSortKey& other) const {
    if (isNumber_ && other.isNumber_) return number_ < other.number_;
    // With one number and one text the number comes first, e.g. "5" before "abc"; texts compare by
    // QString::compare, with case.
    if (isNumber_ != other.isNumber_) return isNumber_;   // numbers before texts
    return text_.compare(other.text_) < 0;
}

// ---- Grid ----------------------------------------------------------------

Grid::Grid(QWidget* parent) : QTableWidget(parent) {
    defaultFore_ = palette().color(QPalette::Text);
    // Grid frames the current cell from construction on.
    markCurrentCell(this);
}

void Grid::setRedraw(bool on) {
    redraw_ = on;
    setUpdatesEnabled(on);
    // Turning drawing back on repaints the viewport so changes made while it was off appear.
    if (on) viewport()->update();
}

bool Grid::focusNextPrevChild(bool next) {
    // Tab walks the cells only in a grid that can be edited and uses Tab navigation; otherwise it
    // moves the focus to the next widget as usual.
    if (editTriggers() != NoEditTriggers && tabKeyNavigation() && isVisible() && isEnabled()) {
        const QModelIndex from = currentIndex();
        const QModelIndex to = moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier);
        if (from.isValid() && to.isValid()) {
            // The cell Tab would reach, in the order shown; a wrap-around means the edge.
            const auto order = [this](const QModelIndex& i) {
                return std::pair(verticalHeader()->visualIndex(i.row()),
                                 horizontalHeader()->visualIndex(i.column()));
            };
            // The order compares the visual row first, then the visual column. From the last cell
            // MoveNext wraps to the first, whose order is smaller, so Tab leaves the grid instead
            // of going round; Shift+Tab from the first cell behaves the same way.
            if (next ? order(to) > order(from) : order(to) < order(from))
                return QTableWidget::focusNextPrevChild(next);
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void Grid::setDefaultForeColor(const QColor& color) {
    defaultFore_ = color;
    // The palette's text colour also changes, so cells without a foreground of their own are drawn
    // in it, matching what itemFore reports for them.
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QTableWidgetItem* Grid::ensureItem(int prow, int pcol) {
    // Returns null outside the grid; otherwise creates the item on first use, so the setters below
    // can write to empty cells.
    if (prow < 0 || pcol < 0 || prow >= rowCount() || pcol >= columnCount()) return nullptr;
    QTableWidgetItem* it = item(prow, pcol);
    if (!it) {
        // The new item is placed under the guard, so any change signal raised by placing it counts
        // as the program's own.
        ProgramWrite guard(programmatic_);
        it = new QTableWidgetItem;
        setItem(prow, pcol, it);
    }
    return it;
}

QString Grid::itemText(int prow, int pcol) const {
    const QTableWidgetItem* it = item(prow, pcol);
    return it ? it->text() : QString();
}

void Grid::setItemText(int prow, int pcol, const QString& text) {
    ProgramWrite guard(programmatic_);
    if (QTableWidgetItem* it = ensureItem(prow, pcol)) it->setText(text);
}

void Grid::setItemFore(int prow, int pcol, const QColor& color) {
    ProgramWrite guard(programmatic_);
    if (QTableWidgetItem* it = ensureItem(prow, pcol)) it->setForeground(QBrush(color));
}

void Grid::setItemBack(int prow, int pcol, const QColor& color) {
    ProgramWrite guard(programmatic_);
    if (QTableWidgetItem* it = ensureItem(prow, pcol)) {
        if (color.isValid()) it->setBackground(QBrush(color));
        else it->setData(Qt::BackgroundRole, QVariant());
    }
}

QColor Grid::itemFore(int prow, int pcol) const {
    const QTableWidgetItem* it = item(prow, pcol);
    if (it && it->data(Qt::ForegroundRole).isValid()) return it->foreground().color();
    return defaultFore_;
}

QColor Grid::itemBack(int prow, int pcol) const {
    const QTableWidgetItem* it = item(prow, pcol);
    if (it && it->data(Qt::BackgroundRole).isValid()) return it->background().color();
    return {};
}

void Grid::sortRows(int first, int pcol, bool ascending) {
    const int n = rowCount();
    const int cols = columnCount();
    // Returns when fewer than two rows lie from first to the end or when the column is outside the
    // grid.
    if (first < 0 || first >= n - 1 || pcol < 0 || pcol >= cols) return;
    ProgramWrite guard(programmatic_);
    struct Row {
        CellSortKey key;
        QList<QTableWidgetItem*> items;
    };
    QList<Row> rows;
    rows.reserve(n - first);
    for (int r = first; r < n; ++r) {
        // The key is read before the row's items are taken, because taking them empties the cell.
        Row row{CellSortKey(itemText(r, pcol)), {}};
        for (int c = 0; c < cols; ++c) row.items.append(takeItem(r, c));
        rows.append(row);
    }
    // A stable sort keeps rows with equal keys in their earlier order, in both directions. Only
    // items move; cell widgets stay where they are.
    std::stable_sort(rows.begin(), rows.end(), [ascending](const Row& a, const Row& b) {
        return ascending ? a.key < b.key : b.key < a.key;
    });
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < cols; ++c)
            if (rows[i].items[c]) setItem(first + i, c, rows[i].items[c]);
}

// ---- FlexGrid ------------------------------------------------------------

FlexGrid::FlexGrid(QWidget* parent) : Grid(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setItemDelegate(new FixedCellDelegate(this));
    // A FlexGrid starts read-only, two by two, with both header bars hidden, until the caller sets
    // it up.
    setEditTriggers(NoEditTriggers);
    setRowCount(2);
    setColumnCount(2);
    syncHeader();
    // Calls FlexGrid's own numbered mode, not Qt's selection mode: mode 0 selects contiguous
    // cells.
    setSelectionMode(0);
    connect(this, &QTableWidget::currentCellChanged, this, [this](int r, int c, int, int) {
        // An invalid current cell (-1) leaves the last valid position in curRow_ and curCol_, so
        // setRow and setCol still have a partner coordinate to use.
        if (r >= 0 && c >= 0) {
            curRow_ = r;
            curCol_ = c;
        }
    });
}

FlexGrid::FlexGrid(const QString& objectName, QWidget* parent) : FlexGrid(parent) {
    setObjectName(objectName);
}

void FlexGrid::setRows(int rows) {
    setRowCount(qMax(0, rows));
    // With no rows left there is no row 0 whose hidden state could be kept.
    if (rowCount() == 0) row0Hidden_ = false;
    syncHeader();
}

void FlexGrid::setCols(int cols) {
    setColumnCount(qMax(0, cols));
    syncHeader();
}

void FlexGrid::setFixedRows(int n) {
    fixedRows_ = qMax(0, n);
    syncHeader();
    viewport()->update();
}

bool FlexGrid::rowHidden(int row) const {
    // Row 0 reports the hidden state the caller asked for, which can differ from its real one
    // while row 0 is being shown as the header.
    if (row == 0) return row0Hidden_;
    return isRowHidden(row);
}

void FlexGrid::setRowHidden(int row, bool hidden) {
    if (row == 0) {
        row0Hidden_ = hidden;
        syncHeader();
        return;
    }
    QTableWidget::setRowHidden(row, hidden);
}

void FlexGrid::syncHeader() {
    // In header mode row 0 is always hidden and its texts become the column headings; outside it
    // the header bar goes and row 0 takes back the hidden state kept in row0Hidden_.
    if (headerMode()) {
        QTableWidget::setRowHidden(0, true);
        for (int c = 0; c < columnCount(); ++c) {
            QTableWidgetItem* h = horizontalHeaderItem(c);
            const QString t = itemText(0, c);
            // Header items are created where missing and rewritten only when their text differs.
            if (!h) setHorizontalHeaderItem(c, new QTableWidgetItem(t));
            else if (h->text() != t) h->setText(t);
        }
        horizontalHeader()->show();
    } else {
        horizontalHeader()->hide();
        if (rowCount() > 0) QTableWidget::setRowHidden(0, row0Hidden_);
    }
}

void FlexGrid::setFixedCols(int n) {
    fixedCols_ = qMax(0, n);
    viewport()->update();
}

QString FlexGrid::textMatrix(int row, int col) const { return itemText(row, col); }

void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    setItemText(row, col, text);
    // A write to row 0 in header mode must reach the heading as well.
    if (row == 0 && headerMode()) syncHeader();
}

void FlexGrid::setRow(int row) {
    // The row is stored even when out of range; the current cell moves only when both it and the
    // stored column are valid.
    curRow_ = row;
    if (row >= 0 && row < rowCount() && curCol_ >= 0 && curCol_ < columnCount())
        setCurrentCell(row, curCol_);
}

void FlexGrid::setCol(int col) {
    curCol_ = col;
    if (col >= 0 && col < columnCount() && curRow_ >= 0 && curRow_ < rowCount())
        setCurrentCell(curRow_, col);
}

void FlexGrid::setCellForeColor(int row1, int col1, int row2, int col2, const QColor& color) {
    // The corners may be given in either order; each cell of the rectangle gets the colour.
    for (int r = qMin(row1, row2); r <= qMax(row1, row2); ++r)
        for (int c = qMin(col1, col2); c <= qMax(col1, col2); ++c) setItemFore(r, c, color);
}

void FlexGrid::setCellBackColor(int row1, int col1, int row2, int col2, const QColor& color) {
    for (int r = qMin(row1, row2); r <= qMax(row1, row2); ++r)
        for (int c = qMin(col1, col2); c <= qMax(col1, col2); ++c) setItemBack(r, c, color);
}

QColor FlexGrid::cellForeColor(int row, int col) const { return itemFore(row, col); }
QColor FlexGrid::cellBackColor(int row, int col) const { return itemBack(row, col); }

void FlexGrid::setCellChecked(int row, int col, CheckMark mark) {
    QTableWidgetItem* it = ensureItem(row, col);
    if (!it) return;
    ProgramWrite guard(programmatic_);
    // CheckMark::None removes both the check box and the ability to tick it; cellChecked then
    // reports None for the cell.
    if (mark == CheckMark::None) {
        it->setData(Qt::CheckStateRole, QVariant());
        it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
    } else {
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(mark == CheckMark::Checked ? Qt::Checked : Qt::Unchecked);
    }
}

CheckMark FlexGrid::cellChecked(int row, int col) const {
    const QTableWidgetItem* it = item(row, col);
    if (!it || !it->data(Qt::CheckStateRole).isValid()) return CheckMark::None;
    return it->checkState() == Qt::Checked ? CheckMark::Checked : CheckMark::Unchecked;
}

QVariant FlexGrid::rowData(int row) const {
    const QTableWidgetItem* it = item(row, 0);
    return it ? it->data(kRowDataRole) : QVariant();
}

void FlexGrid::setRowData(int row, const QVariant& data) {
    ProgramWrite guard(programmatic_);
    // The value is stored on the item in column 0, so it moves with its row when rows are sorted.
    if (QTableWidgetItem* it = ensureItem(row, 0)) it->setData(kRowDataRole, data);
}

// Widths and heights are exchanged in twips and converted to and from the widget's pixels.
int FlexGrid::colWidth(int col) const { return units::pixelsToTwips(columnWidth(col)); }
void FlexGrid::setColWidth(int col, int twips) { setColumnWidth(col, units::twipsToPixels(twips)); }
int FlexGrid::rowHeight(int row) const { return units::pixelsToTwips(QTableWidget::rowHeight(row)); }
void FlexGrid::setRowHeight(int row, int twips) {
    QTableWidget::setRowHeight(row, units::twipsToPixels(twips));
}

void FlexGrid::setSelectionMode(int mode) {
    // Modes outside 0..3 are clamped: 0 cells, 1 rows and 2 columns (each contiguous), 3 rows with
    // extended selection.
    selMode_ = qBound(0, mode, 3);
    switch (selMode_) {
    case 0:
        setSelectionBehavior(SelectItems);
        QTableWidget::setSelectionMode(ContiguousSelection);
        break;
    case 1:
        setSelectionBehavior(SelectRows);
        QTableWidget::setSelectionMode(ContiguousSelection);
        break;
    case 2:
        setSelectionBehavior(SelectColumns);
        QTableWidget::setSelectionMode(ContiguousSelection);
        break;
    default:
        setSelectionBehavior(SelectRows);
        QTableWidget::setSelectionMode(ExtendedSelection);
        break;
    }
}

void FlexGrid::select(int row, int col) { select(row, col, row, col); }

void FlexGrid::select(int row1, int col1, int row2, int col2) {
    if (row1 < 0 || col1 < 0 || row1 >= rowCount() || col1 >= columnCount()) return;
    // Only the first corner must lie in the grid; the second is clamped, e.g. select(2, 1, 99, 3)
    // on 10 rows and 4 columns selects rows 2 to 9 and columns 1 to 3.
    row2 = qBound(0, row2, rowCount() - 1);
    col2 = qBound(0, col2, columnCount() - 1);
    curRow_ = row1;
    curCol_ = col1;
    setCurrentCell(row1, col1);
    clearSelection();
    setRangeSelected(QTableWidgetSelectionRange(qMin(row1, row2), qMin(col1, col2), qMax(row1, row2),
                                                qMax(col1, col2)),
                     true);
}

void FlexGrid::setEditable(bool on) {
    editable_ = on;
    setEditTriggers(on ? (DoubleClicked | EditKeyPressed | AnyKeyPressed) : NoEditTriggers);
}

void FlexGrid::editCell() {
    // The stored current cell is used, and fixed cells are never edited.
    if (!editable_ || curRow_ < fixedRows_ || curCol_ < fixedCols_) return;
    if (QTableWidgetItem* it = ensureItem(curRow_, curCol_)) editItem(it);
}

bool FlexGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Every edit trigger, including typing and double clicks, passes here, so fixed cells stay
    // read-only whatever the triggers.
    if (index.row() < fixedRows_ || index.column() < fixedCols_) return false;
    return QTableWidget::edit(index, trigger, event);
}

void FlexGrid::addItem(const QString& tabText, int index) {
    // An index below 0 or beyond the last row appends.
    const int at = (index < 0 || index > rowCount()) ? rowCount() : index;
    insertRow(at);
    // Inserting at 0 shifts the old row 0 down; its requested hidden state becomes row 1's real
    // one and the new row 0 starts shown.
    if (at == 0 && rowCount() > 1) {
        // The old row 0 moves down with its own hidden state.
        QTableWidget::setRowHidden(1, row0Hidden_);
        row0Hidden_ = false;
    }
    const QStringList parts = tabText.split(u'\t');
    // The text is split on tabs, one part per column; parts past the last column are dropped, so
    // "a\tb\tc" in two columns gives a and b.
    for (int c = 0; c < parts.size() && c < columnCount(); ++c) setItemText(at, c, parts[c]);
    syncHeader();
}

void FlexGrid::removeItem(int index) {
    if (index < 0 || index >= rowCount()) return;
    removeRow(index);
    // The row that moves up to row 0 brings its real hidden state as the requested one.
    if (index == 0) row0Hidden_ = rowCount() > 0 && isRowHidden(0);
    syncHeader();
}

void FlexGrid::autoSize(int col1, int col2) {
    // The range may be given in either order and is clamped to the existing columns.
    for (int c = qMax(0, qMin(col1, col2)); c <= qMin(columnCount() - 1, qMax(col1, col2)); ++c)
        resizeColumnToContents(c);
}

void FlexGrid::sort(int col, bool ascending) {
    // Fixed rows keep their place. With no fixed rows row 0 itself moves, so the heading is
    // refreshed afterwards.
    sortRows(fixedRows_, col, ascending);
    syncHeader();
}

// ---- SpreadGrid ----------------------------------------------------------

SpreadGrid::SpreadGrid(QWidget* parent) : Grid(parent) {
    setRowCount(0);
    setColumnCount(0);
    setOperationMode(0);
    // SpreadGrid signals give (column, row) from 1; a click on a column heading is reported with
    // row 0.
    connect(this, &QTableWidget::cellClicked, this,
            [this](int r, int c) { emit cellClick(c + 1, r + 1); });
    connect(this, &QTableWidget::cellDoubleClicked, this,
            [this](int r, int c) { emit cellDblClick(c + 1, r + 1); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { emit cellClick(c + 1, 0); });
    connect(this, &QTableWidget::currentCellChanged, this, [this](int r, int c, int pr, int pc) {
        // leaveCell is only raised when there was a valid previous cell, with the old cell
        // followed by the new one.
        if (pr >= 0 && pc >= 0) emit leaveCell(pc + 1, pr + 1, c + 1, r + 1);
    });
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        // Only edits made outside a ProgramWrite guard, that is by the worker, are reported as
        // cellChange.
        if (!programmatic_) emit cellChange(it->column() + 1, it->row() + 1);
    });
}

SpreadGrid::SpreadGrid(const QString& objectName, QWidget* parent) : SpreadGrid(parent) {
    setObjectName(objectName);
}

void SpreadGrid::setMaxRows(int rows) {
    const int old = rowCount();
    setRowCount(qMax(0, rows));
    // Rows added by growing the grid take on the stored column formats.
    if (rowCount() > old) applyColumnTypes(old, rowCount() - 1);
}

void SpreadGrid::setMaxCols(int cols) { setColumnCount(qMax(0, cols)); }

QString SpreadGrid::getText(int col, int row) const {
    // Column and row run from 0 to the counts because 0 stands for the headers.
    if (col < 0 || row < 0 || col > columnCount() || row > rowCount()) return {};
    if (row == 0) {
        if (col == 0) return {};
        const QTableWidgetItem* h = horizontalHeaderItem(col - 1);
        return h ? h->text() : QString();
    }
    if (col == 0) {
        const QTableWidgetItem* h = verticalHeaderItem(row - 1);
        return h ? h->text() : QString();
    }
    const int pr = row - 1, pc = col - 1;
    // A drop-down cell returns the list's current text and a check box cell "1" or "0"; other
    // cells return the item text.
    switch (cellType(col, row)) {
    case CellType::ComboBox:
        if (auto* cb = qobject_cast<QComboBox*>(cellWidget(pr, pc))) return cb->currentText();
        return {};
    case CellType::CheckBox: {
        const QTableWidgetItem* it = item(pr, pc);
        return it && it->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    }
    default:
        return itemText(pr, pc);
    }
}

void SpreadGrid::setText(int col, int row, const QString& text) {
    // -1 for the row or the column writes every row or column by recursion, e.g. setText(3, -1, t)
    // writes rows 1 to rowCount of column 3.
    if (row == -1 || col == -1) {
        const int r1 = row == -1 ? 1 : row, r2 = row == -1 ? rowCount() : row;
        const int c1 = col == -1 ? 1 : col, c2 = col == -1 ? columnCount() : col;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) setText(c, r, text);
        return;
    }
    if (col < 0 || row < 0 || col > columnCount() || row > rowCount()) return;
    ProgramWrite guard(programmatic_);
    if (row == 0) {
        if (col == 0) return;
        setHorizontalHeaderItem(col - 1, new QTableWidgetItem(text));
        return;
    }
    if (col == 0) {
        setVerticalHeaderItem(row - 1, new QTableWidgetItem(text));
        return;
    }
    const int pr = row - 1, pc = col - 1;
    QTableWidgetItem* it = ensureItem(pr, pc);
    switch (cellType(col, row)) {
    case CellType::CheckBox: {
        const QString t = text.trimmed();
        // "1", "-1" or "true" in any case tick the box; any other text clears it.
        const bool on = t == QLatin1String("1") || t == QLatin1String("-1") ||
                        t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        break;
    }
    case CellType::ComboBox:
        if (auto* cb = qobject_cast<QComboBox*>(cellWidget(pr, pc))) {
            // Signals stay blocked while the list is set, so the activation handler does not raise
            // a cellChange for the program's write.
            const QSignalBlocker block(cb);
            const int i = cb->findText(text);
            if (cb->isEditable()) cb->setEditText(text);
            else cb->setCurrentIndex(i);
            it->setText(cb->currentText());
        }
        break;
    case CellType::Button:
        it->setText(text);
        if (auto* b = qobject_cast<QPushButton*>(cellWidget(pr, pc))) b->setText(text);
        break;
    default:
        it->setText(text);
        break;
    }
}

// Writes at the cell held in ptrCol_ and ptrRow_ by the same rules.
void SpreadGrid::setText(const QString& text) { setText(ptrCol_, ptrRow_, text); }

void SpreadGrid::setActiveCell(int col, int row) {
    // Positions outside the grid are ignored.
    if (col >= 1 && row >= 1 && col <= columnCount() && row <= rowCount())
        setCurrentCell(row - 1, col - 1);
}

void SpreadGrid::setColHidden(int col, bool hidden) {
    if (col == -1) {
        for (int c = 0; c < columnCount(); ++c) setColumnHidden(c, hidden);
    } else if (col >= 1) {
        setColumnHidden(col - 1, hidden);
    }
}

void SpreadGrid::setRowHidden(int row, bool hidden) {
    if (row >= 1) QTableWidget::setRowHidden(row - 1, hidden);
}

SpreadGrid::CellFormat SpreadGrid::formatAt(int prow, int pcol) const {
    CellFormat s;
    if (const QTableWidgetItem* it = item(prow, pcol)) {
        // A format stored on the cell's item wins; without one the column's format applies, and a
        // default format when the column has none either.
        if (it->data(kTypeRole).isValid()) {
            s.type = CellType(it->data(kTypeRole).toInt());
            s.comboItems = it->data(kComboItemsRole).toString();
            s.comboEditable = it->data(kComboEditRole).toBool();
            s.locked = it->data(kLockRole).toBool();
            return s;
        }
    }
    return colFormat_.value(pcol);
}

// Stores the format on the item, sets its flags and makes, keeps or removes the matching cell
// widget. comboIndex -1 means no entry is selected.
void SpreadGrid::applyType(int prow, int pcol, const CellFormat& fmt, const QString& text,
                           int comboIndex) {
    QTableWidgetItem* it = ensureItem(prow, pcol);
    if (!it) return;
    ProgramWrite guard(programmatic_);
    it->setData(kTypeRole, int(fmt.type));
    it->setData(kComboItemsRole, fmt.comboItems);
    it->setData(kComboEditRole, fmt.comboEditable);
    it->setData(kLockRole, fmt.locked);

    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only unlocked edit cells can be typed in; locked ones can still be selected.
    if (fmt.type == CellType::Edit && !fmt.locked) flags |= Qt::ItemIsEditable;
    if (fmt.type == CellType::CheckBox) {
        if (!fmt.locked) flags |= Qt::ItemIsUserCheckable;
        // A check box is ticked only by the text "1", and its item text is cleared so only the box
        // shows.
        const bool on = text == QLatin1String("1");
        it->setText({});
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    } else {
        it->setData(Qt::CheckStateRole, QVariant());
        it->setText(text);
    }
    it->setFlags(flags);

    // A persistent index follows the cell as rows are inserted, removed or sorted, so the widget's
    // handlers act on the cell it sits in at the time.
    const QPersistentModelIndex where(model()->index(prow, pcol));
    if (fmt.type == CellType::Button) {
        auto* b = qobject_cast<QPushButton*>(cellWidget(prow, pcol));
        if (!b) {
            b = new QPushButton;
            // Without focus a click on the button leaves the focus on the grid.
            b->setFocusPolicy(Qt::NoFocus);
            // Making the cell current before the signal lets handlers read the active cell.
            connect(b, &QPushButton::clicked, this, [this, where] {
                if (!where.isValid()) return;
                setCurrentCell(where.row(), where.column());
                emit buttonClicked(where.column() + 1, where.row() + 1);
            });
            setCellWidget(prow, pcol, b);
        }
        b->setText(text);
        b->setEnabled(!fmt.locked);
    } else if (fmt.type == CellType::ComboBox) {
        auto* cb = qobject_cast<QComboBox*>(cellWidget(prow, pcol));
        if (!cb) {
            cb = new QComboBox;
            connect(cb, &QComboBox::activated, this, [this, where, cb](int) {
                if (!where.isValid()) return;
                {
                    ProgramWrite g(programmatic_);
                    if (QTableWidgetItem* i = item(where.row(), where.column())) i->setText(cb->currentText());
                }
                setCurrentCell(where.row(), where.column());
                emit cellChange(where.column() + 1, where.row() + 1);
            });
            connect(cb, &QComboBox::editTextChanged, this, [this, where, cb](const QString& t) {
                // Reacts only while the list itself has the focus, so text set by the program
                // raises no cellChange.
                if (!where.isValid() || programmatic_ || !cb->hasFocus()) return;
                {
                    ProgramWrite g(programmatic_);
                    if (QTableWidgetItem* i = item(where.row(), where.column())) i->setText(t);
                }
                emit cellChange(where.column() + 1, where.row() + 1);
            });
            setCellWidget(prow, pcol, cb);
        }
        // The list is built again each time with its signals blocked, so refreshing it never
        // reports a change.
        const QSignalBlocker block(cb);
        cb->clear();
        cb->setEditable(fmt.comboEditable);
        if (!fmt.comboItems.isEmpty()) cb->addItems(fmt.comboItems.split(u'\t'));
        // An index outside the list selects nothing; an editable list with no index shows the
        // given text instead.
        cb->setCurrentIndex(comboIndex >= 0 && comboIndex < cb->count() ? comboIndex : -1);
        if (comboIndex < 0 && fmt.comboEditable) cb->setEditText(text);
        cb->setEnabled(!fmt.locked);
        adoptCellCombo(this, cb);
        it->setText(cb->currentText());
    } else if (cellWidget(prow, pcol)) {
        // Any other type drops a button or list left from an earlier type.
        removeCellWidget(prow, pcol);
    }
}

void SpreadGrid::applyColumnTypes(int firstPRow, int lastPRow) {
    for (auto i = colFormat_.cbegin(); i != colFormat_.cend(); ++i) {
        if (i.key() >= columnCount()) continue;
        // Each row in the range gets the column's format with empty text and no list selection,
        // which is why this is used only on new or blank rows.
        for (int r = firstPRow; r <= lastPRow; ++r) applyType(r, i.key(), i.value(), {}, -1);
    }
}

void SpreadGrid::setCellType(int col, int row, CellType type) {
    // row -1 stores the type as the column's format, so rows added later get it, then applies it
    // to each existing row; col -1 applies it across a row without storing anything.
    if (row == -1 && col >= 1) {
        CellFormat s = colFormat_.value(col - 1);
        s.type = type;
        colFormat_.insert(col - 1, s);
        for (int r = 1; r <= rowCount(); ++r) setCellType(col, r, type);
        return;
    }
    if (col == -1 && row >= 1) {
        for (int c = 1; c <= columnCount(); ++c) setCellType(c, row, type);
        return;
    }
    if (col < 1 || row < 1 || col > columnCount() || row > rowCount()) return;
    CellFormat s = formatAt(row - 1, col - 1);
    const QString text = getText(col, row);
    s.type = type;
    // The current text is kept, except that a new check box starts unticked.
    applyType(row - 1, col - 1, s, type == CellType::CheckBox ? QStringLiteral("0") : text, -1);
}

CellType SpreadGrid::cellType(int col, int row) const {
    if (col < 1 || row < 1 || col > columnCount() || row > rowCount()) return CellType::Edit;
    return formatAt(row - 1, col - 1).type;
}

void SpreadGrid::setButtonCell(int col, int row, const QString& caption) {
    setCellType(col, row, CellType::Button);
    setText(col, row, caption);
}

void SpreadGrid::setComboCell(int col, int row, const QString& items, bool editable, int index) {
    if (row == -1 && col >= 1) {
        CellFormat s = colFormat_.value(col - 1);
        s.type = CellType::ComboBox;
        s.comboItems = items;
        s.comboEditable = editable;
        colFormat_.insert(col - 1, s);
        for (int r = 1; r <= rowCount(); ++r) setComboCell(col, r, items, editable, index);
        return;
    }
    if (col < 1 || row < 1 || col > columnCount() || row > rowCount()) return;
    CellFormat s = formatAt(row - 1, col - 1);
    s.type = CellType::ComboBox;
    s.comboItems = items;
    s.comboEditable = editable;
    applyType(row - 1, col - 1, s, {}, index);
}

int SpreadGrid::comboIndex(int col, int row) const {
    auto* cb = qobject_cast<QComboBox*>(cellWidgetAt(col, row));
    return cb ? cb->currentIndex() : -1;
}

void SpreadGrid::setComboIndex(int col, int row, int index) {
    auto* cb = qobject_cast<QComboBox*>(cellWidgetAt(col, row));
    if (!cb) return;
    ProgramWrite guard(programmatic_);
    const QSignalBlocker block(cb);
    cb->setCurrentIndex(index >= 0 && index < cb->count() ? index : -1);
    if (QTableWidgetItem* it = item(row - 1, col - 1)) it->setText(cb->currentText());
}

int SpreadGrid::comboCount(int col, int row) const {
    auto* cb = qobject_cast<QComboBox*>(cellWidgetAt(col, row));
    return cb ? cb->count() : 0;
}

void SpreadGrid::setCheckCell(int col, int row, bool checked) {
    setCellType(col, row, CellType::CheckBox);
    // Ticks after the type change, because setCellType starts a check box unticked.
    if (row >= 1) setText(col, row, checked ? QStringLiteral("1") : QStringLiteral("0"));
    else if (row == -1)
        for (int r = 1; r <= rowCount(); ++r) setText(col, r, checked ? QStringLiteral("1") : QStringLiteral("0"));
}

void SpreadGrid::setLocked(int col, int row, bool locked) {
    if (row == -1 && col >= 1) {
        CellFormat s = colFormat_.value(col - 1);
        s.locked = locked;
        colFormat_.insert(col - 1, s);
        for (int r = 1; r <= rowCount(); ++r) setLocked(col, r, locked);
        return;
    }
    if (col == -1 && row >= 1) {
        for (int c = 1; c <= columnCount(); ++c) setLocked(c, row, locked);
        return;
    }
    if (col < 1 || row < 1 || col > columnCount() || row > rowCount()) return;
    CellFormat s = formatAt(row - 1, col - 1);
    // Skipped only when nothing changes and the format is already stored on the item; a format
    // inherited from the column is written onto the cell.
    if (s.locked == locked && item(row - 1, col - 1)) return;
    const QString text = getText(col, row);
    // The text and list position are read before applyType rebuilds the cell, so locking keeps
    // both.
    const int idx = comboIndex(col, row);
    s.locked = locked;
    applyType(row - 1, col - 1, s, text, idx);
}

bool SpreadGrid::isLocked(int col, int row) const {
    if (col < 1 || row < 1 || col > columnCount() || row > rowCount()) return false;
    return formatAt(row - 1, col - 1).locked;
}

void SpreadGrid::setBackColor(int col, int row, const QColor& color) {
    const int r1 = row == -1 ? 1 : row, r2 = row == -1 ? rowCount() : row;
    const int c1 = col == -1 ? 1 : col, c2 = col == -1 ? columnCount() : col;
    // -1 covers a whole row or column; the range is clamped to the grid, so header coordinates are
    // skipped.
    for (int r = qMax(1, r1); r <= qMin(r2, rowCount()); ++r)
        for (int c = qMax(1, c1); c <= qMin(c2, columnCount()); ++c) setItemBack(r - 1, c - 1, color);
}

void SpreadGrid::setForeColor(int col, int row, const QColor& color) {
    const int r1 = row == -1 ? 1 : row, r2 = row == -1 ? rowCount() : row;
    const int c1 = col == -1 ? 1 : col, c2 = col == -1 ? columnCount() : col;
    for (int r = qMax(1, r1); r <= qMin(r2, rowCount()); ++r)
        for (int c = qMax(1, c1); c <= qMin(c2, columnCount()); ++c) setItemFore(r - 1, c - 1, color);
}

QColor SpreadGrid::backColor(int col, int row) const {
    // Header coordinates report no colour of their own.
    if (col < 1 || row < 1) return {};
    return itemBack(row - 1, col - 1);
}

QColor SpreadGrid::foreColor(int col, int row) const {
    // Header coordinates report the grid's default text colour.
    if (col < 1 || row < 1) return defaultForeColor();
    return itemFore(row - 1, col - 1);
}

void SpreadGrid::insertRows(int row, int count) {
    const int max = rowCount();
    const int at = row - 1;
    // The row count stays the same. E.g. with 10 rows, insertRows(9, 3) adds three empty rows from
    // index 8, cuts the grid back to 10 and formats rows 8 and 9.
    if (count <= 0 || at < 0 || at >= max) return;
    for (int i = 0; i < count; ++i) insertRow(at);
    setRowCount(max);   // the last rows fall out
    applyColumnTypes(at, qMin(at + count, max) - 1);
}

void SpreadGrid::deleteRows(int row, int count) {
    const int max = rowCount();
    const int at = row - 1;
    if (count <= 0 || at < 0 || at >= max) return;
    // The count is clamped to the rows that exist from the start row: with 10 rows, deleteRows(9,
    // 5) removes two rows and adds two empty rows at the end, which get the column formats.
    const int n = qMin(count, max - at);
    for (int i = 0; i < n; ++i) removeRow(at);
    setRowCount(max);   // empty rows come in at the end
    applyColumnTypes(max - n, max - 1);
}

void SpreadGrid::updateEditTriggers() {
    // Only operation modes 0 and 2 allow editing.
    const bool edit = opMode_ == 0 || opMode_ == 2;
    setEditTriggers(edit ? (DoubleClicked | EditKeyPressed | AnyKeyPressed) : NoEditTriggers);
}

void SpreadGrid::setOperationMode(int mode) {
    // Modes outside 0..5 are clamped: 0 and 1 select contiguous cells, 2 and 3 one row, 4 toggles
    // rows one by one, 5 selects rows with extended selection.
    opMode_ = qBound(0, mode, 5);
    switch (opMode_) {
    case 0:
    case 1:
        setSelectionBehavior(SelectItems);
        QTableWidget::setSelectionMode(ContiguousSelection);
        break;
    case 2:
    case 3:
        setSelectionBehavior(SelectRows);
        QTableWidget::setSelectionMode(SingleSelection);
        break;
    case 4:
        setSelectionBehavior(SelectRows);
        QTableWidget::setSelectionMode(MultiSelection);
        break;
    default:
        setSelectionBehavior(SelectRows);
        QTableWidget::setSelectionMode(ExtendedSelection);
        break;
    }
    updateEditTriggers();
}

bool SpreadGrid::isRowSelected(int row) const {
    return rowselect::isRowSelected(this, row);
}

void SpreadGrid::setRowSelected(int row, bool selected) {
    setRowsSelected(row, row, selected);
}

void SpreadGrid::setRowsSelected(int row1, int row2, bool selected) {
    rowselect::setRowsSelected(this, row1, row2, selected);
}

void SpreadGrid::setRowsSelected(const QVector<int>& rows, bool selected) {
    rowselect::setRowsSelected(this, rows, selected);
}

QVector<int> SpreadGrid::selectedRows() const {
    return rowselect::selectedRows(this);
}

int SpreadGrid::selectedRowCount() const {
    return rowselect::selectedRowCount(this);
}

namespace rowselect {

bool isRowSelected(const QTableView* view, int row) {
    // Rows are counted from 1; a row counts as selected when any of its cells is.
    if (row < 1 || row > view->model()->rowCount()) return false;
    return view->selectionModel()->rowIntersectsSelection(row - 1, QModelIndex());
}

void setRowsSelected(QTableView* view, int row1, int row2, bool selected) {
    const int rows = view->model()->rowCount(), cols = view->model()->columnCount();
    // The two rows may come in either order and are clamped to 1..rowCount; a range that stays
    // empty, or a grid without columns, changes nothing.
    const int first = qMax(1, qMin(row1, row2));
    const int last = qMin(rows, qMax(row1, row2));
    if (first > last || cols == 0) return;
    const QItemSelection sel(view->model()->index(first - 1, 0), view->model()->index(last - 1, cols - 1));
    view->selectionModel()->select(sel, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

namespace {
// The rows of a selection's ranges as spans (first, last) from 0, ascending,
// none overlapping another: every cell of a grid can be selected, so a row is
// selected when a range covers it.
QVector<QPair<int, int>> rowSpans(const QItemSelection& sel) {
    QVector<QPair<int, int>> spans;
    spans.reserve(sel.size());
    for (const QItemSelectionRange& r : sel)
        if (r.isValid()) spans.append({r.top(), r.bottom()});
    std::sort(spans.begin(), spans.end());
    QVector<QPair<int, int>> merged;
    for (const auto& span : spans) {
        // Overlapping or adjacent spans are joined, so a row covered by several ranges counts
        // once: rows 2 to 4 in one range and 3 to 6 in another give one span, 2 to 6.
        if (!merged.isEmpty() && span.first <= merged.last().second + 1)
            merged.last().second = qMax(merged.last().second, span.second);
        else
            merged.append(span);
    }
    return merged;
}
} // namespace

void setRowsSelected(QTableView* view, const QVector<int>& rows, bool selected) {
    const int count = view->model()->rowCount(), cols = view->model()->columnCount();
    if (cols == 0) return;
    QVector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QItemSelection sel;
    for (int i = 0; i < sorted.size();) {
        int last = sorted[i];
        int j = i + 1;
        // Runs of consecutive or repeated numbers become one range: {5, 3, 4, 9} gives rows 3 to 5
        // and row 9 alone.
        while (j < sorted.size() && sorted[j] <= last + 1)
            last = qMax(last, sorted[j++]);
        const int first = qMax(1, sorted[i]);
        last = qMin(count, last);
        // Each range is clamped to the grid, so numbers that fall wholly outside it are dropped.
        if (first <= last)
            sel.append(QItemSelectionRange(view->model()->index(first - 1, 0), view->model()->index(last - 1, cols - 1)));
        i = j;
    }
    if (!sel.isEmpty())
        view->selectionModel()->select(sel, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

QVector<int> selectedRows(const QTableView* view) {
    QVector<int> rows;
    for (const auto& [top, bottom] : rowSpans(view->selectionModel()->selection()))
        for (int r = top; r <= bottom; ++r)
            rows.append(r + 1);
    return rows;
}

int selectedRowCount(const QTableView* view) {
    int n = 0;
    for (const auto& [top, bottom] : rowSpans(view->selectionModel()->selection()))
        n += bottom - top + 1;
    return n;
}

} // namespace rowselect

void SpreadGrid::setSelection(int col1, int row1, int col2, int row2) {
    if (rowCount() == 0 || columnCount() == 0) return;
    const int r1 = qBound(0, qMin(row1, row2) - 1, rowCount() - 1);
    const int r2 = qBound(0, qMax(row1, row2) - 1, rowCount() - 1);
    const int c1 = qBound(0, qMin(col1, col2) - 1, columnCount() - 1);
    const int c2 = qBound(0, qMax(col1, col2) - 1, columnCount() - 1);
    // The current cell moves to the top-left corner without touching the selection, which the
    // following call then replaces with the whole rectangle.
    setCurrentCell(r1, c1, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(model()->index(r1, c1), model()->index(r2, c2)),
                             QItemSelectionModel::ClearAndSelect);
}

double SpreadGrid::colWidth(int col) const {
    if (col < 1 || col > columnCount()) return 0;
    // The width is given in average characters plus 8 pixels; the average is at least 1, so a zero
    // metric cannot divide by zero.
    const int avg = qMax(1, fontMetrics().averageCharWidth());
    // Rounded to one decimal: with an average of 7 pixels, a 78-pixel column gives (78 - 8) / 7 =
    // 10.0.
    return std::round(double(columnWidth(col - 1) - 8) / avg * 10.0) / 10.0;
}

void SpreadGrid::setColWidth(int col, double chars) {
    const int avg = qMax(1, fontMetrics().averageCharWidth());
    // The reverse of colWidth: 10 characters at an average of 7 pixels gives 78 pixels.
    const int px = int(std::lround(chars * avg)) + 8;
    if (col == -1) {
        for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, px);
    } else if (col >= 1 && col <= columnCount()) {
        setColumnWidth(col - 1, px);
    }
}

void SpreadGrid::sort(int col, bool ascending) {
    if (col < 1 || col > columnCount() || rowCount() < 2) return;
    bool widgets = false;
    for (int r = 0; r < rowCount() && !widgets; ++r)
        for (int c = 0; c < columnCount() && !widgets; ++c) widgets = cellWidget(r, c) != nullptr;
    if (!widgets) {
        // Without cell widgets the faster item sort is used, where numbers compare as numbers.
        sortRows(0, col - 1, ascending);   // numbers compare as numbers
        return;
    }
    // A model sort keeps the cell widgets with their rows (texts compare as texts).
    ProgramWrite guard(programmatic_);
    // Every row first gets an item in the sort column, created under the guard so it raises no
    // cellChange.
    for (int r = 0; r < rowCount(); ++r) ensureItem(r, col - 1);
    sortItems(col - 1, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QWidget* SpreadGrid::cellWidgetAt(int col, int row) const {
    if (col < 1 || row < 1) return nullptr;
    return cellWidget(row - 1, col - 1);
}

void SpreadGrid::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Space or Enter on a button cell presses it, but not while a cell is being edited and not on
    // a key held down; a disabled button lets the key pass to the grid.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()
        && state() != QAbstractItemView::EditingState) {
        auto* b = qobject_cast<QPushButton*>(cellWidget(currentRow(), currentColumn()));
        if (b && b->isEnabled()) {
            event->accept();
            b->click();
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

void SpreadGrid::keyReleaseEvent(QKeyEvent* event) {
    QTableWidget::keyReleaseEvent(event);
    // Raised after the grid has handled the release, with the values of activeCol() and
    // activeRow() at that point.
    emit keyUp(event->key(), activeCol(), activeRow());
}

} // namespace ui
