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
// the frame's visible area, or the frame shows the scroll bar that reaches
// what lies beyond, and it too is no smaller than its contents need.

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
    // What lies before or beyond the visible area on one axis is reached by
    // that axis's scroll bar.
    const auto reached = [](const QScrollBar* bar, int before, int beyond) {
        if (before <= 0 && beyond <= 0) return true;
        return bar->isVisible() && bar->value() - bar->minimum() >= before &&
               bar->maximum() - bar->value() >= beyond;
    };
    const QScrollBar* h = frame->horizontalScrollBar();
    const QScrollBar* v = frame->verticalScrollBar();
    const auto fits = [&] {
        const QRect g = sub->geometry();
        return reached(h, area.left() - g.left(), g.right() - area.right()) &&
               reached(v, area.top() - g.top(), g.bottom() - area.bottom());
    };
    if (!waitUntil(fits))
        return ::testing::AssertionFailure() << sub->windowTitle().toStdString() << " "
                                             << rectText(sub->geometry()).toStdString() << " beyond the frame's area "
                                             << rectText(area).toStdString() << " with no scroll bar to it";
    return holdsItsContents(sub);
}

} // namespace testsupport
