#include "platform/ui/DialogService.h"
#include "platform/ui/CommandEnd.h"
#include "platform/ui/ScanGate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <QTextEdit>

namespace ui {

namespace {
DialogService* g_service = nullptr;

QMessageBox::StandardButton toButton(BoxAnswer a) {
    switch (a) {
    case BoxAnswer::Ok: return QMessageBox::Ok;
    case BoxAnswer::Cancel: return QMessageBox::Cancel;
    case BoxAnswer::Yes: return QMessageBox::Yes;
    case BoxAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

} // namespace

DialogService& DialogService::current() {
    static WidgetDialogService widgets;
    return g_service ? *g_service : widgets;
}

void DialogService::install(DialogService* service) { g_service = service; }

void subPrepareBox(QMessageBox& box, const BoxRequest& r) {
    // A box is answered, not minimised or maximised: its frame shows the
    // title and the close button only (the window system otherwise adds them all).
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
    box.setWindowTitle(r.title);
    box.setText(r.text);
    switch (r.icon) {
    case BoxIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::NoIcon: box.setIcon(QMessageBox::NoIcon); break;
    }
    QMessageBox::StandardButtons buttons;
    switch (r.buttons) {
    case BoxButtons::Ok: buttons = QMessageBox::Ok; break;
    case BoxButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case BoxButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case BoxButtons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(buttons);
    // The buttons speak the language of the rest of the program, whatever the
    // toolkit's own translations installed on this machine.
    const struct { QMessageBox::StandardButton button; const char* text; } captions[] = {
        {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"},
        {QMessageBox::Yes, "是(&Y)"}, {QMessageBox::No, "否(&N)"}};
    for (const auto& c : captions)
        if (QAbstractButton* b = box.button(c.button))
            b->setText(QString::fromUtf8(c.text));
    box.setDefaultButton(toButton(r.defaultAnswer));
    if (!r.details.isEmpty()) subFoldDetails(box, r.details);
    // A box is at least as wide as its title with the frame's icon and
    // buttons beside it, so a short text never leaves the title cut.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()); grid && !r.title.isEmpty())
        grid->addItem(new QSpacerItem(intBoxWidthForTitle(box, r.title), 0, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

namespace {
// The toggle of the box's folded details, which the toolkit adds with its own
// caption (no access key) and relabels on every click.
void captionDetailsToggle(QMessageBox& box) {
    QAbstractButton* toggle = nullptr;
    for (QAbstractButton* b : box.buttons())
        if (box.buttonRole(b) == QMessageBox::ActionRole) toggle = b;
    auto* part = box.findChild<QTextEdit*>();
    if (!toggle || !part) return;
    QMessageBox* owner = &box;
    const auto caption = [toggle, part, owner] {
        toggle->setText(!part->isVisibleTo(owner) ? QStringLiteral("显示详细信息(&D)")
                                                  : QStringLiteral("隐藏详细信息(&D)"));
    };
    caption();
    // Queued: the caption is set again after the toolkit's own relabelling.
    QObject::connect(toggle, &QAbstractButton::clicked, &box, caption, Qt::QueuedConnection);
}
} // namespace

void subFoldDetails(QMessageBox& box, const QString& details) {
    box.setDetailedText(details);
    captionDetailsToggle(box);
}

int intBoxWidthForTitle(const QWidget& box, const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int frame = 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    return QFontMetrics(font).horizontalAdvance(title) + frame;
}

BoxAnswer WidgetDialogService::showBox(const BoxRequest& r) {
    if (r.beep) QApplication::beep();
    QMessageBox box(QApplication::activeWindow());
    subPrepareBox(box, r);
    // A scan typed before the box, or while it shows, never answers it.
    const ScanGate::Guard guarded(&box);
    switch (guarded.closed() ? box.result() : box.exec()) {
    case QMessageBox::Ok: return BoxAnswer::Ok;
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    default: return BoxAnswer::Cancel;
    }
}

int WidgetDialogService::execDialog(QDialog* dialog) {
    // A scan typed before the window, or while it shows, never fills or
    // answers it; its buttons and keys run commands of their own.
    const ScanGate::Guard guarded(dialog);
    const CommandLoop commands;
    return guarded.closed() ? dialog->result() : dialog->exec();
}

void WidgetDialogService::beep() { QApplication::beep(); }

ScriptedDialogService::ScriptedDialogService() {
    previous_ = g_service;
    install(this);
}

ScriptedDialogService::~ScriptedDialogService() {
    if (g_service == this) install(previous_);
}

BoxAnswer ScriptedDialogService::showBox(const BoxRequest& r) {
    shown.append(r);
    if (r.beep) ++beeps;
    if (!answers.isEmpty()) return answers.takeFirst();
    return r.defaultAnswer;
}

int ScriptedDialogService::execDialog(QDialog* dialog) {
    return dialogHandler ? dialogHandler(dialog) : 0;
}

} // namespace ui
