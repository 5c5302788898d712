#include "widgets/file_filters.h"

namespace merivo {

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(u';', u' ');
        // "*.*" lists only names with a dot here: every file is "*".
        if (patterns == QLatin1String("*.*")) {
            patterns = QStringLiteral("*");
            desc.replace(QLatin1String("(*.*)"), QLatin1String("(*)"));
        }
        // A description that already shows its patterns is kept as written.
        if (desc.endsWith(QLatin1Char(')')) && desc.contains(QLatin1Char('(') + patterns + QLatin1Char(')')))
            out << desc;
        else
            out << desc + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    if (out.isEmpty()) out << QStringLiteral("* (*)");
    return out;
}

}  // namespace merivo
