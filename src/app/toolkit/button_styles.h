// The two button looks of the window, primary and secondary: a rounded bezel, the template image before
// the title, both in the tint colour. The look underneath them is public so that other looks (a filled
// bezel, for example) are built the same way.
#pragma once

#include <QColor>
#include <QFont>

class QAbstractButton;

namespace zorviftp::app {

struct ButtonLook {
    QColor content;                       // colour of the title and the template image
    QFont::Weight weight = QFont::Medium; // of the 13-point title
    QColor fill;                          // bezel fill; invalid: the default translucent bezel
    bool bordered = true;
};

// Rounded bezel, image left of the title, the look's colours. The button's icon (set it first) is taken
// as a template and recoloured with the content colour; styling again recolours the same template.
void applyButtonLook(QAbstractButton* button, const ButtonLook& look);

// Tint (the accent colour when invalid) as content colour, 13-point semibold title.
void stylePrimaryButton(QAbstractButton* button, const QColor& tint = QColor());

// Tint (the secondary label colour when invalid) as content colour, 13-point medium title.
void styleSecondaryButton(QAbstractButton* button, const QColor& tint = QColor());

} // namespace zorviftp::app
