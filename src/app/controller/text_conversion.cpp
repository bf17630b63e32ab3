// Conversions between UTF-8 byte strings and Qt strings.
#include "app/controller/text_conversion.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace zorviftp::app::detail {

std::string nsToCpp(const QString& text) {
    if (text.isNull()) {
        return {};
    }
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString utf8ToQt(const std::string& bytes, const QString& fallback) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        return fallback;
    }
    return text;
}

} // namespace zorviftp::app::detail
