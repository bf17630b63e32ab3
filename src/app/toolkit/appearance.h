// The shell's look: the dark Fusion palette applied at start, the named system colours of the dark
// appearance, grey levels, and fonts sized in layout points.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace zorviftp::app {

// The colours the window refers to by name. Values are those of a dark desktop appearance.
enum class SystemColor {
    Accent,
    Red,
    Green,
    Blue,
    Orange,
    Yellow,
    Teal,
    Cyan,
    Label,
    SecondaryLabel,
};

[[nodiscard]] QColor systemColor(SystemColor color);

// A grey of the given level (0 black, 1 white) and opacity, the way the window's colours are given.
[[nodiscard]] QColor grey(double level, double alpha = 1.0);

// The system font at a size in layout points. One layout point is one device-independent
// pixel, so the size is set in pixels: a 13-point title is 13 pixels high whatever the screen's dpi.
[[nodiscard]] QFont systemFont(double points, QFont::Weight weight = QFont::Normal);

// A colour as a style-sheet value: "rgba(r, g, b, a)" with the opacity to three places.
[[nodiscard]] QString cssColor(const QColor& color);

// The rows of the file panes and the transfer queue: two close greys, so the stripes guide the eye
// without shouting, and a selection that stands out from both.
[[nodiscard]] QColor rowStripeColor(int row);
[[nodiscard]] QColor selectionFillColor();
[[nodiscard]] QColor selectionEdgeColor();

// The dark palette of the Fusion style.
[[nodiscard]] QPalette darkPalette();

// Fusion style (with check boxes and radio buttons outlined so that an unticked one shows on the dark
// background), the dark palette, the icon theme fallback and a 13-point default font.
void applyDarkAppearance(QApplication& application);

} // namespace zorviftp::app
