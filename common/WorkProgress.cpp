/*
 * Shows a long step's progress only after it has run past a delay. Until then step() counts
 * quietly; after that it builds an application-modal progress bar, updates it, and lets the event
 * loop run about every 100 ms. Once the bar reports an interruption, step() returns false from
 * then on.
 */
#include "common/WorkProgress.h"

#include "common/clsProgressBar.h"
#include "common/frmShowRate.h"
#include "platform/ui/ListGrid.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {
constexpr qint64 kShowEveryMs = 100;
} // namespace

WorkProgress::WorkProgress(const QString& title, int total, int showAfterMs)
    : title_(title), total_(total), showAfterMs_(showAfterMs < 0 ? showDelayMs : showAfterMs) {
    running_.start();
    if (showAfterMs_ <= 0) show();
}

WorkProgress::~WorkProgress() = default;

void WorkProgress::show() {
    bar_ = std::make_unique<clsProgressBar>();
    bar_->setTitle(title_);
    // A negative total (count unknown) gives a maximum of 0, and step() writes the count read into
    // the label.
    bar_->setMax(qMax(0, total_));
    bar_->stopOnEscape();
    bar_->window()->setWindowModality(Qt::ApplicationModal);
    bar_->Show();
    bar_->window()->activateWindow();
    bar_->window()->cmdCancel->setFocus();
    QApplication::processEvents();
    shown_.start();
}

bool WorkProgress::step(int done) {
    if (stopped_) return false;
    if (!bar_) {
        if (running_.elapsed() < showAfterMs_) {
            // With paintUntilShown_, windows repaint before the bar shows, user input staying
            // queued.
            if (paintUntilShown_ && (everyStep_ || !painted_.isValid() || painted_.elapsed() >= kShowEveryMs)) {
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                painted_.start();
            }
            return true;
        }
        show();
    }
    if (total_ < 0) {
        bar_->window()->lblCount->setText(QStringLiteral("已读取 %1条").arg(done));
    } else {
        bar_->setValue(done);
        bar_->ValueAdd(0); // the count and the time left
    }
    // The windows are brought up to date after the first step shown and then
    // a few times a second, not at every step: a step takes milliseconds.
    if (!updated_ || everyStep_ || shown_.elapsed() >= kShowEveryMs) {
        QApplication::processEvents();
        shown_.restart();
        updated_ = true;
    }
    stopped_ = bar_->Interrupt();
    return !stopped_;
}

void installListProgress() {
    ui::ListModel::setProgress([](int total) -> ui::ListModel::Steps {
        auto progress = std::make_shared<WorkProgress>(QStringLiteral("读取列表"), total);
        // The lambda holds the shared WorkProgress, keeping the bar alive while the model keeps
        // the steps function.
        return [progress](int done, int) { return progress->step(done); };
    });
}

