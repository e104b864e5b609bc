// The grid of the copies found at the find desk: a scan puts its row on top
// and fits the columns to that row, without measuring the rows already shown.

#include "consign/ManageUi.h"
#include "platform/ui/Grid.h"

#include <QApplication>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Counts the cells the grid measures.
class MeasureCount : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
};

QStringList cells(int n, const QString& title = QStringLiteral("短题名")) {
    return {QStringLiteral("TP%1").arg(n), QStringLiteral("总馆书库"),
            QStringLiteral("P%1").arg(n),  title,
            QStringLiteral("分馆"),        QStringLiteral("DR%1").arg(n),
            QStringLiteral("读者"),        QStringLiteral("2026-12-12"),
            QStringLiteral("2026-12-19"),  QStringLiteral("M%1").arg(n)};
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(ScanGrid, AScanMeasuresItsOwnRowAloneAndFitsTheColumnsToIt) {
    QWidget page;
    page.resize(900, 500);
    ui::SpreadGrid* grid =
        consign::makeGrid(&page, QStringLiteral("spdFind"), consign::foundTitles() << QStringLiteral("marc"));
    grid->setColHidden(10, true);
    (new QVBoxLayout(&page))->addWidget(grid);
    auto* count = new MeasureCount(grid);
    grid->setItemDelegate(count);
    page.show();

    // A day's list already shown: the columns fit its texts, the long title of its last row too.
    QVector<QStringList> rows;
    for (int i = 0; i < 300; ++i)
        rows << cells(i, i == 299 ? QStringLiteral("一个相当长的题名，放在列表的最后一行")
                                  : QStringLiteral("短题名"));
    consign::subFillGrid(grid, rows);
    settle();
    const int titleWidth = grid->columnWidth(3);
    EXPECT_GE(titleWidth, grid->fontMetrics().horizontalAdvance(rows.last()[3]));

    // Scans: each measures the cells of its own row and no more, however many rows are shown.
    const QString longer = QStringLiteral("扫描进来的这一册书的题名比列表中的任何一个题名都要长得多");
    for (const QString& title : {QStringLiteral("短"), longer, QStringLiteral("短")}) {
        count->measured = 0;
        consign::subAddOnTop(grid, cells(1000, title));
        settle();
        EXPECT_LE(count->measured, 2 * grid->columnCount()) << title.toStdString();
    }
    ASSERT_EQ(grid->maxRows(), 303);
    EXPECT_EQ(grid->getText(4, 1), QStringLiteral("短"));
    EXPECT_EQ(grid->rowBackColor(1), QColor(192, 255, 255));
    EXPECT_NE(grid->rowBackColor(2), QColor(192, 255, 255));
    // The longer title widened its column, and the short one after it left it so.
    EXPECT_GE(grid->columnWidth(3), grid->fontMetrics().horizontalAdvance(longer));
    EXPECT_GT(grid->columnWidth(3), titleWidth);
    EXPECT_TRUE(grid->isColumnHidden(9));
}
