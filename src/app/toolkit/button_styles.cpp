// Button looks through a per-button style sheet (bezel, colours) and font (title weight).
#include "app/toolkit/button_styles.h"

#include "app/toolkit/appearance.h"
#include "app/toolkit/icons.h"

#include <QAbstractButton>
#include <QVariant>

namespace zorviftp::app {
namespace {

// Dresses a button in a style sheet, a font and a tinted icon, all derived from one ButtonLook.
// The primary and secondary functions only fill in a look and pass it to applyButtonLook, which
// may run repeatedly on the same button. What carries over between runs sits on the button as two
// dynamic properties: the untinted icon and the cache key of its tinted copy.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// An invalid fill selects translucent white, whose alpha (of 255) goes from 18 up to 31 on hover
// and down to 10 when pressed.
QString styleSheetFor(const ButtonLook& look) {
    const bool filled = look.fill.isValid();
    const QColor normal = filled ? look.fill : QColor(255, 255, 255, 18);
    const QColor hover = filled ? look.fill.lighter(112) : QColor(255, 255, 255, 31);
    const QColor pressed = filled ? look.fill.darker(118) : QColor(255, 255, 255, 10);
    // Scales the fill's own alpha instead of replacing it: 0.8 becomes 0.28, so a translucent fill
    // never turns more opaque.
    const QColor disabledFill =
        filled ? withAlpha(look.fill, look.fill.alphaF() * 0.35) : QColor(255, 255, 255, 8);
    const QString border = look.bordered
                               ? QStringLiteral("1px solid %1").arg(cssColor(QColor(255, 255, 255, 41)))
                               : QStringLiteral("none");
    return QStringLiteral("QAbstractButton { color: %1; background-color: %2; border: %3; border-radius: 6px;"
                          " padding: 3px 10px; }"
                          "QAbstractButton:hover { background-color: %4; }"
                          "QAbstractButton:pressed { background-color: %5; }"
                          "QAbstractButton:disabled { color: %6; background-color: %7; }")
        .arg(cssColor(look.content), cssColor(normal), border, cssColor(hover), cssColor(pressed),
             cssColor(withAlpha(look.content, look.content.alphaF() * 0.4)), cssColor(disabledFill));
}

// The button keeps its untinted template icon, so styling it again tints the template, not the tinted
// copy (whose faded alpha a translucent tint would otherwise pass on).
constexpr char kTemplateIconProperty[] = "zorviTemplateIcon";
constexpr char kTintedIconKeyProperty[] = "zorviTintedIconKey";

// Equal keys mean the button still shows the copy tinted by applyButtonLook, so the stored
// template is returned. An icon set since then has another key and becomes the new template.
QIcon templateIconOf(const QAbstractButton& button) {
    const QIcon current = button.icon();
    const QVariant tintedKey = button.property(kTintedIconKeyProperty);
    if (tintedKey.isValid() && tintedKey.toLongLong() == current.cacheKey()) {
        return button.property(kTemplateIconProperty).value<QIcon>();
    }
    return current;
}

} // namespace

void applyButtonLook(QAbstractButton* button, const ButtonLook& look) {
    if (button == nullptr) {
        return;
    }
    button->setFont(systemFont(13, look.weight));
    button->setStyleSheet(styleSheetFor(look));
    button->setLayoutDirection(Qt::LeftToRight); // the image stays before the title
    // Has to come before setIcon, which replaces the icon whose key is compared.
    const QIcon templateIcon = templateIconOf(*button);
    if (!templateIcon.isNull()) {
        const QIcon tinted = tintedIcon(templateIcon, look.content);
        button->setIcon(tinted);
        button->setProperty(kTemplateIconProperty, templateIcon);
        button->setProperty(kTintedIconKeyProperty, tinted.cacheKey());
    }
}

void stylePrimaryButton(QAbstractButton* button, const QColor& tint) {
    // The empty fill selects the translucent bezel.
    applyButtonLook(button,
                    {tint.isValid() ? tint : systemColor(SystemColor::Accent), QFont::DemiBold, {}, true});
}

void styleSecondaryButton(QAbstractButton* button, const QColor& tint) {
    applyButtonLook(
        button, {tint.isValid() ? tint : systemColor(SystemColor::SecondaryLabel), QFont::Medium, {}, true});
}

} // namespace zorviftp::app
