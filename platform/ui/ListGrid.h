#pragma once
// The grid family's lists: read-only grids of many rows that keep their rows
// in a model (ListModel) and build and measure only the rows shown. They
// address their cells as the item grids of Grid.h do.
//
// FlexList: cells (row, col) from 0, as FlexGrid's; row 0 holds the column
//   titles, drawn as the header, and rows() counts it; the current cell is
//   row()/col(). A list has its one title row; the first fixedCols() columns
//   are shaded. A colour set on a range of a row's cells covers the row from
//   the range's first column to its end.
// SpreadList: cells (col, row) from 1, as SpreadGrid's; row 0 holds the
//   column titles and column 0 the row titles; maxRows() counts the data rows.
//   Every cell is plain text; the operation modes choose cells or rows as
//   SpreadGrid's do.
// Both: setList() puts all rows in at once. A filler may complete the rows'
//   texts later: the grid asks it for a block of rows when a text of the
//   block is first wanted (drawn, measured or read), never for a row nobody
//   looks at (the keyboard's search goes through the texts held). Work that
//   reads many rows (a sort, the find tool) has them completed first in
//   parts of many blocks, under the program's progress window.
//   fitColumns() fits the columns to their titles and the rows in view. A
//   FlexList sorts its rows by a column (numbers as numbers). Tab passes on to
//   the next control; the current cell is framed while the grid has the
//   focus; setRedraw(false) suspends drawing; the type name is that of the
//   item grid with the same addressing.

#include <QAbstractTableModel>
#include <QBrush>
#include <QColor>
#include <QStringList>
#include <QTableView>
#include <QVector>

#include <functional>
#include <utility>

namespace ui {

// The rows of a list grid, from 0: texts by row and column, a text colour and
// a background per row (from a column on), and a title per row.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Completes the texts of rows first..last (with setText).
    using Filler = std::function<void(int first, int last)>;

    explicit ListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Goes through the texts held (the keyboard's search of a list): it asks
    // the filler for no row.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

    void setColumnCount(int columns);
    QString title(int col) const { return titles_.value(col); }
    void setTitle(int col, const QString& text);

    // New rows come empty; rows beyond `rows` go.
    void setRowCount(int rows);
    // Replaces every row by `rows` (without colours or titles); no filler.
    void setRows(const QVector<QStringList>& rows);
    void appendRows(const QVector<QStringList>& rows);
    // The rows' texts are completed by `filler` from now on, `block` rows at
    // a time, or up to `part` rows at a time when many rows are wanted at once.
    void setFiller(const Filler& filler, int block = 100, int part = 2000);
    // Completes the blocks of rows first..last that are not complete yet.
    void completeRows(int first, int last) const;

    // Told after each part of a completion of many rows, but the last: the
    // rows completed and the rows to complete in all; false stops the work.
    using Steps = std::function<bool(int done, int total)>;
    // Makes the steps of one such completion (the program's progress window,
    // which Esc stops); process-wide. None: the work goes on to its end.
    using Progress = std::function<Steps(int total)>;
    static void setProgress(const Progress& progress);
    // Completes rows first..last (the blocks they lie in): the blocks not
    // complete yet are gathered into runs and the filler asked once per part
    // of a run. Work of more than one part goes under the progress. False
    // when it was stopped, or cannot read now (the program waits for the
    // database); the parts read stay complete.
    bool completeInParts(int first, int last) const;

    QString text(int row, int col) const;
    void setText(int row, int col, const QString& text);
    // Every cell empty, the rows kept.
    void clearTexts();

    QColor fore(int row, int col) const;   // invalid when none set
    QColor back(int row, int col) const;   // invalid when none set
    void setFore(int row, int fromCol, const QColor& color);
    void setBack(int row, int fromCol, const QColor& color);
    QString rowTitle(int row) const { return titler_ ? titler_(row) : rowTitles_.value(row); }
    void setRowTitle(int row, const QString& text);
    // Row titles made from the row when they are wanted, in place of titles
    // held per row (until the rows are replaced); the views are told of a
    // change with rowTitlesChanged.
    using Titler = std::function<QString(int row)>;
    void setRowTitler(const Titler& titler);
    void rowTitlesChanged(int first, int last);

    // Sorts rows first.. by a column, stably; titles stay where they are.
    // False when the completion of the rows was stopped: the order stays.
    bool sortRows(int first, int col, bool ascending);

    // Columns shaded as fixed, and their brush.
    void setFixedColumns(int count, const QBrush& brush);

private:
    struct Row {
        QStringList cells;
        QColor fore, back;
        int foreFrom = 0, backFrom = 0;
    };
    // The rows, held in chunks, each made when a row of it is first written:
    // a list of a million rows costs nothing for the rows nobody shows.
    class Rows {
    public:
        int size() const { return count_; }
        bool isEmpty() const { return count_ == 0; }
        const Row& at(int row) const;
        Row& operator[](int row); // makes its chunk
        // New rows come empty; rows beyond `rows` go.
        void resize(int rows);
        void clear();
        // Every row empty, the count kept.
        void empty();
        void append(Row row);
        void reserve(int rows) { chunks_.reserve((rows + kChunk - 1) / kChunk); }
        // Calls `each` for every row made (the others are empty).
        template <class Each> void forEachMade(Each each) {
            for (QVector<Row>& chunk : chunks_)
                for (Row& row : chunk)
                    each(row);
        }

    private:
        static constexpr int kChunk = 1024;
        QVector<QVector<Row>> chunks_;
        int count_ = 0;
    };
    // The texts of the block of `row`, completed when they are not yet (not
    // while the program waits for the database: asked again after it).
    void complete(int row) const;
    void askAgainLater() const;
    static constexpr int kAskAgainMs = 100;
    // The filler asked for rows first..last (whole blocks), quietly.
    void fill(int first, int last) const;
    // The rows of the next run of blocks not complete, from block `from` to
    // block `to`, at most a part long: (-1, -1) when there is none.
    std::pair<int, int> nextPart(int from, int to) const;
    int rowsToComplete(int fromBlock, int toBlock) const;
    void resetFilled(int oldRows);

    Rows rows_;
    QStringList titles_;
    QStringList rowTitles_;
    int columns_ = 0;
    Filler filler_;
    Titler titler_;
    int block_ = 100;
    int partBlocks_ = 20;
    mutable QVector<bool> filled_; // by block, while there is a filler
    mutable bool filling_ = false;
    mutable bool searching_ = false; // a search reads the texts held only
    mutable bool askAgain_ = false; // the views are asked again shortly
    int fixedColumns_ = 0;
    QBrush fixedBrush_;
};

// The view both lists share.
class ListGrid : public QTableView {
    Q_OBJECT
public:
    explicit ListGrid(QWidget* parent = nullptr);

    virtual QString typeName() const = 0;
    ListModel* listModel() const { return model_; }

    void setRedraw(bool on);
    bool redraw() const { return redraw_; }
    void setDefaultForeColor(const QColor& color);
    QColor defaultForeColor() const { return defaultFore_; }

    // Each shown column as wide as its title and the widest of its texts in
    // the rows in view (the first rows that fit the grid's height when it has
    // not been shown yet).
    void fitColumns();

protected:
    // Tab leaves the list for the next control at once; the arrow keys move inside.
    bool focusNextPrevChild(bool next) override;
    // The rows that come into view are completed before they are drawn.
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

    ListModel* model_;

private:
    // The first and last row in view (-1, -1 when none); before the grid was
    // shown, the first rows that fit its height.
    std::pair<int, int> rowsInView() const;
    void completeRowsInView();

    bool redraw_ = true;
    QColor defaultFore_;
};

class FlexList : public ListGrid {
    Q_OBJECT
public:
    explicit FlexList(const QString& objectName, QWidget* parent = nullptr);

    QString typeName() const override { return QStringLiteral("VSFlexGrid"); }

    int rows() const { return model_->rowCount() + 1; }
    void setRows(int rows);
    int cols() const { return model_->columnCount(); }
    void setCols(int cols);
    int fixedCols() const { return fixedCols_; }
    void setFixedCols(int n);

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    // Rows 1.. from `rows` (cells from column 0), in place of every row there
    // was (addList: after them).
    void setList(const QVector<QStringList>& rows);
    void addList(const QVector<QStringList>& rows);
    // Empties every cell, the titles included; the rows stay.
    void clearContents();

    int row() const { return curRow_; }
    void setRow(int row);
    int col() const { return curCol_; }
    void setCol(int col);

    bool colHidden(int col) const { return isColumnHidden(col); }
    void setColHidden(int col, bool hidden) { setColumnHidden(col, hidden); }

    void setCellForeColor(int row1, int col1, int row2, int col2, const QColor& color);
    void setCellBackColor(int row1, int col1, int row2, int col2, const QColor& color);
    QColor cellForeColor(int row, int col) const;   // the default colour when none set
    QColor cellBackColor(int row, int col) const;   // invalid when none set

    // Sizes in twips; the rows of a list share one height (the title row's is the header's).
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    void setRowHeight(int row, int twips);

    // Sorts the rows below the title row by a column (false: stopped, the order stays).
    bool sort(int col, bool ascending = true);
    // Fits columns col1..col2 to their titles and the rows in view.
    void autoSize(int col1, int col2);

private:
    int curRow_ = 0;
    int curCol_ = 0;
    int fixedCols_ = 0;
};

class SpreadList : public ListGrid {
    Q_OBJECT
public:
    explicit SpreadList(const QString& objectName, QWidget* parent = nullptr);

    QString typeName() const override { return QStringLiteral("fpSpread"); }

    int maxRows() const { return model_->rowCount(); }
    void setMaxRows(int rows) { model_->setRowCount(qMax(0, rows)); }
    int maxCols() const { return model_->columnCount(); }
    void setMaxCols(int cols) { model_->setColumnCount(qMax(0, cols)); }

    // (col, row) from 1; row 0 / col 0 are the titles.
    QString getText(int col, int row) const;
    void setText(int col, int row, const QString& text);
    // Rows 1.. from `rows` (cells from column 1), in place of every row there was.
    void setList(const QVector<QStringList>& rows);

    // The user's cell (0 when there is none).
    int activeRow() const { return currentIndex().row() + 1; }
    int activeCol() const { return currentIndex().column() + 1; }
    void setActiveCell(int col, int row);

    bool colHidden(int col) const { return col >= 1 && isColumnHidden(col - 1); }
    void setColHidden(int col, bool hidden);

    void setRowForeColor(int row, const QColor& color);
    void setRowBackColor(int row, const QColor& color);
    QColor rowForeColor(int row) const;   // the default colour when none set
    QColor rowBackColor(int row) const;   // invalid when none set

    // 0 and 1 cells, 2 and 3 a single row, 4 rows a click toggles, 5 extended rows.
    int operationMode() const { return opMode_; }
    void setOperationMode(int mode);
    // Rows chosen whole, as SpreadGrid's.
    bool isRowSelected(int row) const;
    void setRowsSelected(int row1, int row2, bool selected);
    void setRowsSelected(const QVector<int>& rows, bool selected);
    QVector<int> selectedRows() const;
    int selectedRowCount() const;

signals:
    void cellClick(int col, int row);
    void cellDblClick(int col, int row);
    // A key released in the grid, with the active cell (0, 0 when none).
    void keyUp(int key, int col, int row);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int opMode_ = 0;
};

// The title of column `col` of a 0-based grid, item grid or list alike (what
// a column chooser lists): the text of its row 0.
QString columnTitle(const QTableView* grid, int col);

} // namespace ui
