// Files of either kind the window imports, holding the same telemetry: KISS recordings and
// SatNOGS exports.
#pragma once

#include "station/file_import.h"
#include "support/kiss_frames.h"
#include "support/qt_bytes.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <vector>

Q_DECLARE_METATYPE(takahe::station::ImportKind)

namespace takahe::test {

// The records as the lines of a SatNOGS export.
[[nodiscard]] inline QByteArray exportBytes(const std::vector<PassRecords>& groups) {
    return QByteArray::fromStdString(exportLines(groups));
}

// The records as a file of the kind holds them.
[[nodiscard]] inline QByteArray importBytes(station::ImportKind kind,
                                            const std::vector<PassRecords>& groups) {
    return kind == station::ImportKind::Kiss ? kissFileBytes(passParts(groups))
                                             : exportBytes(groups);
}

// The extension a file of the kind is named with, the dot included.
[[nodiscard]] inline QString extensionOf(station::ImportKind kind) {
    return kind == station::ImportKind::Kiss ? QStringLiteral(".kss") : QStringLiteral(".csv");
}

} // namespace takahe::test
