// Text between the core and Qt: table texts are UTF-8, frame bytes (timestamps, address
// lines) are single-byte characters.
#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace takahe::view {

[[nodiscard]] inline QString utf8Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

[[nodiscard]] inline QString latin1Text(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A view of a QByteArray's bytes for the core, valid while the array lives unchanged.
[[nodiscard]] inline std::string_view textView(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace takahe::view
