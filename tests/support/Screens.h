#pragma once
// Windows on the screens a desk may have. A test file listed as SCREENS in
// its folder's add_module_tests runs once on each screen of
// tests/support/screens/ (a size and a scale for Qt's offscreen platform; the
// scale as a desktop sets it, by the screen's dots per inch), named by
// CONSIGN_TEST_SCREEN. What a window must do on every one of them:
//
//   EXPECT_TRUE(testsupport::onScreen(window));   // a window of its own
//   EXPECT_TRUE(testsupport::inFrame(sub));       // a window inside the main window
//
// A window of its own lies within its screen's free area, title bar and
// frame included, and is no smaller than its contents need (they fit, or the
// window scrolls them). A window inside the main window's frame lies within
// the frame's visible area, title bar and edges included, and it too is no
// smaller than its contents need. A field that has the focus shows:
//
//   EXPECT_TRUE(testsupport::inView(field));
//
// and a dialog nobody placed opens over the window that owns it:
//
//   EXPECT_TRUE(testsupport::overOwner(dialog, owner));

#include "tests/support/Waits.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

inline QString rectText(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The screen the test runs on, as its configuration names it; a failure when
// the platform did not take the configuration.
inline ::testing::AssertionResult onNamedScreen() {
    const QString want = qEnvironmentVariable("CONSIGN_TEST_SCREEN");
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return ::testing::AssertionFailure() << "no screen";
    if (want.isEmpty() || screen->name() != want)
        return ::testing::AssertionFailure() << "screen " << screen->name().toStdString() << ", not "
                                             << want.toStdString();
    return ::testing::AssertionSuccess() << want.toStdString();
}

// No smaller than its layout's least size.
inline ::testing::AssertionResult holdsItsContents(const QWidget* w) {
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    if (w->layout() && (w->width() < least.width() || w->height() < least.height()))
        return ::testing::AssertionFailure() << w->objectName().toStdString() << " " << w->width() << "x"
                                             << w->height() << " is smaller than its contents' "
                                             << least.width() << "x" << least.height();
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult onScreen(QWidget* window) {
    if (!window || !window->isVisible()) return ::testing::AssertionFailure() << "window not shown";
    if (!QTest::qWaitForWindowExposed(window, kEventWaitMs))
        return ::testing::AssertionFailure() << window->objectName().toStdString() << " not exposed";
    const QScreen* screen = window->screen();
    // At a scale that is no whole number a window's edges, counted in the
    // program's pixels, are rounded off the screen's own pixels: one pixel
    // more on a side is still the screen's.
    const qreal scale = screen->devicePixelRatio();
    const int rounding = qFuzzyCompare(scale, qreal(qRound(scale))) ? 0 : 1;
    const QRect area = screen->availableGeometry().adjusted(-rounding, -rounding, rounding, rounding);
    // A window that sizes itself again once shown (a message box) settles first.
    waitUntil([&] { return area.contains(window->frameGeometry()) && holdsItsContents(window); });
    const QRect frame = window->frameGeometry();
    if (!area.contains(frame))
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << " " << rectText(frame).toStdString() << " beyond "
               << screen->name().toStdString() << "'s free area " << rectText(area).toStdString();
    return holdsItsContents(window);
}

// A dialog the program runs modally, shown, judged on the screen and hidden
// again: what a scripted dialog service's handler does before it answers.
inline ::testing::AssertionResult shownOnScreen(QWidget* dialog) {
    dialog->show();
    const ::testing::AssertionResult on = onScreen(dialog);
    dialog->hide();
    return on;
}

inline ::testing::AssertionResult inFrame(QMdiSubWindow* sub) {
    QMdiArea* frame = sub ? sub->mdiArea() : nullptr;
    if (!frame || !sub->isVisible()) return ::testing::AssertionFailure() << "window not shown in a frame";
    const QRect area = frame->viewport()->rect();
    if (!waitUntil([&] { return area.contains(sub->geometry()); }))
        return ::testing::AssertionFailure()
               << sub->windowTitle().toStdString() << " " << rectText(sub->geometry()).toStdString()
               << " beyond the frame's visible area " << rectText(area).toStdString();
    return holdsItsContents(sub);
}

// A dialog nobody placed opens over its owner: its frame centred over the
// owner's as far as the screen's free area lets it (a few pixels aside for
// the frame the window system draws).
inline ::testing::AssertionResult overOwner(QWidget* dialog, const QWidget* owner) {
    const QRect area = dialog->screen()->availableGeometry();
    const auto expected = [&] {
        const QRect frame = dialog->frameGeometry();
        const auto along = [](int centre, int low, int high, int length) {
            if (length >= high - low) return (low + high) / 2;
            return qBound(low + length / 2, centre, high - length / 2);
        };
        const QPoint c = owner->frameGeometry().center();
        return QPoint(along(c.x(), area.left(), area.right(), frame.width()),
                      along(c.y(), area.top(), area.bottom(), frame.height()));
    };
    const auto off = [&] { return (dialog->frameGeometry().center() - expected()).manhattanLength(); };
    if (waitUntil([&] { return off() <= 8; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << dialog->objectName().toStdString() << " " << rectText(dialog->frameGeometry()).toStdString()
           << ", not over " << owner->objectName().toStdString() << " "
           << rectText(owner->frameGeometry()).toStdString();
}

// The field lies within every widget around it up to its window: no scroll
// area and no frame hides it. Along a side where it is larger than one of
// them, the part a worker looks for does (its text cursor, a grid's current
// cell; else its start, as large as what holds it).
inline ::testing::AssertionResult inView(QWidget* field) {
    // The widget that hides the part, and where the part lies in it.
    const auto hiddenBy = [field](QRect* where) -> QWidget* {
        const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QRect plain = field->QWidget::inputMethodQuery(Qt::ImCursorRectangle).toRect();
        for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
            QRect own = field->rect();
            const QRect part = cursor != plain && !cursor.isEmpty()
                                   ? cursor & own
                                   : QRect(QPoint(0, 0), own.size().boundedTo(w->size()));
            if (own.width() > w->width()) own.setLeft(part.left()), own.setWidth(part.width());
            if (own.height() > w->height()) own.setTop(part.top()), own.setHeight(part.height());
            *where = QRect(field->mapTo(w, own.topLeft()), own.size());
            if (!w->rect().contains(*where)) return w;
            if (w->isWindow()) break;
        }
        return nullptr;
    };
    QRect where;
    if (waitUntil([&] { return hiddenBy(&where) == nullptr; })) return ::testing::AssertionSuccess();
    const QWidget* by = hiddenBy(&where);
    return ::testing::AssertionFailure()
           << field->objectName().toStdString() << ": " << rectText(where).toStdString() << " hidden by "
           << (by ? by->metaObject()->className() : "") << " "
           << (by ? rectText(by->rect()).toStdString() : "");
}

} // namespace testsupport
