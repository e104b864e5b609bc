#include "common/PrintNews.h"

#include "common/basEnv.h"

#include "platform/print/JobNews.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// At most so many jobs are listed, the oldest go first.
constexpr int kJobsListed = 8;

class PrintNewsNote : public QWidget {
public:
    PrintNewsNote() {
        setObjectName(QStringLiteral("frmPrintNews"));
        setWindowTitle(QStringLiteral("打印"));
        setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("lblNews"));
        text_->setWordWrap(true);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(QStringLiteral("打")) * 30);
        auto* close = new QPushButton(QStringLiteral("关闭"), this);
        close->setObjectName(QStringLiteral("cmdClose"));
        connect(close, &QPushButton::clicked, this, &QWidget::close);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(text_);
        layout->addLayout(buttons);
    }

    // The job's latest news, listed last.
    void add(const print::JobNews& news) {
        const QString job = news.server + u'\n' + QString::number(news.id);
        const qsizetype at = jobs_.indexOf(job);
        if (at >= 0) {
            jobs_.removeAt(at);
            lines_.removeAt(at);
        }
        jobs_ << job;
        lines_ << news.text;
        while (jobs_.size() > kJobsListed) {
            jobs_.removeFirst();
            lines_.removeFirst();
        }
        // A blank line between two jobs.
        text_->setText(lines_.join(QStringLiteral("\n\n")));
    }

    QString text() const { return text_->text(); }

    // Shown at the bottom right of the free area of the screen the worker
    // works on, without taking the focus.
    void showAside() {
        adjustSize();
        if (!isVisible()) {
            const QWidget* over = QApplication::activeWindow();
            const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
            if (screen) {
                const QRect area = screen->availableGeometry();
                move(area.right() - width() - 24, area.bottom() - height() - 48);
            }
        }
        show();
        raise();
    }

private:
    QLabel* text_ = nullptr;
    QStringList jobs_, lines_;
};

QPointer<PrintNewsNote> s_note;

// Takes the news on the window's thread as the followers tell them.
class NewsReceiver : public QObject {
public:
    explicit NewsReceiver(QObject* parent) : QObject(parent) {
        print::setJobNewsWaker(
            [this] { QMetaObject::invokeMethod(this, &NewsReceiver::take, Qt::QueuedConnection); });
    }
    ~NewsReceiver() override { print::setJobNewsWaker({}); }

    void take() {
        const std::vector<print::JobNews> news = print::takeJobNews();
        if (news.empty()) return;
        if (!s_note) s_note = new PrintNewsNote;
        for (const print::JobNews& n : news) {
            LIB_WriteLogKeepingError(QStringLiteral("打印"), n.text);
            s_note->add(n);
        }
        s_note->showAside();
    }
};

QPointer<NewsReceiver> s_receiver;

} // namespace

void subWatchPrintNews() {
    QCoreApplication* app = QCoreApplication::instance();
    if (s_receiver || !qobject_cast<QApplication*>(app)) return;
    s_receiver = new NewsReceiver(app);
    // News told before (none in a run: the first print installs it).
    QMetaObject::invokeMethod(s_receiver.data(), &NewsReceiver::take, Qt::QueuedConnection);
}

QString strPrintNewsShown() {
    return s_note && s_note->isVisible() ? s_note->text() : QString();
}
