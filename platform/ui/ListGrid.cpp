/*
 * Backs large read-only lists with a model that keeps its rows in chunks made on first write, and
 * can fill in their texts lazily, one block of rows at a time, through a filler callback. Painting
 * a row reads its text through data(), which completes that row's block. ListGrid also asks the
 * model to complete the rows in view whenever it scrolls or resizes. While the program waits
 * inside the database wait hook, completion is put off and the views are told to ask again after a
 * timer. FlexList maps row 0 to the column titles, and SpreadList maps (col, row) from 1 plus row
 * and column titles; both shift by one onto the model's 0-based rows.
 */
#include "platform/ui/ListGrid.h"

#include "platform/oradb/WaitHook.h"
#include "platform/ui/FocusMark.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Units.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace ui {

// ---- ListModel -----------------------------------------------------------

const ListModel::Row& ListModel::Rows::at(int row) const {
    // Rows of a chunk never written are not stored: reading one gives this shared empty row, so a
    // read never allocates.
    static const Row kEmpty;
    const QVector<Row>& chunk = chunks_.at(row / kChunk);
    return chunk.isEmpty() ? kEmpty : chunk.at(row % kChunk);
}

ListModel::Row& ListModel::Rows::operator[](int row) {
    // Writing makes the whole chunk at once; were kChunk 100, writing row 250 makes rows 200..299
    // of chunk 2, each empty.
    QVector<Row>& chunk = chunks_[row / kChunk];
    if (chunk.isEmpty()) chunk.resize(kChunk);
    return chunk[row % kChunk];
}

void ListModel::Rows::resize(int rows) {
    rows = qMax(0, rows);
    // Rows dropped from the last kept chunk are reset, so that growing again shows them empty
    // rather than with their old texts; whole chunks past the new size go with the resize below.
    // Were kChunk 100, shrinking from 250 to 120 clears rows 120..199 of chunk 1 (when made) and
    // drops chunk 2.
    if (rows < count_) {
        // The rows that go leave their chunk empty.
        for (int r = rows; r < count_ && r < (rows / kChunk + 1) * kChunk; ++r)
            if (!chunks_.at(r / kChunk).isEmpty()) chunks_[r / kChunk][r % kChunk] = Row{};
    }
    // The chunk count is rounded up: 120 rows in chunks of 100 need 2.
    chunks_.resize((rows + kChunk - 1) / kChunk);
    count_ = rows;
}

void ListModel::Rows::clear() {
    chunks_.clear();
    count_ = 0;
}

// Keeps the row count but drops every chunk, so all rows read empty and take no memory until
// written again.
void ListModel::Rows::empty() {
    const int rows = count_;
    clear();
    resize(rows);
}

// Grows first, so count_ already covers the new row when operator[] makes its chunk.
void ListModel::Rows::append(Row row) {
    resize(count_ + 1);
    (*this)[count_ - 1] = std::move(row);
}

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

// Texts come through text(), which completes the row's block first, so a view painting a row is
// what makes the filler run for it.
QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_) return {};
    const int r = index.row(), c = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(r, c);
    case Qt::ForegroundRole: {
        const QColor color = fore(r, c);
        return color.isValid() ? QVariant(QBrush(color)) : QVariant();
    }
    // A row colour reaching this column wins; otherwise fixed columns take the fixed brush and the
    // rest take the view's default.
    case Qt::BackgroundRole: {
        const QColor color = back(r, c);
        if (color.isValid()) return QBrush(color);
        return c < fixedColumns_ ? QVariant(fixedBrush_) : QVariant();
    }
    default:
        return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return titles_.value(section);
    // A row with no title shows its number from 1, so model row 0 shows 1.
    const QString title = rowTitle(section);
    return title.isEmpty() ? QVariant(section + 1) : QVariant(title);
}

// Cells can be chosen but never edited, because ItemIsEditable is never set.
Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// While the search runs, complete() returns at once, so only the texts already stored are
// compared.
QModelIndexList ListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                 Qt::MatchFlags flags) const {
    // A search that finds nothing would otherwise have every block completed.
    const QScopedValueRollback<bool> held(searching_, true);
    return QAbstractTableModel::match(start, role, value, hits, flags);
}

void ListModel::setColumnCount(int columns) {
    columns = qMax(0, columns);
    if (columns == columns_) return;
    if (columns > columns_) {
        beginInsertColumns({}, columns_, columns - 1);
        columns_ = columns;
        endInsertColumns();
    } else {
        // Only shrinking touches data: titles and the cells of rows already made are cut to the
        // new count, so no text lingers past it; unmade chunks hold no cells.
        beginRemoveColumns({}, columns, columns_ - 1);
        columns_ = columns;
        if (titles_.size() > columns) titles_.resize(columns);
        rows_.forEachMade([columns](Row& row) {
            if (row.cells.size() > columns) row.cells.resize(columns);
        });
        endRemoveColumns();
    }
}

void ListModel::setTitle(int col, const QString& text) {
    if (col < 0 || col >= columns_) return;
    if (titles_.size() <= col) titles_.resize(col + 1);
    titles_[col] = text;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

void ListModel::setRowCount(int rows) {
    rows = qMax(0, rows);
    const int old = int(rows_.size());
    if (rows > old) {
        beginInsertRows({}, old, rows - 1);
        rows_.resize(rows);
        // resetFilled(old) keeps one filled_ flag per block, and marks a block that was partly
        // completed for completing again.
        resetFilled(old);
        endInsertRows();
    } else if (rows < old) {
        beginRemoveRows({}, rows, old - 1);
        rows_.resize(rows);
        if (rowTitles_.size() > rows) rowTitles_.resize(rows);
        resetFilled(old);
        endRemoveRows();
    }
}

// Replaces every row with complete texts, so the filler, its block flags and the row titles are
// dropped; no row is completed again until a filler is set again.
void ListModel::setRows(const QVector<QStringList>& rows) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(rows.size());
    for (const QStringList& cells : rows)
        rows_.append(Row{cells, {}, {}, 0, 0});
    rowTitles_.clear();
    titler_ = {};
    filler_ = {};
    filled_.clear();
    endResetModel();
}

// The new rows get no colours; a filler, if set, completes them like any other rows.
void ListModel::appendRows(const QVector<QStringList>& rows) {
    if (rows.isEmpty()) return;
    const int old = int(rows_.size());
    beginInsertRows({}, old, old + int(rows.size()) - 1);
    for (const QStringList& cells : rows)
        rows_.append(Row{cells, {}, {}, 0, 0});
    resetFilled(old);
    endInsertRows();
}

// block_ is at least 1 row and partBlocks_ at least 1 block. With block 100 and part 1000, a part
// is 10 blocks; with part 50, 50/100 is 0, so a part is 1 block. Every block starts out not
// completed.
void ListModel::setFiller(const Filler& filler, int block, int part) {
    filler_ = filler;
    block_ = qMax(1, block);
    partBlocks_ = qMax(1, part / block_);
    filled_.clear();
    resetFilled(0);
}

// With block_ 100, growing from 250 to 400 rows unmarks block 2, whose rows 250..299 are new, and
// filled_ grows to 4 flags. Growing from 200 adds block 2 unmarked and leaves block 1 as it was.
// Shrinking only cuts the flags.
void ListModel::resetFilled(int oldRows) {
    if (!filler_) return;
    // Blocks completed stay so, but a block that got new rows is completed again.
    if (oldRows < rows_.size() && oldRows % block_ != 0 && oldRows / block_ < filled_.size())
        filled_[oldRows / block_] = false;
    filled_.resize(int((rows_.size() + block_ - 1) / block_));
}

// Completes the whole block that holds row, once: row 234 with block_ 100 fills rows 200..299, or
// fewer in the last block.
void ListModel::complete(int row) const {
    if (!filler_ || searching_ || row < 0 || row >= rows_.size()) return;
    const int block = row / block_;
    if (block >= filled_.size() || filled_[block]) return;
    if (oradb::insideWaitHook()) {
        // A filler may read the database, which is busy with the request the
        // program waits for (the wait keeps the windows painted): the block
        // is completed when it is asked for once the wait is over.
        askAgainLater();
        return;
    }
    const int first = block * block_;
    fill(first, qMin(int(rows_.size()), first + block_) - 1);
}

// Marks every block from first's to last's as completed, then calls the filler once with the whole
// row range; a text() call for these rows made during the fill returns at once from complete().
void ListModel::fill(int first, int last) const {
    for (int block = first / block_; block <= last / block_; ++block)
        filled_[block] = true; // before the filler reads the blocks' own texts
    // Whoever asked reads the texts now: no view is told of them.
    const QScopedValueRollback<bool> quiet(filling_, true);
    filler_(first, last);
}

// At most one timer waits at a time. When it fires, dataChanged over the whole model makes the
// views request their visible cells again, which calls complete() once more.
void ListModel::askAgainLater() const {
    if (askAgain_) return;
    askAgain_ = true;
    // The views ask for their rows in view again, until they can be completed.
    auto* self = const_cast<ListModel*>(this);
    QTimer::singleShot(kAskAgainMs, self, [self] {
        self->askAgain_ = false;
        if (!self->rows_.isEmpty() && self->columns_ > 0)
            emit self->dataChanged(self->index(0, 0), self->index(int(self->rows_.size()) - 1, self->columns_ - 1));
    });
}

namespace {
// One progress callback shared by every ListModel, set through setProgress.
ListModel::Progress& partsProgress() {
    static ListModel::Progress progress;
    return progress;
}
} // namespace

void ListModel::setProgress(const Progress& progress) {
    partsProgress() = progress;
}

// Finds the next run of uncompleted blocks within blocks from..to, at most partBlocks_ long, and
// returns its rows, or {-1, -1} when all are completed. With block_ 100, partBlocks_ 3, 450 rows
// and only block 0 completed, nextPart(0, 4) gives rows 100..399, then nextPart(4, 4) gives
// 400..449.
std::pair<int, int> ListModel::nextPart(int from, int to) const {
    to = qMin(to, int(filled_.size()) - 1);
    if (!filler_) return {-1, -1};
    while (from <= to && filled_[from]) ++from;
    if (from > to) return {-1, -1};
    int end = from;
    while (end < to && end - from + 1 < partBlocks_ && !filled_[end + 1]) ++end;
    return {from * block_, qMin(int(rows_.size()), (end + 1) * block_) - 1};
}

// Counts the rows still to complete in the block range; a last, short block counts only the rows
// that exist, e.g. 50 for block 4 of 450 rows.
int ListModel::rowsToComplete(int fromBlock, int toBlock) const {
    int rows = 0;
    for (int block = fromBlock; block <= toBlock && block < filled_.size(); ++block)
        if (!filled_[block]) rows += qMin(int(rows_.size()), (block + 1) * block_) - block * block_;
    return rows;
}

// Returns true once first..last (clipped to the rows) is all completed or there is nothing to do.
// Returns false while the wait hook is active or when the progress steps return false; blocks
// filled before stopping stay completed.
bool ListModel::completeInParts(int first, int last) const {
    last = qMin(last, int(rows_.size()) - 1);
    if (!filler_ || first > last) return true;
    const int fromBlock = qMax(0, first) / block_, toBlock = last / block_;
    auto part = nextPart(fromBlock, toBlock);
    if (part.first < 0) return true;
    if (oradb::insideWaitHook()) return false; // the database is busy with the request waited for
    const int total = rowsToComplete(fromBlock, toBlock);
    int done = 0;
    // Progress starts only when a second part is needed, so a range done in one part shows none;
    // steps receives the rows done so far and the total.
    Steps steps;
    while (part.first >= 0) {
        fill(part.first, part.second);
        done += part.second - part.first + 1;
        part = nextPart(part.second / block_ + 1, toBlock);
        if (part.first < 0) break;
        if (!steps && partsProgress()) steps = partsProgress()(total);
        if (steps && !steps(qMin(done, total), total)) return false;
        // The windows were painted meanwhile, and may have completed blocks.
        part = nextPart(part.first / block_, toBlock);
    }
    return true;
}

// Starts at the block boundary at or below first and completes one row per block up to last, which
// covers each block touching first..last; first -1 (no rows in view) does nothing.
void ListModel::completeRows(int first, int last) const {
    if (!filler_ || first < 0) return;
    for (int row = first - first % block_; row <= last; row += block_)
        complete(row);
}

// Completes the row's block before reading it; a column past the row's stored cells reads empty.
QString ListModel::text(int row, int col) const {
    if (row < 0 || row >= rows_.size()) return {};
    complete(row);
    return rows_.at(row).cells.value(col);
}

// Writes only cells inside the model. An unchanged text emits nothing, and neither does any write
// the filler makes during fill().
void ListModel::setText(int row, int col, const QString& text) {
    if (row < 0 || row >= rows_.size() || col < 0 || col >= columns_) return;
    QStringList& cells = rows_[row].cells;
    if (cells.size() <= col) cells.resize(col + 1);
    if (cells[col] == text) return;
    cells[col] = text;
    if (filling_) return;
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

// Keeps the row and column counts while emptying every text and title; with the filler gone, the
// rows stay empty until written.
void ListModel::clearTexts() {
    beginResetModel();
    rows_.empty();
    titles_.clear();
    rowTitles_.clear();
    titler_ = {};
    filler_ = {};
    filled_.clear();
    endResetModel();
}

// A row has one fore colour, which applies from column foreFrom to the end; cells left of it, and
// rows without one, give an invalid colour.
QColor ListModel::fore(int row, int col) const {
    if (row < 0 || row >= rows_.size()) return {};
    const Row& r = rows_.at(row);
    return col >= r.foreFrom ? r.fore : QColor();
}

QColor ListModel::back(int row, int col) const {
    if (row < 0 || row >= rows_.size()) return {};
    const Row& r = rows_.at(row);
    return col >= r.backFrom ? r.back : QColor();
}

// Repaints the whole row, since the colour's starting column may have moved either way.
void ListModel::setFore(int row, int fromCol, const QColor& color) {
    if (row < 0 || row >= rows_.size()) return;
    rows_[row].fore = color;
    rows_[row].foreFrom = qMax(0, fromCol);
    if (columns_ > 0) emit dataChanged(index(row, 0), index(row, columns_ - 1), {Qt::ForegroundRole});
}

void ListModel::setBack(int row, int fromCol, const QColor& color) {
    if (row < 0 || row >= rows_.size()) return;
    rows_[row].back = color;
    rows_[row].backFrom = qMax(0, fromCol);
    if (columns_ > 0) emit dataChanged(index(row, 0), index(row, columns_ - 1), {Qt::BackgroundRole});
}

// The headers of every row are asked to repaint, since the titler may give any row a new title.
void ListModel::setRowTitler(const Titler& titler) {
    titler_ = titler;
    if (!rows_.isEmpty()) emit headerDataChanged(Qt::Vertical, 0, int(rows_.size()) - 1);
}

void ListModel::rowTitlesChanged(int first, int last) {
    first = qMax(0, first);
    last = qMin(last, int(rows_.size()) - 1);
    if (first <= last) emit headerDataChanged(Qt::Vertical, first, last);
}

void ListModel::setRowTitle(int row, const QString& text) {
    if (row < 0 || row >= rows_.size()) return;
    if (rowTitles_.size() <= row) rowTitles_.resize(row + 1);
    rowTitles_[row] = text;
    emit headerDataChanged(Qt::Vertical, row, row);
}

// Returns true without sorting when fewer than two rows lie from first on or the column is outside
// the model. Returns false, with the order unchanged, when completing those rows was put off or
// cancelled.
bool ListModel::sortRows(int first, int col, bool ascending) {
    if (first < 0 || first >= rows_.size() - 1 || col < 0 || col >= columns_) return true;
    if (!completeInParts(first, int(rows_.size()) - 1)) return false;
    std::vector<std::pair<CellSortKey, int>> order;
    order.reserve(size_t(rows_.size() - first));
    // The keys read the stored cells directly, because every row from first on was completed
    // above; each key parses its number once.
    for (int r = first; r < rows_.size(); ++r)
        order.emplace_back(CellSortKey(rows_.at(r).cells.value(col)), r);
    // stable_sort keeps rows with equal keys in their old order, descending too, because the
    // swapped comparison is still false for equal keys.
    std::stable_sort(order.begin(), order.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : b.first < a.first;
    });
    // The rows move, the view's places (current cell, selection) stay where they are.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Rows above first keep their places; the rest move into a new Rows in key order, so chunks
    // are made for all of them.
    Rows sorted;
    sorted.reserve(rows_.size());
    for (int r = 0; r < first; ++r)
        sorted.append(std::move(rows_[r]));
    for (const auto& entry : order)
        sorted.append(std::move(rows_[entry.second]));
    rows_ = std::move(sorted);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

// The leftmost count columns take brush as their background wherever a row has no colour of its
// own.
void ListModel::setFixedColumns(int count, const QBrush& brush) {
    fixedColumns_ = qMax(0, count);
    fixedBrush_ = brush;
    if (rows_.size() > 0 && columns_ > 0)
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, columns_ - 1), {Qt::BackgroundRole});
}

// ---- ListGrid ------------------------------------------------------------

ListGrid::ListGrid(QWidget* parent) : QTableView(parent), model_(new ListModel(this)) {
    setModel(model_);
    // The rows share one height: the row header keeps no section of its own
    // for each row (a million rows put in or taken out at once cost a few
    // milliseconds, not a quarter of a second).
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Nothing is edited in place, and the model's flags allow no editing either.
    setEditTriggers(NoEditTriggers);
    defaultFore_ = palette().color(QPalette::Text);
    // markCurrentCell frames the current cell while the grid has the focus.
    markCurrentCell(this);
}

// With updates off nothing is painted; turning them on repaints the whole viewport once.
void ListGrid::setRedraw(bool on) {
    redraw_ = on;
    setUpdatesEnabled(on);
    if (on) viewport()->update();
}

// Cells without a ForegroundRole are drawn in the palette's Text colour, so this sets the colour
// of every such cell.
void ListGrid::setDefaultForeColor(const QColor& color) {
    defaultFore_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

// Skips QAbstractItemView's handling, which moves between cells on Tab, so Tab and Shift+Tab go
// straight to the next or previous control.
bool ListGrid::focusNextPrevChild(bool next) {
    return QWidget::focusNextPrevChild(next);
}

void ListGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Only vertical scrolling brings new rows into view, so only it asks for completion.
    if (dy != 0) completeRowsInView();
}

void ListGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    completeRowsInView();
}

// Returns the first and last model rows in view, or {-1, -1} when there are no rows. Before the
// grid is shown rowAt() is no help, so the count is estimated from the viewport height: 300 pixels
// over 30-pixel rows gives rows 0..10. When the rows end above the bottom edge, the last row is
// the last one in view.
std::pair<int, int> ListGrid::rowsInView() const {
    const int rows = model_->rowCount();
    if (rows == 0) return {-1, -1};
    const int height = viewport()->height();
    if (!isVisible()) return {0, qMin(rows, height / qMax(1, verticalHeader()->defaultSectionSize()) + 1) - 1};
    const int last = rowAt(height - 1);
    return {qMax(0, rowAt(0)), last < 0 ? rows - 1 : last};
}

void ListGrid::completeRowsInView() {
    const auto [first, last] = rowsInView();
    model_->completeRows(first, last);
}

// Widths come from the header's hint and from the rows in view only, plus 1 pixel for the grid
// line, so fitting costs about the same for ten rows or a million. Measuring a cell reads its text
// and so completes its block.
void ListGrid::fitColumns() {
    const auto [first, last] = rowsInView();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int line = showGrid() ? 1 : 0;
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (isColumnHidden(c)) continue;
        int width = header->isHidden() ? 0 : header->sectionSizeHint(c);
        for (int r = first; r >= 0 && r <= last; ++r) {
            if (isRowHidden(r)) continue;
            const QModelIndex at = model_->index(r, c);
            width = qMax(width, itemDelegateForIndex(at)->sizeHint(option, at).width() + line);
        }
        header->resizeSection(c, width);
    }
}

// ---- FlexList ------------------------------------------------------------

FlexList::FlexList(const QString& objectName, QWidget* parent) : ListGrid(parent) {
    setObjectName(objectName);
    // Row 0 is the column header rather than a numbered row, so the row header is hidden.
    verticalHeader()->hide();
    setSelectionBehavior(SelectItems);
    setSelectionMode(ContiguousSelection);
    // Keeps the grid's own current cell in step with the user's; model row 0 is grid row 1.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& at) {
        if (at.isValid()) {
            curRow_ = at.row() + 1;
            curCol_ = at.column();
        }
    });
}

// rows counts the title row, which lives in the header, so the model holds one row fewer:
// setRows(11) gives 10 data rows.
void FlexList::setRows(int rows) {
    model_->setRowCount(rows - 1);
}

void FlexList::setCols(int cols) {
    model_->setColumnCount(cols);
}

void FlexList::setFixedCols(int n) {
    fixedCols_ = qMax(0, n);
    // The fixed columns are shaded with the palette's button brush.
    model_->setFixedColumns(fixedCols_, palette().button());
}

QString FlexList::textMatrix(int row, int col) const {
    // Row 0 reads the column titles; row n is model row n - 1.
    return row == 0 ? model_->title(col) : model_->text(row - 1, col);
}

void FlexList::setTextMatrix(int row, int col, const QString& text) {
    if (row == 0)
        model_->setTitle(col, text);
    else
        model_->setText(row - 1, col, text);
}

void FlexList::setList(const QVector<QStringList>& rows) {
    model_->setRows(rows);
}

void FlexList::addList(const QVector<QStringList>& rows) {
    model_->appendRows(rows);
}

void FlexList::clearContents() {
    model_->clearTexts();
}

void FlexList::setRow(int row) {
    // The row is kept even when out of range; the view's current cell moves only when the row and
    // column address a data cell.
    curRow_ = row;
    if (row >= 1 && row < rows() && curCol_ >= 0 && curCol_ < cols())
        setCurrentIndex(model_->index(row - 1, curCol_));
}

void FlexList::setCol(int col) {
    curCol_ = col;
    if (col >= 0 && col < cols() && curRow_ >= 1 && curRow_ < rows())
        setCurrentIndex(model_->index(curRow_ - 1, col));
}

void FlexList::setCellForeColor(int row1, int col1, int row2, int col2, const QColor& color) {
    // Rows are clipped to the data rows. Each row keeps one colour that starts at the smaller
    // column, so it runs to the row's last column.
    for (int r = qMax(1, qMin(row1, row2)); r <= qMin(rows() - 1, qMax(row1, row2)); ++r)
        model_->setFore(r - 1, qMin(col1, col2), color);
}

void FlexList::setCellBackColor(int row1, int col1, int row2, int col2, const QColor& color) {
    for (int r = qMax(1, qMin(row1, row2)); r <= qMin(rows() - 1, qMax(row1, row2)); ++r)
        model_->setBack(r - 1, qMin(col1, col2), color);
}

QColor FlexList::cellForeColor(int row, int col) const {
    const QColor color = model_->fore(row - 1, col);
    return color.isValid() ? color : defaultForeColor();
}

QColor FlexList::cellBackColor(int row, int col) const {
    return model_->back(row - 1, col);
}

int FlexList::colWidth(int col) const {
    return units::pixelsToTwips(columnWidth(col));
}

void FlexList::setColWidth(int col, int twips) {
    setColumnWidth(col, units::twipsToPixels(twips));
}

void FlexList::setRowHeight(int row, int twips) {
    // Row 0 (the header) is left alone; any data row sets the one height that every row shares.
    if (row >= 1) verticalHeader()->setDefaultSectionSize(units::twipsToPixels(twips));
}

bool FlexList::sort(int col, bool ascending) {
    // Sorts every data row, from grid row 1, while the titles stay put; returns false when
    // completing the rows was put off or cancelled.
    return model_->sortRows(0, col, ascending);
}

// ---- SpreadList ----------------------------------------------------------

SpreadList::SpreadList(const QString& objectName, QWidget* parent) : ListGrid(parent) {
    setObjectName(objectName);
    // Mode 0 gives free cell selection in contiguous ranges.
    setOperationMode(0);
    // The signals give (col, row) from 1; a click on a column title gives row 0.
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& at) { emit cellClick(at.column() + 1, at.row() + 1); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& at) { emit cellDblClick(at.column() + 1, at.row() + 1); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { emit cellClick(c + 1, 0); });
}

QString SpreadList::getText(int col, int row) const {
    // Cells outside the grid read empty. Row 0 holds the column titles, column 0 the row titles,
    // and the corner (0, 0) is always empty.
    if (col < 0 || row < 0 || col > maxCols() || row > maxRows()) return {};
    if (row == 0) return col == 0 ? QString() : model_->title(col - 1);
    if (col == 0) return model_->rowTitle(row - 1);
    return model_->text(row - 1, col - 1);
}

void SpreadList::setText(int col, int row, const QString& text) {
    if (col < 0 || row < 0 || col > maxCols() || row > maxRows()) return;
    // Writes follow the same map; a write to the corner cell is ignored.
    if (row == 0) {
        if (col > 0) model_->setTitle(col - 1, text);
    } else if (col == 0) {
        model_->setRowTitle(row - 1, text);
    } else {
        model_->setText(row - 1, col - 1, text);
    }
}

void SpreadList::setList(const QVector<QStringList>& rows) {
    model_->setRows(rows);
}

void SpreadList::setActiveCell(int col, int row) {
    if (col >= 1 && row >= 1 && col <= maxCols() && row <= maxRows())
        setCurrentIndex(model_->index(row - 1, col - 1));
}

void SpreadList::setColHidden(int col, bool hidden) {
    // -1 hides or shows every column; other values below 1 do nothing.
    if (col == -1) {
        for (int c = 0; c < maxCols(); ++c)
            setColumnHidden(c, hidden);
    } else if (col >= 1) {
        setColumnHidden(col - 1, hidden);
    }
}

void SpreadList::setRowForeColor(int row, const QColor& color) {
    // Row colours start at column 0, so they cover the whole row.
    model_->setFore(row - 1, 0, color);
}

void SpreadList::setRowBackColor(int row, const QColor& color) {
    model_->setBack(row - 1, 0, color);
}

QColor SpreadList::rowForeColor(int row) const {
    const QColor color = model_->fore(row - 1, 0);
    return color.isValid() ? color : defaultForeColor();
}

QColor SpreadList::rowBackColor(int row) const {
    return model_->back(row - 1, 0);
}

void SpreadList::setOperationMode(int mode) {
    // The mode is clamped to 0..5. Modes 0 and 1 select free cell ranges, 2 and 3 one whole row, 4
    // toggles rows on click, and 5 extends the selection with Shift and Ctrl. Editing stays off in
    // every mode.
    opMode_ = qBound(0, mode, 5);
    switch (opMode_) {
    case 0:
    case 1:
        setSelectionBehavior(SelectItems);
        setSelectionMode(ContiguousSelection);
        break;
    case 2:
    case 3:
        setSelectionBehavior(SelectRows);
        setSelectionMode(SingleSelection);
        break;
    case 4:
        setSelectionBehavior(SelectRows);
        setSelectionMode(MultiSelection);
        break;
    default:
        setSelectionBehavior(SelectRows);
        setSelectionMode(ExtendedSelection);
        break;
    }
}

bool SpreadList::isRowSelected(int row) const {
    // Row selection goes through rowselect, shared with SpreadGrid, with rows counted from 1.
    return rowselect::isRowSelected(this, row);
}

void SpreadList::setRowsSelected(int row1, int row2, bool selected) {
    rowselect::setRowsSelected(this, row1, row2, selected);
}

void SpreadList::setRowsSelected(const QVector<int>& rows, bool selected) {
    rowselect::setRowsSelected(this, rows, selected);
}

QVector<int> SpreadList::selectedRows() const {
    return rowselect::selectedRows(this);
}

int SpreadList::selectedRowCount() const {
    return rowselect::selectedRowCount(this);
}

void SpreadList::keyReleaseEvent(QKeyEvent* event) {
    // The base handler runs first, so the cell sent is the active one after the key took effect.
    QTableView::keyReleaseEvent(event);
    emit keyUp(event->key(), activeCol(), activeRow());
}

// ---- both -------------------------------------------------------------

QString columnTitle(const QTableView* grid, int col) {
    // FlexList and FlexGrid keep their titles as row 0 text; any other grid's titles come from its
    // model's horizontal header.
    if (auto* list = qobject_cast<const FlexList*>(grid)) return list->textMatrix(0, col);
    if (auto* flex = qobject_cast<const FlexGrid*>(grid)) return flex->textMatrix(0, col);
    return grid->model()->headerData(col, Qt::Horizontal).toString();
}

} // namespace ui
