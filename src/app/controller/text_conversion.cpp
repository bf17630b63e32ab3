// Conversions between UTF-8 byte strings and Qt strings.
#include "app/controller/text_conversion.h"

#include "protocol/remote_name.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <string_view>

namespace zorviftp::app::detail {
namespace {

// The marks cover bytes 0x80 to 0xFF as 0xDC00 + byte. Lower bytes need none, since each is a
// character by itself.
constexpr char16_t kFirstByteMark = 0xDC80;
constexpr char16_t kLastByteMark = 0xDCFF;

bool isByteMark(QChar c) {
    return c.unicode() >= kFirstByteMark && c.unicode() <= kLastByteMark;
}

// The length of the valid UTF-8 sequence at the start of `bytes`; 0 when none starts there.
std::size_t validSequenceAt(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes are expected.
    // Continuation bytes (0x80 to 0xBF) and leads from 0xF8 up give 0. `bytes` must not be empty.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || length > bytes.size() || !protocol::isValidUtf8(bytes.substr(0, length))) {
        return 0;
    }
    return length;
}

} // namespace

std::string nsToCpp(const QString& text) {
    if (text.isNull()) {
        return {};
    }
    if (std::none_of(text.begin(), text.end(), isByteMark)) {
        const QByteArray bytes = text.toUtf8();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    std::string out;
    qsizetype runStart = 0;
    // Marks must stay out of a run, because toUtf8 replaces a lone surrogate. "a", U+DC80, "b"
    // becomes the run "a", the byte 0x80 and the run "b".
    const auto flushRun = [&](qsizetype end) {
        const QByteArray bytes = QStringView(text).mid(runStart, end - runStart).toUtf8();
        out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // U+1F480 is stored as D83D DC80, so its second half lies in the mark range and only the
        // unit before it tells the two apart.
        const QChar c = text.at(i);
        // a low surrogate that completes a pair is part of a character, not a byte
        const bool paired = i > 0 && text.at(i - 1).isHighSurrogate();
        if (isByteMark(c) && !paired) {
            flushRun(i);
            out += static_cast<char>(c.unicode() - 0xDC00);
            runStart = i + 1;
        }
    }
    flushRun(text.size());
    return out;
}

QString utf8ToQt(const std::string& bytes, const QString& fallback) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens when the result is turned into a QString, so hasError() means something
    // only after this line. Stateless makes a sequence cut off at the end an error.
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        return fallback;
    }
    return text;
}

QString fromCore(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int leadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        // Checked after each digit, so the product cannot overflow long long. "-2147483648" also
        // stops here and gives INT_MIN, its exact value.
        if (value > INT_MAX) {
            return negative ? INT_MIN : INT_MAX;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

QString serverBytesToQt(const std::string& bytes) {
    if (protocol::isValidUtf8(bytes)) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    QString out;
    const std::string_view view(bytes);
    std::size_t i = 0;
    while (i < view.size()) {
        const std::size_t length = validSequenceAt(view.substr(i));
        if (length == 0) {
            out += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(view[i])));
            // Only one byte is passed, so a broken sequence does not swallow what follows: C3 41
            // gives U+DCC3 and then "A".
            ++i;
            continue;
        }
        out += QString::fromUtf8(view.data() + i, static_cast<qsizetype>(length));
        i += length;
    }
    return out;
}

} // namespace zorviftp::app::detail
