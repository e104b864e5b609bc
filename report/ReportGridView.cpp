/*
 * Shows a ReportGrid in a QTableView through a table model that exposes only the data rows, at
 * model row = grid row - 2, with grid row 0 as the horizontal header. refresh copies column
 * visibility and widths, row visibility, merge spans, colours and the default row height into the
 * view. sizeShownRows then gives rows their own heights only once they come into view, so the grid
 * measures fitted heights only on demand. Resizing by the worker is written back to the grid, and
 * syncing_ keeps the view's own resizes from being written back. Keys, header clicks and a line
 * edit over the header let the worker move onto and edit titles; signals report presses and
 * selections.
 */
#include "report/ReportGridView.h"

#include "platform/ui/ContextKey.h"
#include "platform/ui/FocusMark.h"
#include "platform/ui/Units.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace report {

namespace {
// Model row 0 is grid row 2; every call into the grid adds this offset.
constexpr int kFirstDataRow = 2;

// Twips to pixels, never negative.
int px(int twips) {
    return std::max(0, ui::units::twipsToPixels(twips));
}

// Draws selections only in range mode, and the raised and inset text styles.
class CellDelegate : public QStyledItemDelegate {
public:
    // grid_ is not owned and must outlive the delegate.
    CellDelegate(ReportGrid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

    // In free mode (highLight 0) the selected state is cleared, so no selection highlight is
    // drawn. For the raised and inset styles the cell is painted without its text, and the text is
    // then drawn twice: in white, shifted one pixel up-left for raised or down-right for inset,
    // and again in the foreground colour on top.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        if (grid_->highLight == 0) opt.state &= ~QStyle::State_Selected;
        const int style = grid_->cellTextStyle(index.row() + kFirstDataRow, index.column());
        if (style == 0) {
            QStyledItemDelegate::paint(p, opt, index);
            return;
        }
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        QStyledItemDelegate::paint(p, opt, index);
        const QRect r = opt.rect.adjusted(3, 1, -3, -1);
        const int d = style == 1 ? -1 : 1;
        p->save();
        p->setFont(opt.font);
        p->setPen(Qt::white);
        p->drawText(r.translated(d, d), int(opt.displayAlignment) | Qt::TextWordWrap, text);
        p->setPen(opt.palette.color(QPalette::Text));
        if (index.data(Qt::ForegroundRole).canConvert<QColor>())
            p->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        p->drawText(r, int(opt.displayAlignment) | Qt::TextWordWrap, text);
        p->restore();
    }

private:
    ReportGrid* grid_;
};
} // namespace

ReportGridModel::ReportGridModel(ReportGrid* grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {}

int ReportGridModel::rowCount(const QModelIndex& parent) const {
    // Grid rows 0 and 1 are never model rows, so a grid with fewer than two rows shows none.
    return parent.isValid() ? 0 : std::max(0, grid_->rows() - kFirstDataRow);
}

int ReportGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_->cols();
}

// row is a grid row; alignment codes become Qt flags through alignmentFlags.
QVariant ReportGridModel::cellRole(int row, int col, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return grid_->textMatrix(row, col);
    case Qt::FontRole:
        return grid_->cellFont(row, col);
    case Qt::ForegroundRole:
        return grid_->cellForeColor(row, col);
    case Qt::BackgroundRole:
        return grid_->cellBackColor(row, col);
    case Qt::TextAlignmentRole:
        return int(alignmentFlags(grid_->cellAlignment(row, col)));
    default:
        return {};
    }
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    return cellRole(index.row() + kFirstDataRow, index.column(), role);
}

// The vertical header gets no data, which keeps the narrow row strip empty.
QVariant ReportGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    return cellRole(0, section, role);
}

Qt::ItemFlags ReportGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && cmd::canEdit(*grid_, index.row() + kFirstDataRow, index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

// A refused edit returns false, so the cell keeps its old text.
bool ReportGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    if (!cmd::editCell(*grid_, index.row() + kFirstDataRow, index.column(), value.toString())) return false;
    emit dataChanged(index, index);
    return true;
}

// A reset with no change to the model makes attached views re-read everything from the grid.
void ReportGridModel::reload() {
    beginResetModel();
    endResetModel();
}

ReportGridView::ReportGridView(ReportGrid* grid, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new ReportGridModel(grid, this)) {
    setObjectName(QStringLiteral("grdOrder"));
    setModel(model_);
    setItemDelegate(new CellDelegate(grid, this));
    // A narrow strip without numbers, by which the worker resizes rows.
    verticalHeader()->setFixedWidth(6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    // Presses and double clicks on the header are handled in eventFilter.
    horizontalHeader()->viewport()->installEventFilter(this);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Tab goes on to the labels of the page; the arrow keys move inside.
    setTabKeyNavigation(false);
    setWordWrap(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int col) { emit titleClicked(col); });
    // A width the worker drags is stored in twips; setColWidth may clear fitted heights inside the
    // fit range.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        if (syncing_) return;
        grid_->setColWidth(col, ui::units::pixelsToTwips(size));
        emit columnResized(col);
    });
    // A row the worker drags keeps its height under the current fit; -1 tells listeners a row, not
    // a column, changed.
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int size) {
        if (syncing_) return;
        grid_->setRowHeight(row + kFirstDataRow, ui::units::pixelsToTwips(size));
        emit columnResized(-1);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { sizeShownRows(); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { syncSelection(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { syncSelection(); });

    // As a child of the header viewport, the editor can be placed over a header section by
    // viewport coordinates.
    titleEdit_ = new QLineEdit(horizontalHeader()->viewport());
    titleEdit_->setObjectName(QStringLiteral("txtTitle"));
    titleEdit_->hide();
    titleEdit_->installEventFilter(this);

    ui::markCurrentCell(this, [this] { return !onTitles_; });
    // The rectangle is empty unless the titles have focus and the title column is visible;
    // otherwise it is that section's full height.
    ui::markRect(horizontalHeader()->viewport(), this, [this] {
        QHeaderView* h = horizontalHeader();
        if (!onTitles_ || !hasFocus() || titleCur_ < 0 || h->isSectionHidden(titleCur_)) return QRect();
        return QRect(h->sectionViewportPosition(titleCur_), 0, h->sectionSize(titleCur_),
                     h->viewport()->height());
    });
    ui::onContextKey(this, [this](const QPoint& at) { pressByKey(at); });
}

// syncing_ stops the sectionResized handlers from writing the view's own changes back into the
// grid.
void ReportGridView::refresh() {
    syncing_ = true;
    for (int c = 0; c < grid_->cols(); ++c) {
        setColumnHidden(c, grid_->colHidden(c));
        setColumnWidth(c, px(grid_->colWidth(c)));
    }
    // Spans are cleared before they are worked out again from the current texts.
    clearSpans();
    const int n = model_->rowCount();
    // Every row at the default height; a row takes its own height when it
    // comes into view (sizeShownRows).
    verticalHeader()->setDefaultSectionSize(std::max(1, px(grid_->defaultRowHeight())));
    // Every row is marked unsized, so each one takes its grid height again when next in view.
    sized_.assign(size_t(n), 0);
    for (int r = 0; r < n; ++r) {
        const bool hidden = grid_->rowHidden(r + kFirstDataRow);
        // Only rows whose visibility differs are changed.
        if (isRowHidden(r) != hidden) setRowHidden(r, hidden);
    }
    for (int c = 0; c < grid_->cols(); ++c) {
        if (!grid_->mergeCol(c)) continue;
        // r jumps past each run. A run at grid row 2 with a count of 3 spans model rows 0..2, and
        // r continues at 3.
        for (int r = 0; r < n;) {
            const auto [top, count] = grid_->mergeRun(r + kFirstDataRow, c, kFirstDataRow, grid_->rows() - 1);
            if (count > 1) setSpan(top - kFirstDataRow, c, count, 1);
            r = top - kFirstDataRow + count;
        }
    }
    // The header follows the title row's height, but is never less than 18 pixels.
    horizontalHeader()->setFixedHeight(std::max(px(grid_->rowHeight(0)), 18));
    setShowGrid(grid_->gridLines != 0);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; background: %2; color: %3; }")
                      .arg(grid_->gridColor.name(), grid_->backColor.name(), grid_->foreColor.name()));
    syncing_ = false;
    sizeShownRows();
    viewport()->update();
}

void ReportGridView::sizeShownRows() {
    const int n = model_->rowCount();
    // Before the view is shown no row is in view: its first showing sizes them.
    if (syncing_ || n == 0 || !isVisible() || viewport()->height() <= 0) return;
    if (sized_.size() != size_t(n)) sized_.assign(size_t(n), 0);
    syncing_ = true;
    // Rows that take their height move the rows below: again until the rows
    // in view stay.
    for (int pass = 0; pass < 8; ++pass) {
        const int first = std::max(0, rowAt(0));
        const int lastShown = rowAt(viewport()->height() - 1);
        // rowAt returns -1 when the viewport reaches past the last row; the rows then run to the
        // end.
        const int last = lastShown < 0 ? n - 1 : lastShown;
        bool moved = false;
        for (int r = first; r <= last; ++r) {
            // Each row is sized at most once per refresh.
            if (sized_[size_t(r)]) continue;
            sized_[size_t(r)] = 1;
            const int h = std::max(1, px(grid_->rowHeight(r + kFirstDataRow)));
            if (rowHeight(r) != h) {
                setRowHeight(r, h);
                moved = true;
            }
        }
        // Up to 8 passes run. Resized rows shift which rows are in view, so passes continue until
        // none changes.
        if (!moved) break;
    }
    syncing_ = false;
}

void ReportGridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // A taller viewport can bring unsized rows into view.
    sizeShownRows();
}

void ReportGridView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    sizeShownRows();
}

// Ignored while the view syncs itself, or when nothing is selected or current.
void ReportGridView::syncSelection() {
    if (syncing_) return;
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    const QModelIndex cur = currentIndex();
    if (sel.isEmpty() || !cur.isValid()) return;
    // The far corner takes, for each axis on its own, the selected index farthest from the current
    // cell, with ties going to the later index. With the current cell at (3, 1) and rows 1..3 by
    // columns 1..2 selected, the far corner is (1, 2).
    int r2 = cur.row(), c2 = cur.column();
    for (const QModelIndex& i : sel) {
        if (std::abs(i.row() - cur.row()) >= std::abs(r2 - cur.row())) r2 = i.row();
        if (std::abs(i.column() - cur.column()) >= std::abs(c2 - cur.column())) c2 = i.column();
    }
    grid_->highLight = 1;
    grid_->select(cur.row() + kFirstDataRow, cur.column(), r2 + kFirstDataRow, c2);
    emit selectionStarted();
}

int ReportGridView::gridRowAt(const QPoint& pos) const {
    const int r = rowAt(pos.y());
    // -1 below the last row; otherwise a grid row.
    return r < 0 ? -1 : r + kFirstDataRow;
}

void ReportGridView::mousePressEvent(QMouseEvent* event) {
    if (onTitles_) setOnTitles(false, -1);
    QTableView::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    // Emitted after the base handler, so the current index already reflects the click.
    emit gridPressed(gridRowAt(pos), columnAt(pos.x()), event->button(), event->globalPosition().toPoint());
}

void ReportGridView::setOnTitles(bool on, int col) {
    onTitles_ = on;
    titleCur_ = on ? col : -1;
    // Both viewports are repainted so the cell and title marks follow onTitles_.
    horizontalHeader()->viewport()->update();
    viewport()->update();
}

int ReportGridView::nextVisibleColumn(int col, int step) const {
    const QHeaderView* h = horizontalHeader();
    // Columns are walked in visual order and hidden ones are skipped. col -1 starts before the
    // first column, and col itself comes back when no visible column lies that way.
    for (int v = (col < 0 ? -1 : h->visualIndex(col)) + step; v >= 0 && v < h->count(); v += step) {
        const int c = h->logicalIndex(v);
        if (!h->isSectionHidden(c)) return c;
    }
    return col;
}

bool ReportGridView::titleKey(QKeyEvent* event) {
    // Keys with modifiers go to the table unchanged.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
    const QModelIndex cur = currentIndex();
    if (!onTitles_) {
        // Up from the top row (or on a grid without rows) goes onto the titles.
        if (event->key() != Qt::Key_Up) return false;
        // If moving up would reach a higher row, the key is the table's; only the top row, or a
        // grid without a current cell, goes up onto the titles.
        if (cur.isValid() && moveCursor(MoveUp, Qt::NoModifier).row() < cur.row()) return false;
        setOnTitles(true, cur.isValid() ? cur.column() : nextVisibleColumn(-1, 1));
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Down:
        // Without data rows the focus stays on the titles, but the key is still consumed.
        if (model_->rowCount() > 0) setOnTitles(false, -1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int col = nextVisibleColumn(titleCur_, event->key() == Qt::Key_Left ? -1 : 1);
        // The current cell follows the title column, so coming down lands in the same column.
        if (cur.isValid()) setCurrentIndex(model_->index(cur.row(), col));
        scrollTo(model_->index(cur.isValid() ? cur.row() : 0, col));
        setOnTitles(true, col);
        return true;
    }
    case Qt::Key_Up:
        return true;
    default:
        return false;
    }
}

void ReportGridView::keyPressEvent(QKeyEvent* event) {
    // While a cell editor is open, every key goes to the table and its editor.
    if (state() != EditingState && titleKey(event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ReportGridView::pressByKey(const QPoint& cellPoint) {
    const QModelIndex cur = currentIndex();
    // Without a current cell, the context key acts on the first visible title.
    if (!onTitles_ && !cur.isValid()) setOnTitles(true, nextVisibleColumn(-1, 1));
    if (onTitles_) {
        // The column may have gone since (deleted, hidden).
        if (titleCur_ >= model_->columnCount() ||
            (titleCur_ >= 0 && horizontalHeader()->isSectionHidden(titleCur_)))
            setOnTitles(true, nextVisibleColumn(-1, 1));
        if (titleCur_ < 0) return;
        QHeaderView* h = horizontalHeader();
        // The menu point is just inside the section's left edge at the header's bottom, mapped to
        // global coordinates; it is reported as a right press on grid row 0.
        const QPoint at(std::max(0, h->sectionViewportPosition(titleCur_)) + 2, h->height());
        emit gridPressed(0, titleCur_, Qt::RightButton, h->viewport()->mapToGlobal(at));
        return;
    }
    emit gridPressed(cur.row() + kFirstDataRow, cur.column(), Qt::RightButton, cellPoint);
}

// The editor is laid over the title's section, filled with the current title, and selected.
void ReportGridView::editTitle(int col) {
    if (col < 0 || col >= grid_->cols()) return;
    titleCol_ = col;
    QHeaderView* h = horizontalHeader();
    titleEdit_->setGeometry(h->sectionViewportPosition(col), 0, h->sectionSize(col), h->height());
    titleEdit_->setText(grid_->textMatrix(0, col));
    titleEdit_->show();
    titleEdit_->setFocus();
    titleEdit_->selectAll();
}

void ReportGridView::commitTitle() {
    // Goes through editCell, which always allows the title row, then tells the header every title
    // may have changed.
    if (titleCol_ >= 0) cmd::editCell(*grid_, 0, titleCol_, titleEdit_->text());
    titleCol_ = -1;
    titleEdit_->hide();
    emit model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, grid_->cols() - 1));
}

// For the title editor, Return or Enter commits, Escape closes without writing, and losing focus
// while shown commits. Other events pass on.
bool ReportGridView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == titleEdit_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commitTitle();
                return true;
            }
            if (key == Qt::Key_Escape) {
                titleCol_ = -1;
                titleEdit_->hide();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && titleEdit_->isVisible()) {
            commitTitle();
        }
        return false;
    }
    if (watched == horizontalHeader()->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Every press on the header is reported as grid row 0. A right press is consumed so the
        // header neither selects nor reports a click, while left presses go on to clicking and
        // resizing.
        if (event->type() == QEvent::MouseButtonPress) {
            const int col = horizontalHeader()->logicalIndexAt(me->position().toPoint());
            emit gridPressed(0, col, me->button(), me->globalPosition().toPoint());
            if (me->button() == Qt::RightButton) return true;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // A double click on a title is reported and consumed.
            emit titleDoubleClicked(horizontalHeader()->logicalIndexAt(me->position().toPoint()));
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace report
