// The trend chart saved as a file: the formats it can be saved in, the bytes of each, and the
// dialog that asks where.
#pragma once

#include "export/export_commands.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <string_view>

class QCustomPlot;
class QWidget;

namespace takahe::view {

enum class ChartFileFormat { Png, Pdf };

struct ChartFileKind {
    ChartFileFormat format;
    std::string_view menuText;
    std::string_view dialogFilter;
    std::string_view suffix;
};

inline constexpr std::array<ChartFileKind, 2> ChartFileKinds{{
    {ChartFileFormat::Png, "Save as PNG...", "PNG pictures (*.png)", "png"},
    {ChartFileFormat::Pdf, "Save as PDF...", "PDF documents (*.pdf)", "pdf"},
}};

[[nodiscard]] const ChartFileKind& chartFileKind(ChartFileFormat format) noexcept;

// The plot as drawn now, at its size on the screen: a PNG at the screen's pixel density, or a
// one-page PDF of vector graphics. Empty when it cannot be encoded.
[[nodiscard]] QByteArray chartFileBytes(QCustomPlot& plot, ChartFileFormat format,
                                        double devicePixelRatio);

// Writes the plot as drawn to path as a whole new file: "<path> saved", or "could not write
// <path>: <reason>".
[[nodiscard]] exporting::ExportOutcome saveChart(QCustomPlot& plot, const QString& path,
                                                 ChartFileFormat format, double devicePixelRatio);

// Asks where to save; an empty path is a cancel. Tests put their own chooser in place.
using ChartFileChooser = std::function<QString(QWidget* parent, ChartFileFormat format)>;

// A save dialog for the format; a name given without a suffix gets the format's.
[[nodiscard]] QString chooseChartFileInDialog(QWidget* parent, ChartFileFormat format);

} // namespace takahe::view
