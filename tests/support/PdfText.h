#pragma once
// The text of a PDF file, page by page, as `pdftotext -layout` reads it, and
// the sizes of its pages as `pdfinfo` reads them.

#include "tests/support/ChildProcess.h"
#include "tests/support/Waits.h"

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace testsupport {

inline QStringList pdfPages(const QString& pdf) {
    QProcess p;
    endWithTest(p);
    p.start("pdftotext", {"-layout", pdf, "-"});
    if (!p.waitForFinished(kEventWaitMs) || p.exitCode() != 0) return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Each page's width and height in points, in page order.
inline QList<QSizeF> pdfPageSizes(const QString& pdf) {
    QProcess p;
    p.start("pdfinfo", {"-f", "1", "-l", "1000000", pdf});
    if (!p.waitForFinished(kEventWaitMs) || p.exitCode() != 0) return {};
    QList<QSizeF> sizes;
    static const QRegularExpression size(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption);
    for (auto it = size.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return sizes;
}

} // namespace testsupport
