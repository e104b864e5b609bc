// Tool windows of the main window open centred over it, on its screen, and
// close by Esc.
#include "platform/ui/ToolWindow.h"
#include "tests/support/Waits.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

TEST(ToolWindow, CentredOverTheOwnerAsFarAsTheScreenAllows) {
    const QRect area(0, 0, 1366, 728);
    const struct {
        QRect over;
        QSize size;
        QPoint topLeft;
    } cases[] = {
        {{0, 0, 1366, 728}, {640, 440}, {363, 144}},    // over a main window filling the screen
        {{100, 50, 400, 300}, {200, 100}, {200, 150}},  // over a smaller owner
        {{1200, 600, 300, 200}, {640, 440}, {726, 288}}, // an owner off the right edge: pulled in
        {{-300, -200, 400, 300}, {640, 440}, {0, 0}},    // off the top-left corner
        {{0, 0, 1366, 728}, {1600, 900}, {0, 0}},        // larger than the screen: its corner stays in view
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::centredTopLeft(c.over, c.size, area), c.topLeft) << c.over.x() << "," << c.over.y();
}

TEST(ToolWindow, OpensOverItsOwnerAndClosesByEsc) {
    QWidget owner;
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    owner.setGeometry(free.x() + 40, free.y() + 30, 500, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, testsupport::kEventWaitMs));

    QPointer<QWidget> tool = new QWidget(&owner, Qt::Window);
    tool->setAttribute(Qt::WA_DeleteOnClose);
    tool->resize(200, 120);
    ui::showToolWindow(tool);
    ASSERT_TRUE(QTest::qWaitForWindowActive(tool, testsupport::kEventWaitMs));
    // Centred as far as the frame, unknown before the window shows, allows.
    const QPoint off = tool->frameGeometry().center() - owner.frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 8) << off.x() << "," << off.y();

    // Shown again while open, it stays where the worker moved it.
    tool->move(owner.x(), owner.y());
    const QPoint moved = tool->pos();
    ui::showToolWindow(tool);
    EXPECT_EQ(tool->pos(), moved);

    QTest::keyClick(tool, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tool.isNull());
}
