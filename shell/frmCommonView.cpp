/*
 * Shows a text document read-only in a resizable dialog with print and OK buttons. subLoadFile
 * fills the viewer from a file: RTF through its own reader, and HTML or plain text after the
 * encoding has been worked out. An HTML page beyond the parser's bounds is shown as a notice and
 * logged instead. cmdPrint_Click prints whatever the viewer holds, under the window title.
 */
#include "shell/frmCommonView.h"

#include "common/basEnv.h"
#include "common/basPrint.h"
#include "platform/text/AnsiFile.h"
#include "platform/text/BoundedXml.h"
#include "platform/text/RegularFile.h"
#include "shell/RtfReader.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStringDecoder>
#include <QTextEdit>
#include <QVBoxLayout>

frmCommonView::frmCommonView(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmCommonView"));
    setWindowTitle(QStringLiteral("Qorlan 最终用户许可协议"));
    resize(560, 460);
    rtxtLicense = new QTextEdit(this);
    rtxtLicense->setObjectName(QStringLiteral("rtxtLicense"));
    rtxtLicense->setReadOnly(true);
    cmdPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rtxtLicense, 1);
    layout->addLayout(buttons);
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);
}

void frmCommonView::subLoadFile(const QString& path) {
    // Each load starts empty, so an empty path or an unreadable file leaves a blank viewer.
    rtxtLicense->clear();
    if (path.isEmpty()) return;
    QByteArray bytes;
    const text::FileFault fault = text::readRegularFile(path, text::kMaxTextFileBytes, &bytes);
    if (!fault.ok()) {
        // A missing file leaves the viewer blank without a word; any other read fault is reported.
        if (!fault.missing()) text::reportUnread(path, fault);
        return;
    }
    // The content decides RTF, not the suffix: the bytes must begin with the RTF header.
    if (bytes.startsWith("{\\rtf")) {
        shell::blnReadRtf(bytes, rtxtLicense->document());
        return;
    }
    // A byte-order mark or an HTML charset names the encoding; else UTF-8 when
    // the bytes are valid UTF-8, else the ANSI code page.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool html = suffix == QLatin1String("htm") || suffix == QLatin1String("html");
    QString text;
    if (auto named =
            html ? QStringConverter::encodingForHtml(bytes) : QStringConverter::encodingForData(bytes)) {
        text = QStringDecoder(*named).decode(bytes);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(bytes);
        // The stateless decoder records invalid sequences as errors, so one bad byte anywhere
        // sends the whole file to the ANSI decoder.
        if (utf8.hasError()) text = text::decodeAnsi(bytes);
    }
    // A page beyond the bounds of its parser's work is not given to it; it says why.
    const QString why = html ? text::strHtmlBeyondBounds(bytes) : QString();
    if (!why.isEmpty()) {
        LIB_WriteLogKeepingError(QStringLiteral("页面"),
                                 QStringLiteral("页面 %1 没有显示：%2").arg(path, why));
        rtxtLicense->setPlainText(QStringLiteral("此页面没有显示：%1").arg(why));
    } else if (html)
        rtxtLicense->setHtml(text);
    else if (suffix != QLatin1String("rtf"))
        rtxtLicense->setPlainText(text);
}

int frmCommonView::cmdPrint_Click(QPrinter* printer) {
    // The same margin of 1400 on all four sides; the result of subPrintRichText is returned
    // unchanged.
    return subPrintRichText(rtxtLicense, 1400, 1400, 1400, 1400, windowTitle(), QString(), printer);
}
