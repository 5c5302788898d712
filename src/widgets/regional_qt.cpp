#include "widgets/regional_qt.h"

namespace merivo {

Regional RegionalFromLocale(const QLocale& locale) {
    Regional r;
    const QString dec = locale.decimalPoint();
    if (!dec.isEmpty()) r.decimal = dec.toStdString();
    r.group = locale.groupSeparator().toStdString();

    // The short date form, e.g. "dd/MM/yyyy", "M/d/yy", "dd.MM.yy", "yyyy-MM-dd":
    // its order and separator; years are written with four digits whatever it
    // says. A form that names the month in words (the C locale's "d MMM yyyy") has
    // no numeric order to follow: the built-in day/month/year form stays.
    const QString f = locale.dateFormat(QLocale::ShortFormat);
    if (f.contains(QLatin1String("MMM"))) return r;
    const qsizetype d = f.indexOf(u'd'), m = f.indexOf(u'M'), y = f.indexOf(u'y');
    if (d < 0 || m < 0 || y < 0) return r;
    if (y < m && m < d)
        r.dateOrder = DateOrder::YMD;
    else if (m < d)
        r.dateOrder = DateOrder::MDY;
    else
        r.dateOrder = DateOrder::DMY;
    for (QChar c : f) {
        if (!c.isLetter() && !c.isSpace() && c != u'\'') {
            r.dateSep = QString(c).toStdString();
            break;
        }
    }
    return r;
}

}  // namespace merivo
