#include "widgets/long_text.h"

namespace merivo {

QString ElideForDisplay(const QString& text, int maxLine, int maxLines) {
    if (text.size() <= maxLine && text.count(u'\n') < maxLines) return text;
    const QChar ellipsis(0x2026);
    QString out;
    qsizetype start = 0;
    for (int line = 0; start <= text.size(); ++line) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        if (line == maxLines) {
            out += ellipsis;
            break;
        }
        if (line > 0) out += u'\n';
        const qsizetype n = end - start;
        if (n <= maxLine) {
            out += QStringView(text).mid(start, n);
        } else {
            const qsizetype head = maxLine / 2, tail = maxLine - head - 1;
            out += QStringView(text).mid(start, head);
            out += ellipsis;
            out += QStringView(text).mid(end - tail, tail);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace merivo
