// Windows fitted to the screen's free area, and to the main window's frame,
// as they are shown, and focused fields brought into view: on each screen of
// tests/support/screens/.

#include "platform/ui/WindowFit.h"
#include "tests/support/Screens.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Lays out in `window` contents that need `least` at the least.
template <typename Window> Window* needing(Window* window, const QSize& least) {
    auto* lay = new QVBoxLayout(window);
    auto* body = new QLabel(QStringLiteral("内容"));
    body->setObjectName(QStringLiteral("body"));
    body->setMinimumSize(least);
    lay->addWidget(body);
    return window;
}

// A dialog whose contents need `least` at the least.
QDialog* dialogNeeding(const QSize& least, QWidget* owner = nullptr) {
    auto* d = new QDialog(owner);
    d->setObjectName(QStringLiteral("needs%1x%2").arg(least.width()).arg(least.height()));
    d->setAttribute(Qt::WA_DeleteOnClose);
    return needing(d, least);
}

// A form whose contents need `least` at the least, as the program's windows
// in the main window's frame are: widgets in a layout.
QWidget* formNeeding(const QSize& least) {
    return needing(new QWidget, least);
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

TEST(WindowFit, WindowsInAFrameFitTheirContentsScrollingInThem) {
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
        bool scrolls;
    } cases[] = {
        {{300, 200}, {100, 100}, false},                        // fits
        {room + QSize(300, 300), {100, 100}, false},            // larger, may shrink: fitted
        {room + QSize(100, 100), room + QSize(100, 100), true}, // may not shrink: scrolls inside
        {{200, 150}, {room.width() + 50, 80}, true},            // wider than the frame only
    };
    for (const auto& c : cases) {
        QWidget* form = formNeeding(c.least);
        QMdiSubWindow* sub = frame->addSubWindow(form);
        sub->setWindowTitle(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()));
        sub->resize(c.size);
        sub->move(-20, 40);
        sub->show();
        EXPECT_TRUE(testsupport::inFrame(sub));
        // The window is what the frame holds: its contents scroll in it.
        EXPECT_EQ(sub->widget(), form);
        EXPECT_EQ(form->findChild<QScrollArea*>(QStringLiteral("windowFitScroll")) != nullptr, c.scrolls)
            << sub->windowTitle().toStdString();
        delete sub;
    }

    // A widget that is nothing but itself (no layout, no widgets in it) has
    // nothing to scroll in: the frame scrolls to what lies beyond.
    auto* bare = new QLabel(QStringLiteral("内容"));
    bare->setMinimumSize(room + QSize(100, 100));
    QMdiSubWindow* sub = frame->addSubWindow(bare);
    sub->show();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return frame->verticalScrollBar()->maximum() >=
                   sub->geometry().bottom() - frame->viewport()->height() &&
               frame->horizontalScrollBar()->maximum() >=
                   sub->geometry().right() - frame->viewport()->width();
    }));
    EXPECT_TRUE(testsupport::holdsItsContents(sub));
    delete sub;
}

// A window whose size the program fixed larger than the screen (a least
// size of its own, or a fixed size with its widgets placed by hand) scrolls
// its contents all the same, its widgets in their places.
TEST(WindowFit, WindowsOfAFixedSizeLargerThanTheScreenScroll) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    const QSize over = QGuiApplication::primaryScreen()->availableGeometry().size() + QSize(40, 40);

    QPointer<QDialog> least = dialogNeeding({100, 100});
    least->setMinimumSize(over);
    least->resize(over);
    least->show();
    EXPECT_TRUE(testsupport::onScreen(least));
    EXPECT_NE(least->findChild<QScrollArea*>(QStringLiteral("windowFitScroll")), nullptr);
    delete least.data();

    QPointer<QDialog> fixed = new QDialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog);
    fixed->setObjectName(QStringLiteral("fixed"));
    auto* field = new QLineEdit(fixed);
    field->setObjectName(QStringLiteral("field"));
    field->setGeometry(over.width() - 150, over.height() - 40, 120, 26);
    fixed->setFixedSize(over);
    fixed->show();
    EXPECT_TRUE(testsupport::onScreen(fixed));
    ASSERT_NE(fixed->findChild<QScrollArea*>(QStringLiteral("windowFitScroll")), nullptr);
    EXPECT_EQ(field->window(), fixed.data());
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->pos(), QPoint(over.width() - 150, over.height() - 40));
    delete fixed.data();
}

// A field that takes the focus by a key or by the program shows, wherever
// the fitting put it in a scroll area and wherever the frame holds it.
TEST(WindowFit, AFocusedFieldIsBroughtIntoView) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();

    // A window of its own larger than the screen: fields at its far corner.
    QDialog tall;
    tall.setObjectName(QStringLiteral("tall"));
    auto* grid = new QGridLayout(&tall);
    auto* first = new QLineEdit;
    first->setObjectName(QStringLiteral("first"));
    auto* spacer = new QLabel(QStringLiteral("内容"));
    spacer->setMinimumSize(area + QSize(200, 200));
    auto* last = new QLineEdit;
    last->setObjectName(QStringLiteral("last"));
    auto* other = new QLineEdit;
    other->setObjectName(QStringLiteral("other"));
    grid->addWidget(first, 0, 0);
    grid->addWidget(spacer, 1, 1);
    grid->addWidget(last, 2, 2);
    grid->addWidget(other, 3, 0);
    tall.show();
    tall.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tall, testsupport::kEventWaitMs));
    ASSERT_NE(tall.findChild<QScrollArea*>(QStringLiteral("windowFitScroll")), nullptr);
    last->setFocus(Qt::OtherFocusReason); // by the program
    EXPECT_TRUE(testsupport::inView(last));
    first->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(testsupport::inView(first));
    QTest::keyClick(first, Qt::Key_Tab); // by a key: the next field down
    ASSERT_TRUE(last->hasFocus());
    EXPECT_TRUE(testsupport::inView(last));
    QTest::keyClick(last, Qt::Key_Tab);
    ASSERT_TRUE(other->hasFocus());
    EXPECT_TRUE(testsupport::inView(other));
    tall.hide();

    // In the main window's frame: a window a worker moved half beyond it,
    // and a window whose contents scroll inside it.
    QMainWindow main;
    auto* frame = new QMdiArea;
    main.setCentralWidget(frame);
    main.showMaximized();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, testsupport::kEventWaitMs));
    const QSize room = frame->viewport()->size();
    auto* small = new QWidget;
    auto* column = new QVBoxLayout(small);
    auto* top = new QLineEdit;
    top->setObjectName(QStringLiteral("top"));
    auto* bottom = new QLineEdit;
    bottom->setObjectName(QStringLiteral("bottom"));
    column->addWidget(top);
    column->addStretch();
    column->addWidget(bottom);
    QMdiSubWindow* moved = frame->addSubWindow(small);
    moved->resize(qMin(300, room.width()), qMin(300, room.height()));
    moved->show();
    ASSERT_TRUE(testsupport::inFrame(moved));
    top->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(testsupport::inView(top));
    moved->move(room.width() / 2, room.height() - moved->height() / 4); // the worker's drag
    QTest::keyClick(top, Qt::Key_Tab);
    ASSERT_TRUE(bottom->hasFocus());
    EXPECT_TRUE(testsupport::inView(bottom));
    delete moved;

    QWidget* form = formNeeding(room + QSize(100, 100));
    auto* below = new QLineEdit;
    below->setObjectName(QStringLiteral("below"));
    form->layout()->addWidget(below);
    QMdiSubWindow* scrolled = frame->addSubWindow(form);
    scrolled->show();
    ASSERT_TRUE(testsupport::inFrame(scrolled));
    below->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(testsupport::inView(below));
    delete scrolled;
}

// A dialog nobody placed opens over the window that owns it: over the
// active window where its parent's window does not show, and over its owner
// still when the window system moved it before the fitting's second look
// (a dialog taller than the screen, its contents settling in their scroll
// area).
TEST(WindowFit, ADialogNobodyPlacedOpensOverItsOwner) {
    ASSERT_TRUE(testsupport::onNamedScreen());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow owner;
    owner.setObjectName(QStringLiteral("owner"));
    owner.resize(area.width() / 3, area.height() / 3);
    owner.move(area.right() - owner.width() - 20, area.bottom() - owner.height() - 20);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner, testsupport::kEventWaitMs));
    QWidget hiddenOwner; // made, never shown
    QPointer<QDialog> orphan = dialogNeeding({120, 80}, &hiddenOwner);
    orphan->show();
    EXPECT_TRUE(testsupport::onScreen(orphan));
    EXPECT_TRUE(testsupport::overOwner(orphan, &owner));
    delete orphan.data();

    QPointer<QDialog> tall = dialogNeeding({120, area.height() + 100}, &owner);
    // The window system puts the window at the screen's corner as it comes
    // up, before the events waiting when it showed have run.
    struct CornerOnShow : QObject {
        QPoint corner;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() != QEvent::Show) return false;
            auto* window = static_cast<QWidget*>(watched);
            QMetaObject::invokeMethod(
                window,
                [window, at = corner] {
                    QWindow* handle = window->windowHandle();
                    const QPoint was = handle->position();
                    handle->setFramePosition(at);
                    QMoveEvent moved(handle->position(), was);
                    QCoreApplication::sendEvent(handle, &moved);
                },
                Qt::QueuedConnection);
            watched->removeEventFilter(this);
            return false;
        }
    } corner;
    corner.corner = area.topLeft();
    tall->installEventFilter(&corner);
    tall->show();
    EXPECT_TRUE(testsupport::onScreen(tall));
    ASSERT_NE(tall->findChild<QScrollArea*>(QStringLiteral("windowFitScroll")), nullptr);
    EXPECT_TRUE(testsupport::overOwner(tall, &owner));
    delete tall.data();
}
