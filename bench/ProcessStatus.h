// A value of this process's /proc/self/status, for the benchmarks that report memory.
#pragma once

#include <QByteArray>
#include <QFile>

namespace qev::bench {

// The value of a line such as "VmHWM:" in KiB; 0 when it cannot be read.
inline long processStatusKiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace qev::bench
