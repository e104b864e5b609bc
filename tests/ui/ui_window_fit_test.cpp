// Windows fitted to the screen's free area, and to the main window's frame,
// as they are shown: on each screen of tests/support/screens/.

#include "platform/ui/WindowFit.h"
#include "tests/support/Screens.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A dialog whose contents need `least` at the least.
QDialog* dialogNeeding(const QSize& least, QWidget* owner = nullptr) {
    auto* d = new QDialog(owner);
    d->setObjectName(QStringLiteral("needs%1x%2").arg(least.width()).arg(least.height()));
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(d);
    auto* body = new QLabel(QStringLiteral("内容"));
    body->setObjectName(QStringLiteral("body"));
    body->setMinimumSize(least);
    lay->addWidget(body);
    return d;
}

} // namespace

TEST(WindowFit, FittedIntoTheAreaTitleBarFirst) {
    const QRect area(0, 0, 1093, 614);
    const QMargins frame(2, 30, 2, 2);
    // Each around the centre of its own frame, as a window already placed.
    const struct {
        const char* what;
        QRect geometry;
        QSize minimum;
        QRect fitted;
    } cases[] = {
        {"fits: left where it is", {100, 100, 400, 300}, {0, 0}, {100, 100, 400, 300}},
        {"taller than the area: as tall as the area less the frame", {0, 0, 900, 650}, {200, 200}, {2, 30, 900, 582}},
        {"wider and taller, above the screen", {-38, -100, 1250, 850}, {0, 0}, {2, 30, 1089, 582}},
        {"off the lower right: moved in", {900, 500, 400, 300}, {0, 0}, {691, 312, 400, 300}},
        {"off the upper left: moved in", {-50, -20, 400, 300}, {0, 0}, {2, 30, 400, 300}},
        {"contents larger than the area: the title bar stays on it", {0, 0, 1200, 700}, {1200, 700},
         {2, 30, 1200, 700}},
    };
    for (const auto& c : cases) {
        const QPoint centre = c.geometry.marginsAdded(frame).center();
        EXPECT_EQ(ui::fittedGeometry(area, frame, c.geometry, c.minimum, centre), c.fitted) << c.what;
    }
}

TEST(WindowFit, WindowsOfTheirOwnOpenOnTheScreen) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow owner;
    owner.setObjectName(QStringLiteral("owner"));
    owner.resize(area.size() - QSize(100, 100));
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    // Sized as the program sizes them: small, as large as a large screen, larger
    // than any; placed by nobody, or above and left of the screen.
    const struct {
        QSize size;
        QPoint at;
        bool moved;
    } cases[] = {
        {{400, 300}, {}, false},
        {{900, 650}, {}, false},
        {{1000, 680}, {}, false},
        {{1000, 680}, {-38, -100}, true},
        {{2400, 1600}, {area.right() - 10, area.bottom() - 10}, true},
    };
    for (const auto& c : cases) {
        QPointer<QDialog> d = dialogNeeding({300, 200}, &owner);
        d->resize(c.size);
        if (c.moved) d->move(c.at);
        d->show();
        EXPECT_TRUE(testsupport::onScreen(d)) << c.size.width() << "x" << c.size.height();
        if (!c.moved && c.size.width() <= area.width() - 200 && c.size.height() <= area.height() - 200) {
            const QPoint off = d->frameGeometry().center() - owner.frameGeometry().center();
            EXPECT_LE(off.manhattanLength(), 4) << "centred over its owner";
        }
        delete d.data();
    }

    // A message box sizes itself as it shows: fitted after that, its lines
    // scrolling where there are more than the screen holds (a failed start's
    // box with the server's own lines).
    QString lines = QStringLiteral("与数据库连接失败，启动失败！\n详细信息：");
    for (int i = 1; i <= 40; ++i) lines += QStringLiteral("\n第%1行：服务器的回答").arg(i);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("流通委托"), lines, QMessageBox::Ok, &owner);
    box.setObjectName(QStringLiteral("box"));
    box.show();
    EXPECT_TRUE(testsupport::onScreen(&box));
}

TEST(WindowFit, ContentsLargerThanTheScreenScrollInTheirWindow) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Larger than the free area of a 1920x1080 screen at 100 %.
    QPointer<QDialog> d = dialogNeeding({area.width() + 200, area.height() + 200});
    d->show();
    EXPECT_TRUE(testsupport::onScreen(d));
    auto* scroll = d->findChild<QScrollArea*>(QStringLiteral("windowFitScroll"));
    ASSERT_NE(scroll, nullptr);
    const QLabel* body = d->findChild<QLabel*>(QStringLiteral("body"));
    EXPECT_EQ(body->window(), d.data());
    EXPECT_TRUE(body->isVisible());
    EXPECT_TRUE(testsupport::waitUntil([&] { return scroll->verticalScrollBar()->maximum() >= 200; }));
    // Shown again, it stays as it is.
    const QRect was = d->frameGeometry();
    d->hide();
    d->show();
    EXPECT_EQ(d->frameGeometry(), was);
    delete d.data();

    // A dialog that fits keeps its contents as they were.
    QPointer<QDialog> small = dialogNeeding({200, 100});
    small->show();
    EXPECT_TRUE(testsupport::onScreen(small));
    EXPECT_EQ(small->findChild<QScrollArea*>(), nullptr);
    delete small.data();
}

TEST(WindowFit, WindowsInAFrameFitOrTheFrameScrolls) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    QMainWindow main;
    auto* frame = new QMdiArea;
    main.setCentralWidget(frame);
    main.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QSize room = frame->viewport()->size();
    const struct {
        QSize size;
        QSize least;
    } cases[] = {
        {{300, 200}, {100, 100}},                                      // fits
        {room + QSize(300, 300), {100, 100}},                          // larger, may shrink: fitted
        {room + QSize(100, 100), room + QSize(100, 100)},              // may not shrink: the frame scrolls
    };
    for (const auto& c : cases) {
        auto* body = new QLabel(QStringLiteral("内容"));
        body->setMinimumSize(c.least);
        QMdiSubWindow* sub = frame->addSubWindow(body);
        sub->setWindowTitle(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()));
        sub->resize(c.size);
        sub->move(-20, 40);
        sub->show();
        EXPECT_TRUE(testsupport::inFrame(sub));
        if (c.least.width() < room.width() && c.least.height() < room.height()) {
            EXPECT_TRUE(frame->viewport()->rect().contains(sub->geometry())) << sub->windowTitle().toStdString();
        }
        delete sub;
    }
}
