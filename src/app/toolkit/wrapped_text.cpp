// Break points for words too wide to wrap.
#include "app/toolkit/wrapped_text.h"

#include <QFontMetrics>

namespace zorviftp::app {
namespace {

// Characters after which a long word breaks best: the parts of paths, addresses and numbers.
bool isSeparator(QChar c) {
    static const QString kSeparators = QStringLiteral("/\\-_.,:;=&?");
    return kSeparators.contains(c);
}

// The word cut into pieces no wider than the width, joined by break points.
QString breakWord(const QString& word, const QFontMetrics& metrics, int width) {
    QString result;
    qsizetype start = 0;
    while (start < word.size()) {
        qsizetype end = start;
        qsizetype lastSeparatorEnd = -1;
        // The longest piece from `start` that fits; one character at least, so the loop always moves on.
        while (end < word.size()) {
            qsizetype next = end + 1;
            if (word.at(end).isHighSurrogate() && next < word.size() && word.at(next).isLowSurrogate()) {
                ++next; // a character outside the BMP is never split
            }
            if (end > start && metrics.horizontalAdvance(word.mid(start, next - start)) > width) {
                break;
            }
            if (isSeparator(word.at(end))) {
                lastSeparatorEnd = next;
            }
            end = next;
        }
        if (end < word.size() && lastSeparatorEnd > start &&
            metrics.horizontalAdvance(word.mid(start, lastSeparatorEnd - start)) * 2 >= width) {
            end = lastSeparatorEnd;
        }
        if (!result.isEmpty()) {
            result += kWrapPoint;
        }
        result += word.mid(start, end - start);
        start = end;
    }
    return result;
}

} // namespace

QString breakLongWords(const QString& text, const QFontMetrics& metrics, int width) {
    if (width < metrics.maxWidth()) {
        return text;
    }
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        const bool blank = text.at(at).isSpace();
        while (end < text.size() && text.at(end).isSpace() == blank) {
            ++end;
        }
        const QString run = text.mid(at, end - at);
        result += blank || metrics.horizontalAdvance(run) <= width ? run : breakWord(run, metrics, width);
        at = end;
    }
    return result;
}

QString withoutWrapPoints(QString text) {
    text.remove(kWrapPoint);
    return text;
}

} // namespace zorviftp::app
