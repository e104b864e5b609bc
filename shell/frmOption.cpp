/*
 * A one-tab options dialog. It holds two fine-settlement check boxes and a pair of radio buttons
 * that decide whether the return screen clears. The constructor fills the controls from the
 * run-time globals g_intFineLend, g_intFineReturn and g_intReturnClear, where 1 means on. OK turns
 * the controls back into 1 or 0 and writes all three to the per-user Settings section; only after
 * that succeeds does it copy them into the globals and close. Cancel just closes, and the window
 * deletes itself on close, so no pointer to it may be used afterwards.
 */
#include "shell/frmOption.h"

#include "common/basMsg.h"
#include "platform/ui/ButtonRow.h"
#include "shell/basMainSettings.h"
#include "shell/basShellIni.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

frmOption::frmOption(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("系统选项"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* tabs = new QTabWidget(this);
    auto* general = new QWidget;
    tabs->addTab(general, QStringLiteral("通用设置"));
    auto* basic = new QGroupBox(QStringLiteral("基本设置"), general);
    chkFineLend = new QCheckBox(QStringLiteral("借书时可以处理超期罚款"), basic);
    chkFineLend->setObjectName(QStringLiteral("chkFineLend"));
    chkFineReturn = new QCheckBox(QStringLiteral("还书时可以处理超期罚款"), basic);
    chkFineReturn->setObjectName(QStringLiteral("chkFineReturn"));
    auto* basicLayout = new QVBoxLayout(basic);
    basicLayout->addWidget(chkFineLend);
    basicLayout->addWidget(chkFineReturn);
    auto* clear = new QGroupBox(QStringLiteral("还书清屏"), general);
    optReturnClear[0] = new QRadioButton(QStringLiteral("切换不同读者时清屏"), clear);
    optReturnClear[1] = new QRadioButton(QStringLiteral("不清屏"), clear);
    auto* clearLayout = new QVBoxLayout(clear);
    for (int i = 0; i < 2; ++i) {
        optReturnClear[i]->setObjectName(QStringLiteral("optReturnClear_%1").arg(i));
        clearLayout->addWidget(optReturnClear[i]);
    }
    auto* page = new QVBoxLayout(general);
    page->addWidget(basic);
    page->addWidget(clear);
    page->addStretch();

    // The connects below use cmdOk and cmdCancel as filled in by okCancelRow, so they must stay
    // after this call.
    QHBoxLayout* buttons = ui::okCancelRow(this, cmdOk, cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    connect(cmdOk, &QPushButton::clicked, this, &frmOption::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOption::cmdCancel_Click);

    // A box is checked only for exactly 1: a stored 2 shows unchecked and, once OK is pressed, is
    // written back as 0.
    chkFineLend->setChecked(g_intFineLend == 1);
    chkFineReturn->setChecked(g_intFineReturn == 1);
    // Any value other than 1 (0, or say 2) selects the second button, so one of the two is always
    // checked when the window opens.
    optReturnClear[g_intReturnClear == 1 ? 0 : 1]->setChecked(true);
}

void frmOption::cmdOk_Click() {
    const int fineLend = chkFineLend->isChecked() ? 1 : 0;
    const int fineReturn = chkFineReturn->isChecked() ? 1 : 0;
    // Only the first button is read; as the two are exclusive in one group box, an unchecked first
    // button means no clearing, stored as 0.
    const int returnClear = optReturnClear[0]->isChecked() ? 1 : 0;
    // The three are stored together or not at all; a refused save keeps the
    // window open with what the worker chose and the run-time values as they were.
    if (!blnSaveUserSettings(strProgramTitle(), QStringLiteral("Settings"),
                             {{QStringLiteral("FineLend"), QString::number(fineLend)},
                              {QStringLiteral("FineReturn"), QString::number(fineReturn)},
                              {QStringLiteral("ReturnClear"), QString::number(returnClear)}}))
        return;
    g_intFineLend = fineLend;
    g_intFineReturn = fineReturn;
    g_intReturnClear = returnClear;
    close();
}

void frmOption::cmdCancel_Click() {
    close();
}
