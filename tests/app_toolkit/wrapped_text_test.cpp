// Break points for words too wide for a label, measured in the application's real font.
#include "app/toolkit/wrapped_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QStringList>

namespace zorviftp::app {
namespace {

// The pieces between break points and blanks, each of which must fit.
QStringList piecesOf(const QString& text) {
    QString spaced = text;
    // Turning wrap points into blanks lets one split handle both. Tabs and newlines are not split
    // on and stay inside a piece.
    spaced.replace(kWrapPoint, QLatin1Char(' '));
    return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(WrappedText, WordsThatFitStayAsTheyAreAndWiderOnesArePiecesThatFit) {
    const QFontMetrics metrics(QApplication::font());
    // Derived from the font, so the limit scales with whatever font the application has.
    const int width = metrics.horizontalAdvance(QStringLiteral("x")) * 30;
    const QString longPath =
        QStringLiteral("/home/alice/") + QString(80, QLatin1Char('n')) + QStringLiteral("/end");
    struct Case {
        const char* label;
        QString text;
        bool changed;
    };
    // The emoji row replaces 120 placeholder units by a surrogate pair each, giving 240 UTF-16
    // units in one unbroken word.
    const Case cases[] = {
        {"short words", QStringLiteral("Connect failed: connection refused by 127.0.0.1."), false},
        {"blank runs kept", QStringLiteral("  two\tblanks\n\nand lines  "), false},
        {"a long path", QStringLiteral("Cannot open ") + longPath + QStringLiteral(" now"), true},
        {"a long token", QString(200, QLatin1Char('A')), true},
        {"outside the BMP", QString(120, QChar(0xD83D)).replace(QChar(0xD83D), QStringLiteral("\U0001F600")),
         true},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString broken = breakLongWords(c.text, metrics, width);
        // Wrap points may only be added: taking them out has to give back the exact input, blanks
        // included.
        EXPECT_EQ(withoutWrapPoints(broken), c.text);
        EXPECT_EQ(broken != c.text, c.changed);
        for (const QString& piece : piecesOf(broken)) {
            EXPECT_LE(metrics.horizontalAdvance(piece), width) << piece.toStdString();
        }
        for (qsizetype at = 0; at + 1 < broken.size(); ++at) {
            // A wrap point between the two halves of a surrogate pair would destroy the character.
            EXPECT_FALSE(broken.at(at).isHighSurrogate() && broken.at(at + 1) == kWrapPoint);
        }
    }
}

TEST(WrappedText, APathBreaksAfterASeparatorWhenOneIsNearTheEdge) {
    const QFontMetrics metrics(QApplication::font());
    const QString folder = QString(12, QLatin1Char('f'));
    QString path;
    for (int i = 0; i < 12; ++i) {
        path += QLatin1Char('/') + folder;
    }
    // Room for three of the twelve segments, each a slash and 12 letters, so a separator is always
    // within reach of the edge.
    const int width = metrics.horizontalAdvance(QLatin1Char('/') + folder) * 3;
    const QString broken = breakLongWords(path, metrics, width);
    const QStringList pieces = piecesOf(broken);
    // With a single piece the loop below would check nothing.
    ASSERT_GT(pieces.size(), 1);
    // The last piece is left out because the path ends in a folder name, not in a slash.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_TRUE(pieces.at(i).endsWith(QLatin1Char('/'))) << pieces.at(i).toStdString(); // never in a name
    }
}

TEST(WrappedText, AWidthNarrowerThanACharacterLeavesTheTextAlone) {
    const QFontMetrics metrics(QApplication::font());
    const QString text(100, QLatin1Char('w'));
    // No character fits into one pixel, so no break could help and none is inserted.
    EXPECT_EQ(breakLongWords(text, metrics, 1), text);
}

} // namespace
} // namespace zorviftp::app
