// Texts made to wrap whole in a word-wrapping label. Qt's word wrap breaks lines only between words, so a
// word wider than the label (a long path, a server reply without spaces) would run past its edge and be
// cut; such words get zero-width break points, which the line breaking honours and nobody sees.
#pragma once

#include <QChar>
#include <QString>

class QFontMetrics;

namespace zorviftp::app {

// The invisible break point put into long words.
inline constexpr QChar kWrapPoint{0x200B};

// The text with break points in every word wider than `width` (in the metrics' font), so that no piece
// between them is wider: after a separator such as '/', '\\', '-', '.', ',' or ':' when one lets the
// piece fill at least half the width, else where the width is reached. Words that fit, and so every usual
// message, stay exactly as given; a width below one character leaves the text alone.
[[nodiscard]] QString breakLongWords(const QString& text, const QFontMetrics& metrics, int width);

// The text without the break points: what breakLongWords was given.
[[nodiscard]] QString withoutWrapPoints(QString text);

} // namespace zorviftp::app
