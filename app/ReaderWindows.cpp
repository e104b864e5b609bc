#include "app/ReaderWindows.h"

#include "reader/ReaderContext.h"
#include "reader/frmBarReadRule.h"
#include "reader/frmRedrDetail.h"
#include "reader/frmRedrInfo.h"

#include "platform/ui/ToolWindow.h"

#include <QPointer>

namespace app {

namespace {

// Makes `owner` the owner of the modeless window `form`.
void adopt(QWidget* form, QWidget* owner) {
    if (owner && form->parentWidget() != owner) form->setParent(owner, form->windowFlags() | Qt::Window);
}

// Shows a modeless window owned by `owner` and brings it to the front.
void showOwned(QWidget* form, QWidget* owner) {
    adopt(form, owner);
    form->show();
    form->raise();
    form->activateWindow();
}

} // namespace

void ReaderWindows::showRedrInfo(QWidget* owner, const QString& redrId, const QString& barcode) {
    g_strRedrID = redrId;
    g_strRedrBarcode = barcode;
    QPointer<frmRedrInfo> form = frmRedrInfo::form(owner);
    form->pInitialize();
    if (form) showOwned(form, owner);
}

void ReaderWindows::showBarReadRule(QWidget* owner) {
    frmBarReadRule* form = frmBarReadRule::form(owner);
    adopt(form, owner);
    ui::showToolWindow(form);
}

void ReaderWindows::unloadAll() {
    frmRedrInfo::unload();
    if (frmBarReadRule::loaded()) frmBarReadRule::form()->close();
}

ReaderWindows& readerWindows() {
    static ReaderWindows service;
    return service;
}

} // namespace app
