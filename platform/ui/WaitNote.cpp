#include "platform/ui/WaitNote.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QWindow>

namespace ui {

namespace {
// The longest the note waits for the window system to put it up before it
// is painted: it is painted then whether or not it is up.
constexpr qint64 kPutUpBoundMs = 300;
} // namespace

WaitNote::WaitNote(const QString& name) : name_(name) {}

WaitNote::~WaitNote() {
    delete label_.data();
}

void WaitNote::say(const QString& text, const QString& tip) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!label_) {
        label_ = new QLabel;
        label_->setObjectName(name_);
        label_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        label_->setFrameStyle(QFrame::Panel | QFrame::Raised);
        label_->setMargin(12);
    }
    label_->setText(text);
    label_->setToolTip(tip);
    label_->adjustSize();
    if (!label_->isVisible()) {
        if (const QWidget* over = QApplication::activeWindow())
            label_->move(over->frameGeometry().center() - label_->rect().center());
        label_->show();
    }
}

void WaitNote::paintNow() {
    if (!label_ || !label_->isVisible()) return;
    QElapsedTimer since;
    since.start();
    for (;;) {
        // Input stays queued for the windows it was meant for.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const QWindow* window = label_->windowHandle();
        if ((window && window->isExposed()) || since.elapsed() >= kPutUpBoundMs) break;
        QThread::msleep(5);
    }
    label_->repaint();
}

void WaitNote::hide() {
    if (label_) label_->hide();
}

QLabel* WaitNote::shown() const {
    return label_ && label_->isVisible() ? label_.data() : nullptr;
}

} // namespace ui
