// Keys and focus signs shared by the windows: the Menu key and Shift+F10 open
// a widget's context menu, a focused grid frames its current cell, and a
// drop-down list in a grid cell changes only when opened.
#include "platform/ui/ContextKey.h"
#include "platform/ui/FocusMark.h"
#include "platform/ui/Grid.h"
#include "tests/support/Waits.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace ui;

namespace {

void showActive(QWidget& window) {
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testsupport::kEventWaitMs));
}

// The colour the frame is drawn in, at the middle of the current cell's left edge.
QColor leftEdgeOfCurrentCell(QAbstractItemView* view) {
    const QRect cell = view->visualRect(view->currentIndex());
    const QImage shot = view->viewport()->grab().toImage();
    return shot.pixelColor(cell.left() + 1, cell.center().y());
}

} // namespace

TEST(ContextKey, MenuKeyAndShiftF10OpenAtTheCurrentCellOtherKeysDoNot) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new FlexGrid("vsInfo", &window);
    auto* label = new QLabel("标题", &window);
    label->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(grid);
    layout->addWidget(label);
    grid->setRows(4);
    grid->setCols(3);
    QList<QPoint> gridOpened, labelOpened;
    onContextKey(grid, [&](const QPoint& at) { gridOpened << at; });
    onContextKey(label, [&](const QPoint& at) { labelOpened << at; });
    showActive(window);
    grid->setFocus();
    grid->select(2, 1);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool opens;
    } cases[] = {{Qt::Key_Menu, Qt::NoModifier, true},
                 {Qt::Key_F10, Qt::ShiftModifier, true},
                 {Qt::Key_F10, Qt::NoModifier, false},
                 {Qt::Key_Menu, Qt::ControlModifier, false},
                 {Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier, false}};
    for (const auto& c : cases) {
        gridOpened.clear();
        QTest::keyClick(grid, c.key, c.mods);
        ASSERT_EQ(gridOpened.size(), c.opens ? 1 : 0) << c.key << " " << c.mods;
        if (c.opens) {
            const QRect cell = grid->visualRect(grid->currentIndex());
            EXPECT_TRUE(cell.contains(grid->viewport()->mapFromGlobal(gridOpened[0]))) << c.key;
        }
    }
    // A platform menu event from the key does not open the menu a second time.
    gridOpened.clear();
    QContextMenuEvent fromKey(QContextMenuEvent::Keyboard, QPoint(1, 1), grid->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(grid, &fromKey);
    EXPECT_TRUE(gridOpened.isEmpty());

    label->setFocus();
    QTest::keyClick(label, Qt::Key_Menu);
    ASSERT_EQ(labelOpened.size(), 1);
    EXPECT_EQ(labelOpened[0], label->mapToGlobal(QPoint(0, label->height())));
}

TEST(FocusMark, AFocusedGridFramesItsCurrentCellOnPlainAndHighlightedRows) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* grid = new FlexGrid("vsRequest", &window);
    layout->addWidget(before);
    layout->addWidget(grid);
    grid->setRows(4);
    grid->setCols(3);
    showActive(window);
    const QColor frame = grid->palette().color(QPalette::WindowText);

    for (int mode : {0, 1}) { // single cells, whole rows highlighted
        grid->setSelectionMode(mode);
        grid->select(2, 1);
        before->setFocus();
        EXPECT_NE(leftEdgeOfCurrentCell(grid), frame) << mode;
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), grid);
        EXPECT_EQ(leftEdgeOfCurrentCell(grid), frame) << mode;
        QTest::keyClick(grid, Qt::Key_Down); // the frame follows the current cell
        EXPECT_EQ(grid->row(), 3);
        EXPECT_EQ(leftEdgeOfCurrentCell(grid), frame) << mode;
    }
    // With no row below the titles there is no cell: the frame goes round the whole list.
    grid->setRows(1);
    const QImage empty = grid->viewport()->grab().toImage();
    EXPECT_EQ(empty.pixelColor(1, empty.height() / 2), frame);
    EXPECT_EQ(empty.pixelColor(empty.width() / 2, 1), frame);

    // A label that takes the focus is framed the same way.
    auto* label = new QLabel("页眉", &window);
    label->setMinimumSize(60, 20);
    layout->addWidget(label);
    label->setFocusPolicy(Qt::StrongFocus);
    markFocus(label);
    QTest::qWait(20);
    label->setFocus();
    EXPECT_EQ(label->grab().toImage().pixelColor(1, label->height() / 2), frame);
}

TEST(FocusMark, ADropDownCellChangesOnlyWhenItsListIsOpened) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new SpreadGrid("spdSetup", &window);
    auto* after = new QLineEdit(&window);
    layout->addWidget(grid);
    layout->addWidget(after);
    grid->setMaxCols(2);
    grid->setMaxRows(2);
    grid->setComboCell(2, -1, "不排序\t升序\t降序", false, 0);
    QSignalSpy changes(grid, &SpreadGrid::cellChange);
    showActive(window);
    auto* combo = qobject_cast<QComboBox*>(grid->cellWidgetAt(2, 2));
    ASSERT_NE(combo, nullptr);

    // Shift+Tab from below lands on the grid, not on the list in its last cell.
    after->setFocus();
    QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    grid->setActiveCell(2, 1);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->activeRow(), 2);
    EXPECT_EQ(combo->currentIndex(), 0);
    QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(changes.count(), 0);

    // F4, Alt+Down and Space open the list; there Down and Enter choose.
    for (const auto& [key, mods] : {std::pair(Qt::Key_F4, Qt::KeyboardModifiers(Qt::NoModifier)),
                                    std::pair(Qt::Key_Down, Qt::KeyboardModifiers(Qt::AltModifier)),
                                    std::pair(Qt::Key_Space, Qt::KeyboardModifiers(Qt::NoModifier))}) {
        grid->setComboIndex(2, 2, 0);
        QTest::keyClick(grid, key, mods);
        ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, testsupport::kEventWaitMs))
            << key;
        QTest::keyClick(combo->view(), Qt::Key_Down);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !combo->view()->isVisible(); }, testsupport::kEventWaitMs));
        EXPECT_EQ(grid->getText(2, 2), "升序") << key;
        EXPECT_EQ(QApplication::focusWidget(), grid);
    }
    EXPECT_EQ(changes.count(), 3);

    // An editable list takes the focus when typed on; Tab gives it back to the grid.
    grid->setComboCell(1, 1, "DZ01\tDZ02", true, -1);
    auto* edit = qobject_cast<QComboBox*>(grid->cellWidgetAt(1, 1));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->focusPolicy() & Qt::TabFocus);
    grid->setFocus();
    grid->setActiveCell(1, 1);
    QTest::keyClicks(grid, "D");
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "Z9");
    EXPECT_EQ(grid->getText(1, 1), "DZ9");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->activeCol(), 2);
}
