/*
 * Opens the information center's windows: the news manager as one tool window, reused while an
 * instance exists, and the last-updating form as a modal dialog. unloadAll closes the news
 * manager, and infoCenterService returns a single service object.
 */
#include "infocenter/InfoCenterService.h"

#include "infocenter/frmLastUpdating.h"
#include "infocenter/frmNewsManager.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ToolWindow.h"

namespace infocenter {

void InfoCenterServiceImpl::showNewsManager(QWidget* owner) {
    frmNewsManager* form = frmNewsManager::instance();
    if (!form) {
        form = new frmNewsManager(owner);
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Settings are read again on every call, including when an open window is reused.
    form->blnReadNewsSetting();
    ui::showToolWindow(form);
}

void InfoCenterServiceImpl::showLastUpdating(QWidget* owner, const QString& signature,
                                             const QString& loadPath) {
    (void)owner; // shown without an owner
    frmLastUpdating form;
    // Both fields are set before Form_Load, so loading sees them.
    form.m_Signature = signature;
    form.m_LoadPath = loadPath;
    form.Form_Load();
    ui::DialogService::current().execDialog(&form);
}

void InfoCenterServiceImpl::unloadAll() {
    if (frmNewsManager* form = frmNewsManager::instance()) form->close();
}

InfoCenterServiceImpl& infoCenterService() {
    static InfoCenterServiceImpl service;
    return service;
}

} // namespace infocenter
