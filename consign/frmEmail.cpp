#include "consign/frmEmail.h"

#include "common/basEnv.h"
#include "consign/basEmail.h"

#include "common/clsProgressBar.h"
#include "common/frmShowRate.h"
#include "platform/ui/ButtonRow.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The run under the progress window, from the selection on: while the rows
// and their titles are read the bar counts the parts read, then the readers
// come to, and the line under it the notices sent; 取消 or Esc stops the run
// before the next part or the next notice. The window is brought up to date
// at most every 0.1 s, between two parts or two notices, so it answers within
// that and one part or one notice.
class NoticeProgressWindow : public consign::NoticeProgress {
public:
    explicit NoticeProgressWindow(QWidget* owner) : owner_(owner) {}

    void start() override {
        bar_ = std::make_unique<clsProgressBar>();
        bar_->setMax(0);
        bar_->stopOnEscape();
        bar_->SetLockSource(owner_);
        bar_->window()->setWindowModality(Qt::ApplicationModal);
        bar_->Show();
        bar_->setTitle(QStringLiteral("发送委托到书通知邮件"));
        bar_->window()->lblCount->setText(QStringLiteral("正在选取待通知的读者"));
        bar_->window()->activateWindow();
        bar_->window()->cmdCancel->setFocus();
        QApplication::processEvents();
        shown_.start();
    }
    bool preparing(const QString& what, int done, int total) override {
        if (!bar_) start();
        if (shown_.elapsed() >= kShowEveryMs) {
            bar_->setMax(total);
            bar_->setValue(done);
            bar_->window()->lblCount->setText(QStringLiteral("%1：%2/%3").arg(what).arg(done).arg(total));
            QApplication::processEvents();
            shown_.restart();
        }
        return !bar_->Interrupt();
    }
    void begin(int total) override {
        if (!bar_) start();
        bar_->setMax(total);
        bar_->setValue(0);
        showSent(0);
        QApplication::processEvents();
        shown_.restart();
    }
    bool step(int, int sent) override {
        bar_->ValueAdd(1);
        if (shown_.elapsed() >= kShowEveryMs) {
            showSent(sent);
            QApplication::processEvents();
            shown_.restart();
        }
        return !bar_->Interrupt();
    }
    void end() override { bar_.reset(); }

private:
    static constexpr qint64 kShowEveryMs = 100;
    void showSent(int sent) {
        bar_->window()->lblCount->setText(clsProgressBar::strCountText(bar_->Max(), bar_->Value()) +
                                          QStringLiteral("，已发送%1个").arg(sent));
    }

    QWidget* owner_;
    std::unique_ptr<clsProgressBar> bar_;
    QElapsedTimer shown_;
};

} // namespace

frmEmail::frmEmail(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmEmail"));
    setWindowTitle(QStringLiteral("委托到书通知邮件"));
    setModal(true);
    const QDate today = datServerToday();
    auto picker = [this, &today](const char* name) {
        auto* d = new QDateEdit(today, this);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    dtpBeginDate = picker("dtpBeginDate");
    dtpEndDate = picker("dtpEndDate");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("委托到书通知起始日期："), this), 0, 0, Qt::AlignRight);
    grid->addWidget(dtpBeginDate, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("委托到书通知截止日期："), this), 1, 0, Qt::AlignRight);
    grid->addWidget(dtpEndDate, 1, 1);
    QHBoxLayout* buttons = ui::okCancelRow(this, cmdSend, cmdCancel, QStringLiteral("发送(&S)"));
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    auto* box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addLayout(buttons);
    connect(cmdSend, &QPushButton::clicked, this, &frmEmail::cmdSend_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmEmail::cmdSend_Click() {
    consign::NoticeRun run;
    NoticeProgressWindow progress(this);
    const int rc =
        consign::intSendNotices(m_strLocation, dtpBeginDate->date().toString(QStringLiteral("yyyy-MM-dd")),
                                dtpEndDate->date().toString(QStringLiteral("yyyy-MM-dd")), run, &progress);
    if (rc >= 0) accept(); // a failed selection keeps the window open for another try
}
