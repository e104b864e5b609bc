// Grids: the spreadsheet grid addressed (col, row) from 1 with titles in row 0,
// and the flexible grid addressed (row, col) from 0 with fixed rows; the lists
// of the same addressings, whose rows live in a model.
#include "platform/ui/Grid.h"
#include "platform/ui/ListGrid.h"
#include "platform/ui/Units.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ui;

namespace {

const QColor kCyan(192, 255, 255);

// Texts of one column, rows 1..maxRows.
QStringList column(const SpreadGrid& g, int col) {
    QStringList out;
    for (int r = 1; r <= g.maxRows(); ++r) out << g.getText(col, r);
    return out;
}

} // namespace

TEST(SpreadGrid, AddressesCellsFromOneWithTitlesInRowAndColumnZero) {
    SpreadGrid g("spdJob");
    EXPECT_EQ(g.objectName(), "spdJob");
    EXPECT_EQ(g.typeName(), "fpSpread");
    g.setMaxCols(3);
    g.setMaxRows(2);
    g.setText(1, 0, "种数");
    g.setText(0, 1, "借书");
    g.setText(3, 2, "12.50");
    EXPECT_EQ(g.getText(1, 0), "种数");
    EXPECT_EQ(g.horizontalHeaderItem(0)->text(), "种数");
    EXPECT_EQ(g.getText(0, 1), "借书");
    EXPECT_EQ(g.getText(3, 2), "12.50");
    EXPECT_EQ(g.item(1, 2)->text(), "12.50");
    // Outside the sheet: nothing read, nothing written.
    g.setText(4, 1, "x");
    g.setText(1, 3, "x");
    EXPECT_EQ(g.getText(4, 1), "");
    EXPECT_EQ(g.getText(1, 3), "");
    EXPECT_EQ(g.columnCount(), 3);

    // The cell pointer, -1 addressing every row and column: the titles stay.
    g.setRow(2);
    g.setCol(3);
    EXPECT_EQ(g.text(), "12.50");
    g.setRow(-1);
    g.setCol(-1);
    g.setText(QString());
    EXPECT_EQ(g.getText(3, 2), "");
    EXPECT_EQ(g.getText(1, 0), "种数");
    EXPECT_EQ(g.getText(0, 1), "借书");
}

TEST(SpreadGrid, NewestRowOnTopKeepsRowCountAndColours) {
    // The desk's pattern: grow by one, clear the old top row's mark, insert a
    // new row 1 and mark it.
    SpreadGrid g;
    g.setMaxCols(2);
    for (const char* code : {"A", "B"}) {
        g.setMaxRows(g.maxRows() + 1);
        if (g.maxRows() > 1) g.setRowBackColor(1, QColor());
        g.insertRows(1, 1);
        g.setRowBackColor(1, kCyan);
        g.setText(1, 1, code);
    }
    EXPECT_EQ(g.maxRows(), 2);
    EXPECT_EQ(column(g, 1), QStringList({"B", "A"}));
    EXPECT_EQ(g.rowBackColor(1), kCyan);
    EXPECT_FALSE(g.rowBackColor(2).isValid());

    // A red row reads back as colour number 255.
    g.setRowForeColor(2, units::colorFromNumber(255));
    EXPECT_EQ(units::colorToNumber(g.foreColor(2, 2)), 255);
    EXPECT_EQ(g.foreColor(1, 1), g.defaultForeColor());

    // Insert pushes the last row out; delete brings an empty one in.
    g.insertRows(1, 1);
    EXPECT_EQ(column(g, 1), QStringList({"", "B"}));
    g.deleteRows(1, 1);
    EXPECT_EQ(column(g, 1), QStringList({"B", ""}));
    EXPECT_EQ(g.maxRows(), 2);
}

TEST(SpreadGrid, ButtonCellsReportTheirRowAfterRowsMove) {
    SpreadGrid g("spdApplyBook");
    g.setMaxCols(10);
    g.setMaxRows(3);
    g.setButtonCell(9, 2, "提交");
    g.setCellType(9, 3, CellType::Static);
    g.setLocked(9, 3, true);
    EXPECT_EQ(g.getText(9, 2), "提交");
    EXPECT_EQ(g.cellType(9, 3), CellType::Static);
    EXPECT_TRUE(g.isLocked(9, 3));
    EXPECT_EQ(g.cellWidgetAt(9, 3), nullptr);

    g.setMaxRows(4);
    g.insertRows(2, 1);   // the button row moves down to row 3
    QSignalSpy spy(&g, &SpreadGrid::buttonClicked);
    auto* button = qobject_cast<QPushButton*>(g.cellWidgetAt(9, 3));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 9);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 3);
    EXPECT_EQ(g.activeRow(), 3);   // the pressed button's row is the active row

    g.setText(9, 3, "提交成功");
    EXPECT_EQ(button->text(), "提交成功");
    // Made a locked plain cell, the button goes.
    g.setCellType(9, 3, CellType::Static);
    EXPECT_EQ(g.cellWidgetAt(9, 3), nullptr);
    EXPECT_EQ(g.getText(9, 3), "提交成功");
}

TEST(SpreadGrid, ButtonCellsAnswerSpaceAndEnter) {
    SpreadGrid g("spdApplyList");
    g.setMaxCols(3);
    g.setMaxRows(3);
    g.setButtonCell(1, 2, "删除");
    g.setButtonCell(1, 3, "删除");
    g.setLocked(1, 3, true); // a disabled button is not pressed
    QSignalSpy spy(&g, &SpreadGrid::buttonClicked);
    const struct {
        int row;
        Qt::Key key;
        int presses;
    } cases[] = {{2, Qt::Key_Space, 1}, {2, Qt::Key_Return, 1}, {2, Qt::Key_Enter, 1},
                 {1, Qt::Key_Space, 0}, {3, Qt::Key_Return, 0}};
    for (const auto& c : cases) {
        spy.clear();
        g.setActiveCell(1, c.row);
        QTest::keyClick(&g, c.key);
        EXPECT_EQ(spy.count(), c.presses) << c.row << " " << c.key;
        if (c.presses > 0) {
            EXPECT_EQ(spy.at(0).at(1).toInt(), c.row);
        }
    }
}

TEST(SpreadGrid, DropDownAndCheckBoxCells) {
    SpreadGrid g;
    g.setMaxCols(2);
    g.setMaxRows(1);
    g.setComboCell(1, 1, "TP311/1\tTP311/2\tTP311/3", false, 0);
    EXPECT_EQ(g.comboCount(1, 1), 3);
    EXPECT_EQ(g.getText(1, 1), "TP311/1");
    g.setText(1, 1, "TP311/3");
    EXPECT_EQ(g.comboIndex(1, 1), 2);
    g.setComboIndex(1, 1, -1);
    EXPECT_EQ(g.getText(1, 1), "");

    // A user choice is a change of the cell; program writes are not.
    QSignalSpy changes(&g, &SpreadGrid::cellChange);
    auto* cb = qobject_cast<QComboBox*>(g.cellWidgetAt(1, 1));
    ASSERT_NE(cb, nullptr);
    cb->setCurrentIndex(1);
    emit cb->activated(1);
    EXPECT_EQ(g.getText(1, 1), "TP311/2");
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 1);

    // Column-wide check boxes (row -1) reach rows added later.
    g.setCheckCell(2, -1);
    g.setMaxRows(3);
    EXPECT_EQ(g.cellType(2, 3), CellType::CheckBox);
    EXPECT_EQ(g.getText(2, 3), "0");
    g.setText(2, 3, "1");
    EXPECT_EQ(g.getText(2, 3), "1");
    EXPECT_EQ(g.item(2, 1)->checkState(), Qt::Checked);
    g.setText(1, 2, "typed by the program");
    EXPECT_EQ(changes.count(), 1);
    // A user edit of a plain cell is a change.
    g.item(1, 0)->setText("typed");
    EXPECT_EQ(changes.count(), 2);
}

TEST(SpreadGrid, RowSelectionHiddenColumnsAndSort) {
    SpreadGrid g("spdFine");
    g.setMaxCols(3);
    g.setMaxRows(4);
    g.setColHidden(3, true);
    EXPECT_TRUE(g.colHidden(3));
    EXPECT_FALSE(g.colHidden(2));
    g.setOperationMode(4);   // a click toggles a row
    g.setRowSelected(1, true);
    g.setRowSelected(3, true);
    EXPECT_EQ(g.selectedRowCount(), 2);
    g.show();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(g.model()->index(2, 0)).center());
    EXPECT_EQ(g.selectedRowCount(), 1);   // row 3 toggled off
    EXPECT_TRUE(g.isRowSelected(1));
    EXPECT_FALSE(g.isRowSelected(3));
    g.clearSelection();
    EXPECT_EQ(g.selectedRowCount(), 0);

    // A released key reports the active cell.
    QSignalSpy keys(&g, &SpreadGrid::keyUp);
    g.setActiveCell(2, 4);
    QTest::keyRelease(&g, Qt::Key_Down);
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.at(0), QVariantList({int(Qt::Key_Down), 2, 4}));

    const char* values[] = {"10", "9", "100", "abc"};
    for (int r = 1; r <= 4; ++r) g.setText(1, r, values[r - 1]);
    g.setRowForeColor(2, Qt::red);   // "9" is red
    g.sort(1);
    EXPECT_EQ(column(g, 1), QStringList({"9", "10", "100", "abc"}));
    EXPECT_EQ(g.rowForeColor(1), QColor(Qt::red));   // the colour moved with its row
    g.sort(1, false);
    EXPECT_EQ(column(g, 1), QStringList({"abc", "100", "10", "9"}));
}

// A block of rows is one selection range however many rows it holds; the
// selected count is by rows, whatever the ranges' overlaps, the holes cut into
// them and the rows taken away since.
TEST(SpreadGrid, RowBlocksAreOneRangeAndCountedByRows) {
    SpreadGrid big("spdQueryResult");
    big.setMaxCols(12);
    big.setMaxRows(20000);
    big.setOperationMode(4);
    big.setRowsSelected(1, big.maxRows(), true);
    EXPECT_EQ(big.selectionModel()->selection().size(), 1);
    EXPECT_EQ(big.selectedRowCount(), 20000);

    SpreadGrid g("spdFine");
    g.setMaxCols(3);
    g.setMaxRows(40);
    g.setOperationMode(4);
    QVector<bool> shown(41, false); // what each row should show, 1..40
    struct Step {
        int from, to; // 0, 0: the last 10 rows taken away
        bool on;
    };
    const Step steps[] = {
        {1, 10, true},  {5, 15, true},   // overlapping blocks
        {8, 8, false},  {12, 13, false}, // holes in them
        {13, 20, true},                  // across a hole's end
        {30, 25, true},                  // given bottom up
        {-3, 2, false}, {38, 99, true},  // clipped to the grid
        {41, 50, true}, {0, 0, true},    // outside; then rows 31-40 gone
        {3, 3, true},
    };
    for (const Step& s : steps) {
        if (s.from == 0) {
            g.setMaxRows(30);
            shown.resize(31);
        } else {
            g.setRowsSelected(s.from, s.to, s.on);
            for (int r = qMax(1, qMin(s.from, s.to)); r <= qMin(int(shown.size()) - 1, qMax(s.from, s.to));
                 ++r)
                shown[r] = s.on;
        }
        const int expected = int(std::count(shown.begin() + 1, shown.end(), true));
        EXPECT_EQ(g.selectedRowCount(), expected) << s.from << ".." << s.to;
        for (int r = 1; r <= g.maxRows(); ++r)
            EXPECT_EQ(g.isRowSelected(r), shown[r]) << "row " << r << " after " << s.from << ".." << s.to;
    }
    g.clearSelection();
    EXPECT_EQ(g.selectedRowCount(), 0);
}

// Rows given as a list (the ticks of a window) are selected as one range per
// run of consecutive rows, in one call, and read back in one pass.
TEST(SpreadGrid, RowListsAreOneRangePerRunAndReadBackInOnePass) {
    SpreadGrid g("spdFine");
    g.setMaxCols(3);
    g.setMaxRows(12);
    g.setOperationMode(4);
    const struct {
        QVector<int> on, off;
        int ranges; // -1: not looked at
        QVector<int> selected;
    } cases[] = {
        {{1, 2, 3, 5, 6, 9}, {}, 3, {1, 2, 3, 5, 6, 9}},
        {{9, 1, 3, 2, 3, 0, 13, -1}, {}, 2, {1, 2, 3, 9}}, // any order, twice, outside the grid
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {5, 4, 11, 99}, -1, {1, 2, 3, 6, 7, 8, 9, 10, 12}},
        {{}, {}, 0, {}},
    };
    for (const auto& c : cases) {
        g.clearSelection();
        g.setRowsSelected(c.on, true);
        g.setRowsSelected(c.off, false);
        if (c.ranges >= 0) {
            EXPECT_EQ(g.selectionModel()->selection().size(), c.ranges) << c.on.size();
        }
        EXPECT_EQ(g.selectedRows(), c.selected) << c.on.size();
        EXPECT_EQ(g.selectedRowCount(), c.selected.size());
        for (int r = 1; r <= g.maxRows(); ++r)
            EXPECT_EQ(g.isRowSelected(r), c.selected.contains(r)) << r;
    }
}

TEST(FlexGrid, ZeroBasedCellsWithFixedRows) {
    FlexGrid g("vsInfo");
    EXPECT_EQ(g.typeName(), "VSFlexGrid");
    g.setCols(4);
    g.setRows(1);
    for (int c = 1; c < 4; ++c) g.setTextMatrix(0, c, QStringLiteral("H%1").arg(c));
    g.setRows(4);
    EXPECT_EQ(g.rows(), 4);
    EXPECT_EQ(g.fixedRows(), 1);
    EXPECT_EQ(g.textMatrix(0, 2), "H2");   // the fixed row is an ordinary cell

    // Current cell: Row/Col then Text.
    g.setRow(2);
    g.setCol(3);
    g.setText("x");
    EXPECT_EQ(g.textMatrix(2, 3), "x");
    EXPECT_EQ(g.row(), 2);
    EXPECT_EQ(g.currentRow(), 2);

    // Colours of a range, corners in any order.
    g.setCellForeColor(3, 3, 1, 1, units::colorFromNumber(8388608));
    EXPECT_EQ(units::colorToNumber(g.cellForeColor(2, 2)), 8388608);
    EXPECT_EQ(g.cellForeColor(2, 0), g.defaultForeColor());
    g.setCellBackColor(1, 0, 1, 3, units::colorFromNumber(15780518));
    EXPECT_EQ(units::colorToNumber(g.cellBackColor(1, 3)), 15780518);
    EXPECT_FALSE(g.cellBackColor(2, 3).isValid());

    g.setColHidden(3, true);
    g.setRowHidden(2, true);
    EXPECT_TRUE(g.colHidden(3));
    EXPECT_TRUE(g.rowHidden(2));

    // One fixed row stays in view as the header; it is still row 0 of the cells.
    EXPECT_FALSE(g.horizontalHeader()->isHidden());
    EXPECT_EQ(g.horizontalHeaderItem(2)->text(), "H2");
    EXPECT_FALSE(g.rowHidden(0));
    g.setTextMatrix(0, 2, "H2'");
    EXPECT_EQ(g.horizontalHeaderItem(2)->text(), "H2'");
    g.setRowHidden(0, true);   // hidden by the program: no header either
    EXPECT_TRUE(g.rowHidden(0));
    EXPECT_TRUE(g.horizontalHeader()->isHidden());
    g.setRowHidden(0, false);
    g.setFixedRows(2);
    EXPECT_TRUE(g.horizontalHeader()->isHidden());
    EXPECT_FALSE(g.isRowHidden(0));
    g.setFixedRows(1);

    g.setCellChecked(1, 1, CheckMark::Checked);
    EXPECT_EQ(g.cellChecked(1, 1), CheckMark::Checked);
    g.setCellChecked(1, 1, CheckMark::None);
    EXPECT_EQ(g.cellChecked(1, 1), CheckMark::None);

    g.setColWidth(1, 1300);
    EXPECT_EQ(g.colWidth(1), 1305);   // whole pixels: 87 px
}

TEST(FlexGrid, AddRemoveAndSortBelowTheFixedRows) {
    FlexGrid g;
    g.setCols(3);
    g.setRows(1);
    g.setTextMatrix(0, 1, "title");
    g.addItem("\t20\tb");
    g.addItem("\t3\ta");
    g.addItem("\t100\tc", 1);   // before the first data row
    g.setRowData(2, 42);
    EXPECT_EQ(g.rows(), 4);
    EXPECT_EQ(g.textMatrix(1, 1), "100");

    g.sort(1);
    EXPECT_EQ(g.textMatrix(0, 1), "title");
    EXPECT_EQ(QStringList({g.textMatrix(1, 1), g.textMatrix(2, 1), g.textMatrix(3, 1)}),
              QStringList({"3", "20", "100"}));
    EXPECT_EQ(g.rowData(2).toInt(), 42);   // row data follows its row ("20")

    g.removeItem(1);
    EXPECT_EQ(g.rows(), 3);
    EXPECT_EQ(g.textMatrix(1, 2), "b");

    // A row added above the fixed row becomes the header; the old one shows.
    g.addItem("\tnew title", 0);
    EXPECT_EQ(g.horizontalHeaderItem(1)->text(), "new title");
    EXPECT_FALSE(g.isRowHidden(1));
    EXPECT_EQ(g.textMatrix(1, 1), "title");
}

TEST(FlexGrid, EditingOnlyWhenEditableAndNeverInFixedCells) {
    FlexGrid g;
    g.setRows(3);
    g.setCols(3);
    g.show();
    g.select(0, 1);
    g.setEditable(true);
    g.editCell();
    EXPECT_EQ(g.indexWidget(g.model()->index(0, 1)), nullptr);   // fixed row
    // Nor by the user's double click (on the fixed column).
    const QRect fixed = g.visualRect(g.model()->index(2, 0));
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, fixed.center());
    EXPECT_EQ(g.indexWidget(g.model()->index(2, 0)), nullptr);
    g.select(1, 1);
    EXPECT_EQ(g.row(), 1);
    g.editCell();
    EXPECT_NE(g.indexWidget(g.model()->index(1, 1)), nullptr);
}

// Tab out of a grid: a read-only grid (list modes, a flexible grid that does
// not edit, a list) hands Tab and Shift+Tab on while the arrow keys move inside; a grid
// that edits walks its cells and hands Tab on past its last cell. Button cells
// keep Space.
TEST(GridKeyboard, TabLeavesReadOnlyGridsAndTheLastCellOfOthers) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* list = new SpreadGrid("spdFind", &window);
    auto* flex = new FlexGrid("vsInfo", &window);
    auto* rows = new FlexList("vsItemInfo", &window);
    auto* edit = new SpreadGrid("spdName", &window);
    auto* after = new QLineEdit(&window);
    for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(list), static_cast<QWidget*>(flex),
                       static_cast<QWidget*>(rows), static_cast<QWidget*>(edit), static_cast<QWidget*>(after)})
        layout->addWidget(w);
    list->setOperationMode(1);
    list->setMaxCols(3);
    list->setMaxRows(2);
    list->setButtonCell(3, 1, "提交");
    flex->setRows(3);
    flex->setCols(3);
    rows->setCols(3);
    rows->setList({{"a", "b", "c"}, {"d", "e", "f"}});
    edit->setMaxCols(2);
    edit->setMaxRows(1);
    QSignalSpy pressed(list, &SpreadGrid::buttonClicked);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testsupport::kEventWaitMs));

    const auto tab = [](Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
        return QApplication::focusWidget();
    };
    before->setFocus();
    EXPECT_EQ(tab(), list);
    list->setActiveCell(1, 1);
    QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->activeCol(), 3);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(tab(), flex);
    QTest::keyClick(flex, Qt::Key_Down);
    EXPECT_EQ(tab(), rows);
    rows->setRow(1);
    QTest::keyClick(rows, Qt::Key_Down);
    EXPECT_EQ(rows->row(), 2);
    EXPECT_EQ(tab(), edit);
    edit->setActiveCell(1, 1);
    EXPECT_EQ(tab(), edit);   // on to the next cell
    EXPECT_EQ(edit->activeCol(), 2);
    EXPECT_EQ(tab(), after);  // past the last one
    EXPECT_EQ(tab(Qt::ShiftModifier), edit);
    edit->setActiveCell(1, 1);
    EXPECT_EQ(tab(Qt::ShiftModifier), rows);
    EXPECT_EQ(tab(Qt::ShiftModifier), flex);
    EXPECT_EQ(tab(Qt::ShiftModifier), list);
    EXPECT_EQ(tab(Qt::ShiftModifier), before);
}

// ---- lists -------------------------------------------------------------------

// A flexible list: row 0 is the title row drawn as the header; colours of a
// row from a column to its end; hidden columns stay through a refill; sorting
// moves whole rows, numbers as numbers.
TEST(FlexList, ZeroBasedCellsTitleRowColoursAndSort) {
    FlexList g("vsInfo");
    EXPECT_EQ(g.typeName(), "VSFlexGrid");
    g.setCols(4);
    g.setRows(1);
    for (int c = 1; c < 4; ++c) g.setTextMatrix(0, c, QStringLiteral("H%1").arg(c));
    EXPECT_EQ(g.rows(), 1);
    EXPECT_EQ(g.model()->headerData(2, Qt::Horizontal).toString(), "H2");
    EXPECT_EQ(columnTitle(&g, 2), "H2");
    g.setColHidden(3, true);
    g.setList({{"1", "20", "b", "x"}, {"2", "3", "a", "y"}, {"3", "100", "c"}});
    EXPECT_EQ(g.rows(), 4);
    EXPECT_EQ(g.textMatrix(0, 1), "H1");
    EXPECT_EQ(g.textMatrix(2, 1), "3");
    EXPECT_EQ(g.textMatrix(3, 3), ""); // a short row
    EXPECT_TRUE(g.colHidden(3));

    g.setCellForeColor(2, 1, 2, 3, Qt::red);
    g.setCellBackColor(3, 2, 3, 3, units::colorFromNumber(15780518));
    EXPECT_EQ(g.cellForeColor(2, 0), g.defaultForeColor()); // before the range's first column
    EXPECT_EQ(g.cellForeColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(units::colorToNumber(g.cellBackColor(3, 3)), 15780518);
    EXPECT_FALSE(g.cellBackColor(3, 1).isValid());
    EXPECT_EQ(g.model()->data(g.model()->index(1, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));

    g.sort(1);
    EXPECT_EQ(QStringList({g.textMatrix(1, 1), g.textMatrix(2, 1), g.textMatrix(3, 1)}),
              QStringList({"3", "20", "100"}));
    EXPECT_EQ(g.textMatrix(1, 0), "2"); // the whole row moved
    EXPECT_EQ(g.cellForeColor(1, 2), QColor(Qt::red));
    g.sort(1, false);
    EXPECT_EQ(g.textMatrix(1, 1), "100");

    g.addList({{"4", "7"}});
    EXPECT_EQ(g.rows(), 5);
    EXPECT_EQ(g.textMatrix(4, 1), "7");
    g.setList({{"5", "8"}});
    EXPECT_EQ(g.rows(), 2);
    EXPECT_TRUE(g.colHidden(3));
    EXPECT_EQ(g.cellForeColor(1, 2), g.defaultForeColor()); // a refill brings no colours
    g.clearContents();
    EXPECT_EQ(g.rows(), 2);
    EXPECT_EQ(g.textMatrix(1, 1), "");

    g.setColWidth(1, 1300);
    EXPECT_EQ(g.colWidth(1), 1305); // whole pixels, as the item grid's
}

// A list of many rows asks its filler for the texts of a block only when a row
// of the block is shown, measured, read or sorted.
TEST(SpreadList, CompletesOnlyTheRowsShownOrRead) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new SpreadList("spdBook", &window);
    layout->addWidget(list);
    window.resize(400, 300);
    EXPECT_EQ(list->typeName(), "fpSpread");
    list->setMaxCols(2);
    list->setText(1, 0, "索书号");
    list->setText(2, 0, "题名");
    QVector<QStringList> rows;
    for (int r = 0; r < 5000; ++r) rows << QStringList{QStringLiteral("C%1").arg(r, 4, 10, QLatin1Char('0')), {}};
    list->setList(rows);
    QVector<QPair<int, int>> asked;
    list->listModel()->setFiller(
        [&](int first, int last) {
            asked << qMakePair(first, last);
            for (int r = first; r <= last; ++r) list->setText(2, r + 1, QStringLiteral("T%1").arg(r));
        },
        100);
    EXPECT_EQ(list->maxRows(), 5000);
    EXPECT_EQ(list->getText(0, 0), "");
    EXPECT_EQ(list->getText(2, 0), "题名");
    EXPECT_TRUE(asked.isEmpty());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::kEventWaitMs));
    list->fitColumns();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, (QVector<QPair<int, int>>{{0, 99}})); // drawn and measured: the first block
    EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance("T99"));


    EXPECT_EQ(list->getText(2, 4321), "T4320"); // read: its block
    EXPECT_EQ(asked.last(), qMakePair(4300, 4399));
    list->scrollToBottom(); // completed before it is drawn
    EXPECT_EQ(asked.last(), qMakePair(4900, 4999));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(list->getText(2, 4999), "T4998");
    EXPECT_EQ(asked.size(), 3);

    // Rows added later are completed too: the last block grew.
    list->setMaxRows(5050);
    EXPECT_EQ(list->getText(2, 5050), "T5049");
    EXPECT_EQ(asked.last(), qMakePair(5000, 5049));

    // The user's click on a row: (col, row) from 1.
    QSignalSpy clicks(list, &SpreadList::cellClick);
    list->scrollToTop();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 1)).center());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0), QVariantList({2, 3}));
    EXPECT_EQ(list->activeRow(), 3);
    list->setRowForeColor(3, Qt::red);
    EXPECT_EQ(list->rowForeColor(3), QColor(Qt::red));
    EXPECT_EQ(list->rowForeColor(4), list->defaultForeColor());

    // The keyboard's search goes through the texts held: a key no row starts
    // with asks for no block; a hit asks only for the blocks it brings into view.
    const qsizetype before = asked.size();
    list->setFocus();
    list->setActiveCell(1, 1);
    QTest::keyClick(list, Qt::Key_Z);
    EXPECT_EQ(asked.size(), before);
    EXPECT_EQ(list->activeRow(), 1);
    list->keyboardSearch({});
    QTest::keyClicks(list, "C02");
    EXPECT_EQ(list->activeRow(), 201);
    EXPECT_EQ(asked.last(), qMakePair(200, 299));
    for (qsizetype i = before; i < asked.size(); ++i)
        EXPECT_TRUE(asked[i] == qMakePair(100, 199) || asked[i] == qMakePair(200, 299)) << asked[i].first;
}

// Work that reads every row (a sort) has the blocks not complete gathered into
// runs, the filler asked once per part of a run; between parts the progress
// is told and may stop the work, which leaves the order as it was. No block
// is asked for twice.
TEST(SpreadList, ManyRowsAreCompletedByPartsAndAStopLeavesTheOrder) {
    struct Steps {
        int told = 0;
        int stopAt = 0; // the step that answers stop (0: none)
        QVector<QPair<int, int>> seen;
    } steps;
    ListModel::setProgress([&steps](int) -> ListModel::Steps {
        return [&steps](int done, int total) {
            steps.seen << qMakePair(done, total);
            return ++steps.told != steps.stopAt;
        };
    });
    const struct {
        const char* name;
        int readFirst; // a row read before the sort (its block complete), -1: none
        int stopAt;
        QVector<QPair<int, int>> parts; // the filler's calls during the sort
        bool sorted;
    } cases[] = {
        {"one run", -1, 0, {{0, 99}, {100, 199}, {200, 299}, {300, 399}, {400, 449}}, true},
        {"two runs", 255, 0, {{0, 99}, {100, 199}, {200, 249}, {260, 359}, {360, 449}}, true},
        {"stopped", -1, 1, {{0, 99}}, false},
        {"stopped later", 255, 3, {{0, 99}, {100, 199}, {200, 249}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpreadList list("spdBook");
        list.setMaxCols(2);
        QVector<QStringList> rows;
        for (int r = 0; r < 450; ++r) rows << QStringList{QStringLiteral("C%1").arg(r, 3, 10, QLatin1Char('0')), {}};
        list.setList(rows);
        QVector<QPair<int, int>> asked;
        list.listModel()->setFiller(
            [&](int first, int last) {
                asked << qMakePair(first, last);
                for (int r = first; r <= last; ++r) list.setText(2, r + 1, QString::number(450 - r));
            },
            10, 100);
        if (c.readFirst >= 0) {
            EXPECT_EQ(list.getText(2, c.readFirst + 1), QString::number(450 - c.readFirst));
        }
        asked.clear();
        steps = Steps{0, c.stopAt, {}};

        EXPECT_EQ(list.listModel()->sortRows(0, 1, true), c.sorted);
        EXPECT_EQ(asked, c.parts);
        EXPECT_EQ(steps.told, c.stopAt ? c.stopAt : int(c.parts.size()) - 1); // between parts only
        if (!steps.seen.isEmpty()) {
            EXPECT_EQ(steps.seen.first(), qMakePair(100, c.readFirst < 0 ? 450 : 440));
        }
        EXPECT_EQ(list.getText(1, 1), c.sorted ? "C449" : "C000");
        EXPECT_EQ(list.getText(1, 450), c.sorted ? "C000" : "C449");
        if (c.sorted) continue;
        // Sorted again: the rest is read, the parts read before are not (every
        // row asked for once in all).
        steps = Steps{};
        EXPECT_TRUE(list.listModel()->sortRows(0, 1, true));
        EXPECT_EQ(list.getText(1, 1), "C449");
        int rowsAsked = c.readFirst >= 0 ? 10 : 0;
        for (const auto& [first, last] : asked) rowsAsked += last - first + 1;
        EXPECT_EQ(rowsAsked, 450);
    }
    ListModel::setProgress({});
}
