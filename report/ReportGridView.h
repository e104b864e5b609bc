#pragma once
// The report grid on screen: a table view over a ReportGrid.
//
// The title row is the horizontal header (its texts, fonts and colours from
// row 0; a title is edited in a box over its section); the definition row is
// never shown; data rows are the view's rows (grid row = view row + 2);
// column 0 is an ordinary column, hidden when the grid hides it. Equal
// neighbours of a merged column show as one cell. Selected cells are
// highlighted only in range mode. Sizes follow the grid's twips.
//
// The view reports the worker's mouse on the grid with its grid coordinates:
// pressed (row 0 for the title row), and a title clicked for sorting.
//
// Keys: Tab passes on to the next control at once (the arrow keys move among
// the cells); the current cell is framed while the view has the focus; Up on the
// top row moves the worker's place onto the current column's title (framed
// in turn; Left and Right go along the titles, Down back to the cells). The
// Menu key and Shift+F10 report a right press at that place, as the mouse
// would on the cell or the title.

#include "report/ReportGrid.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <vector>

class QLineEdit;

namespace report {

class ReportGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportGridModel(ReportGrid* grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Tells the views that the grid changed as a whole.
    void reload();
    ReportGrid* grid() const { return grid_; }

private:
    QVariant cellRole(int row, int col, int role) const;
    ReportGrid* grid_;
};

class ReportGridView : public QTableView {
    Q_OBJECT
public:
    ReportGridView(ReportGrid* grid, QWidget* parent = nullptr);

    ReportGrid* grid() const { return grid_; }
    ReportGridModel* gridModel() const { return model_; }

    // Shows the grid again: hidden rows and columns, widths, merges; the
    // rows in view take their heights, the others when they come into view.
    void refresh();

    // Opens the title editor over column `col`'s section.
    void editTitle(int col);
    QLineEdit* titleEditor() const { return titleEdit_; }

    // The grid row and column at a point of the viewport or the header
    // (-1 outside the cells).
    int gridRowAt(const QPoint& viewportPos) const;

    // The worker's place is on a title (titleColumn()), not on a cell.
    bool onTitles() const { return onTitles_; }
    int titleColumn() const { return titleCur_; }

signals:
    // A mouse press on the grid: grid row (0 for a title), column, button, global position.
    void gridPressed(int row, int col, Qt::MouseButton button, const QPoint& globalPos);
    void titleDoubleClicked(int col);
    // A title clicked: sort by it.
    void titleClicked(int col);
    // The worker resized a column (or a row: -1).
    void columnResized(int col);
    // Worker selected cells (range mode).
    void selectionStarted();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The rows in view take the grid's heights (measured when first shown).
    void sizeShownRows();
    void commitTitle();
    void syncSelection();
    void setOnTitles(bool on, int col);
    bool titleKey(QKeyEvent* event);
    int nextVisibleColumn(int col, int step) const;
    void pressByKey(const QPoint& cellPoint);

    ReportGrid* grid_;
    ReportGridModel* model_;
    QLineEdit* titleEdit_ = nullptr;
    int titleCol_ = -1;
    bool syncing_ = false;
    std::vector<char> sized_; // rows given their heights since the last refresh
    bool onTitles_ = false;
    int titleCur_ = -1;
};

} // namespace report
