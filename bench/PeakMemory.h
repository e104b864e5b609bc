#pragma once
// The process's peak resident memory so far (VmHWM of /proc/self/status),
// in kB; -1 where the system does not say.

#include <QByteArray>
#include <QFile>

namespace benchmem {

inline long peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace benchmem
