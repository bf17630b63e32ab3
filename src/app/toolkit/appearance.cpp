// The dark Fusion appearance, the named colours and the point-sized fonts.
#include "app/toolkit/appearance.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace zorviftp::app {

// Supplies the application's dark look: fixed colours, fonts derived from the application font,
// and the style that draws check boxes and radio buttons. applyDarkAppearance installs style,
// palette and default font on the whole application, while the other functions only compute a
// value and return it. The accent colour returned here also feeds the palette's highlight and both
// selection colours, so changing it moves them together.
QColor systemColor(SystemColor color) {
    switch (color) {
    case SystemColor::Accent:
    case SystemColor::Blue:
        return QColor(10, 132, 255);
    case SystemColor::Red:
        return QColor(255, 69, 58);
    case SystemColor::Green:
        return QColor(48, 209, 88);
    case SystemColor::Orange:
        return QColor(255, 159, 10);
    case SystemColor::Yellow:
        return QColor(255, 214, 10);
    case SystemColor::Teal:
        return QColor(64, 200, 224);
    case SystemColor::Cyan:
        return QColor(100, 210, 255);
    case SystemColor::Label:
        return QColor(255, 255, 255, 217);
    case SystemColor::SecondaryLabel:
        return QColor(235, 235, 245, 153);
    }
    // Reached only by a value that matches no enumerator, since each named one returns above.
    return QColor(255, 255, 255);
}

QColor grey(double level, double alpha) {
    return QColor::fromRgbF(level, level, level, alpha);
}

QFont systemFont(double points, QFont::Weight weight) {
    QFont font = QApplication::font();
    // Rounds to whole pixels and never goes below 1, because Qt rejects a pixel size of zero or
    // less: 11.4 gives 11, and 0.3 rounds to 0 and becomes 1.
    font.setPixelSize(qMax(1, qRound(points)));
    font.setWeight(weight);
    return font;
}

QPalette darkPalette() {
    const QColor window(30, 30, 32);
    const QColor base(22, 22, 24);
    const QColor text(232, 232, 236);
    const QColor disabledText(110, 110, 116);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(36, 36, 40));
    palette.setColor(QPalette::ToolTipBase, QColor(46, 46, 50));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 148));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(48, 48, 52));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 69, 58));
    palette.setColor(QPalette::Light, QColor(72, 72, 78));
    palette.setColor(QPalette::Midlight, QColor(58, 58, 64));
    palette.setColor(QPalette::Mid, QColor(40, 40, 44));
    palette.setColor(QPalette::Dark, QColor(16, 16, 18));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, systemColor(SystemColor::Accent));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    palette.setColor(QPalette::Link, QColor(64, 156, 255));
    palette.setColor(QPalette::LinkVisited, QColor(160, 120, 255));

    // The calls above name no colour group and so set all three; these overrides must come after
    // them, or the disabled colours would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 76));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return palette;
}

namespace {

// Fusion draws the frame of a check box a shade darker than the window: on a dark window an unticked
// box all but disappears. This draws a light frame over it.
class OutlinedIndicatorStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // The base style paints first, so the frame lands on top of its darker one; elements other
        // than the two indicators end here unchanged.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if ((element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) || option == nullptr) {
            return;
        }
        const bool enabled = (option->state & State_Enabled) != 0;
        // The painter belongs to the caller, so its pen, brush and render hints are put back
        // afterwards.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(enabled ? grey(0.72) : grey(0.42), 1.0));
        // A pen 1 wide straddles its path, so the half-pixel inset keeps the stroke inside the
        // rectangle: a box from 0 to 14 gets a path from 0.5 to 13.5.
        const QRectF frame = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorRadioButton) {
            painter->drawEllipse(frame);
        } else {
            painter->drawRoundedRect(frame, 2.0, 2.0);
        }
        painter->restore();
    }
};

} // namespace

QColor rowStripeColor(int row) {
    return row % 2 == 0 ? grey(0.135) : grey(0.105);
}

QColor selectionFillColor() {
    const QColor accent = systemColor(SystemColor::Accent);
    // An alpha of 120 out of 255, about 47 percent, lets what is painted beneath show through.
    return QColor(accent.red(), accent.green(), accent.blue(), 120);
}

QColor selectionEdgeColor() {
    return systemColor(SystemColor::Accent).lighter(115);
}

void applyDarkAppearance(QApplication& application) {
    if (QStyle* fusion = QStyleFactory::create("Fusion")) {
        // The proxy takes ownership of the Fusion style, and the application takes ownership of
        // the proxy.
        application.setStyle(new OutlinedIndicatorStyle(fusion));
    }
    application.setPalette(darkPalette());
    // Desktops without a configured icon theme still find the common freedesktop names.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor") {
        QIcon::setFallbackThemeName("Adwaita");
    }
    QFont font = QApplication::font();
    font.setPixelSize(13);
    application.setFont(font);
}

QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

} // namespace zorviftp::app
