/*
 * Keeps the live windows in load order. They are listed by explicit registration and by an
 * application-wide event filter that takes any widget whose name starts with "frm" when it is
 * polished, and each one leaves the list when its object is destroyed.
 */
#include "shell/basForms.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <QWidget>

namespace shell {

namespace {

// The windows alive, in the order they were loaded; a window leaves the list
// as it is destroyed.
QList<QWidget*> s_forms;
// Mirrors s_forms for the duplicate check, so a window seen both by the filter and explicitly is
// listed once.
QSet<const QObject*> s_listed;

void add(QWidget* w) {
    if (s_listed.contains(w)) return;
    s_listed.insert(w);
    s_forms.append(w);
    QObject::connect(w, &QObject::destroyed, [](QObject* gone) {
        s_listed.remove(gone);
        s_forms.removeOne(static_cast<QWidget*>(gone));
    });
}

class FormWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType() &&
            watched->objectName().startsWith(QLatin1String("frm")))
            add(static_cast<QWidget*>(watched));
        // Returning false lets the event go on to the widget.
        return false;
    }
};

} // namespace

void subRegisterForm(QWidget* form) {
    static FormWatcher* watcher = nullptr;
    // The filter is installed once, and only after the application object exists; an earlier call
    // still lists its form.
    if (!watcher && QCoreApplication::instance()) {
        watcher = new FormWatcher;
        QCoreApplication::instance()->installEventFilter(watcher);
    }
    if (form) add(form);
}

QList<QWidget*> loadedForms() {
    return s_forms;
}

} // namespace shell
