// The shared byte builders in the QByteArray that Qt's sockets and files take, for the window's
// tests and benchmarks.
#pragma once

#include "support/kiss_frames.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace takahe::test {

[[nodiscard]] inline QByteArray toQByteArray(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

[[nodiscard]] inline Bytes toBytes(const QByteArray& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

// A KISS recording of the parts, as a file import reads it.
[[nodiscard]] inline QByteArray kissFileBytes(const std::vector<Bytes>& parts) {
    return toQByteArray(kissStream(parts));
}

[[nodiscard]] inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace takahe::test
