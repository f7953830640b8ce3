/*
 * Turns the plot into file bytes and writes them. chartFileBytes chooses a PNG encoder or a PDF
 * writer by format, and both write into an in-memory buffer and return an empty array on any
 * failure. saveChart treats empty bytes as a failed drawing and passes all other bytes to
 * writeExport. chooseChartFileInDialog asks for a path using the format's row of ChartFileKinds.
 */
#include "view/chart_file.h"

#include "view/qt_text.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixmap>
#include <cmath>
#include <qcustomplot.h>

namespace takahe::view {
namespace {

constexpr double ScreenDpi = 96;
constexpr double InchesPerMetre = 39.37007874;

QByteArray pngBytes(QCustomPlot& plot, double devicePixelRatio) {
    // Width and height of zero ask for the plot at its size as it stands, with the ratio scaling
    // its pixels.
    QImage picture = plot.toPixmap(0, 0, devicePixelRatio).toImage();
    if (picture.isNull()) return {};
    // For example, at device pixel ratio 2: 96 × 2 × 39.37007874 ≈ 7559 dots per metre, so the
    // picture reports 192 dpi and keeps its on-screen size when shown.
    const auto dotsPerMetre =
        static_cast<int>(std::lround(ScreenDpi * devicePixelRatio * InchesPerMetre));
    picture.setDotsPerMeterX(dotsPerMetre);
    picture.setDotsPerMeterY(dotsPerMetre);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return {};
    return bytes;
}

QByteArray pdfBytes(QCustomPlot& plot) {
    const QSize size = plot.viewport().size();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("TAKAHE-7 Telemetry Decoder"));
        // One point of the page for each pixel of the chart: the page is the chart.
        writer.setPageLayout(
            QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF()));
        QCPPainter painter;
        if (!painter.begin(&writer)) return {};
        // In vectorized mode ChartBars skips its pixel rectangles and uses QCustomPlot's exact
        // drawing, which keeps the PDF's bars as true vector shapes.
        painter.setMode(QCPPainter::pmVectorized);
        // The window matches the page size in points, so one chart pixel maps onto one page point.
        painter.setWindow(QRect(QPoint(0, 0), size));
        plot.toPainter(&painter, size.width(), size.height());
        if (!painter.end()) return {};
    }
    return bytes;
}

} // namespace

const ChartFileKind& chartFileKind(ChartFileFormat format) noexcept {
    // Each of the two formats has a row, so falling back to the first row happens only for a value
    // outside the enum.
    for (const ChartFileKind& kind : ChartFileKinds)
        if (kind.format == format) return kind;
    return ChartFileKinds.front();
}

QByteArray chartFileBytes(QCustomPlot& plot, ChartFileFormat format, double devicePixelRatio) {
    return format == ChartFileFormat::Pdf ? pdfBytes(plot) : pngBytes(plot, devicePixelRatio);
}

exporting::ExportOutcome saveChart(QCustomPlot& plot, const QString& path, ChartFileFormat format,
                                   double devicePixelRatio) {
    const QByteArray bytes = chartFileBytes(plot, format, devicePixelRatio);
    // Empty bytes is the only failure either encoder reports.
    if (bytes.isEmpty())
        return {false, "could not write " + path.toStdString() + ": the chart could not be drawn"};
    return exporting::writeExport(path.toStdString(), textView(bytes), exporting::SavedSuffix);
}

QString chooseChartFileInDialog(QWidget* parent, ChartFileFormat format) {
    const ChartFileKind& kind = chartFileKind(format);
    // The title is the menu text with its dots removed, so "Save as PNG..." becomes "Save as PNG".
    QString path =
        QFileDialog::getSaveFileName(parent, utf8Text(kind.menuText).remove(QStringLiteral("...")),
                                     QString(), utf8Text(kind.dialogFilter));
    // A name typed as "chart" becomes "chart.png" under PNG; a name that already has any suffix,
    // even ".pdf" under PNG, is kept as typed.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + utf8Text(kind.suffix);
    return path;
}

} // namespace takahe::view
