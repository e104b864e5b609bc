#pragma once
// The conversions the desk's own sources share: a value as a statement's
// literal, and a cell's text as a whole number.

#include "common/basDB.h"

#include <QString>
#include <QVariant>

namespace desk {

inline QString q(const QVariant& v) { return strSQLQuote(v); }

inline int toInt(const QString& s)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? static_cast<int>(d) : 0;
}

} // namespace desk
