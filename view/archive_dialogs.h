// The questions the archive's features ask: a custom span for the chart, the span of a fetch
// from SatNOGS DB, and the folder of a span's CSV files. Tests replace each with an answer.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace takahe::view {

// Milliseconds since 1970 UTC; an end left out is open.
struct AskedSpan {
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
};

// A span in order starting from initial; nothing when the user cancelled.
using SpanAsker =
    std::function<std::optional<AskedSpan>(QWidget* parent, const AskedSpan& initial)>;
// An empty text when the user cancelled.
using FolderChooser = std::function<QString(QWidget* parent)>;

// Both ends set.
[[nodiscard]] std::optional<AskedSpan> askCustomSpanInDialog(QWidget* parent,
                                                             const AskedSpan& initial);
// Either end may be left open.
[[nodiscard]] std::optional<AskedSpan> askFetchSpanInDialog(QWidget* parent,
                                                            const AskedSpan& initial);
[[nodiscard]] QString chooseExportFolderInDialog(QWidget* parent);

} // namespace takahe::view
