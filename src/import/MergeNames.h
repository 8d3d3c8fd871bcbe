// Table and column names as the merge and the Access copy compare and write them: SQLite's names
// ignore case.
#pragma once

#include "common/Database.h"

#include <QString>
#include <QStringList>

namespace nbx {

// The name in `list` equal to `name` in any case, or empty.
inline QString findName(const QStringList& list, const QString& name)
{
    for (const QString& n : list)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

// The names quoted for SQL and joined with commas, each after `prefix`.
inline QString quotedList(const QStringList& names, const QString& prefix = {})
{
    QStringList q;
    for (const QString& n : names)
        q << prefix + quoteIdentifier(n);
    return q.join(QStringLiteral(", "));
}

} // namespace nbx
