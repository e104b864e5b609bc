#pragma once
// Work of many steps that may last seconds, under the progress window
// (任务进度): the window comes up once the work has gone on for a quarter of
// a second (or `showAfterMs`; at once for 0), then shows the count, and
// lets the windows paint at most every 0.1 s; its 取消 button or Esc stops
// the work before its next step. While it is up it is modal: the window
// whose work it is takes no command.

#include <QElapsedTimer>
#include <QString>

#include <memory>

class clsProgressBar;

class WorkProgress {
public:
    // How long work goes on before its progress window comes up, unless the
    // work says otherwise (-1).
    static inline int showDelayMs = 250;

    // A total below 0: not known beforehand (a list read a page at a time);
    // the bar then moves without an end and the count says how many steps
    // were done.
    WorkProgress(const QString& title, int total, int showAfterMs = -1);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // Until the window comes up, the windows are painted between two steps
    // (at most every 0.1 s), keyboard and mouse input held back till later.
    void paintUntilShown() { paintUntilShown_ = true; }
    // Each step is some tens of milliseconds of work (a page of a list): the
    // windows are brought up to date at every step, not only a few times a
    // second, so that they wait for one step at the most.
    void updateEveryStep() { everyStep_ = true; }

    // After `done` of the steps; false when the worker stopped the work.
    bool step(int done);
    bool stopped() const { return stopped_; }
    clsProgressBar* bar() const { return bar_.get(); }

private:
    void show();

    QString title_;
    int total_;
    int showAfterMs_;
    std::unique_ptr<clsProgressBar> bar_;
    QElapsedTimer running_, shown_;
    bool stopped_ = false;
    bool updated_ = false; // the windows were brought up to date since it showed
    bool paintUntilShown_ = false;
    bool everyStep_ = false;
    QElapsedTimer painted_; // since the windows were painted before it showed
};

// Puts the completion of a list's rows in many parts (a sort, the find tool:
// ui::ListModel) under this window, titled 读取列表.
void installListProgress();

