// Median times of the window's heavy paths with full histories (1000 records of each type):
// a channel selection with its chart rebuilt and painted, the same with a four-series group
// chart, and the import of a 4,000-frame KISS file through the menu's path without the dialog;
// then what the archive adds: the window's start with a new archive, and the import with every
// frame stored in a new archive and in one that holds them already.
#include "context/context.h"
#include "support/qt_bytes.h"
#include "view/main_window.h"
#include "view/trend_chart.h"
#include "view/window_archive.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

using takahe::decoding::FrameType;

double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// 1000 frames of each type, interleaved as a pass sends them, each after its timestamp frame.
QByteArray fullPass() {
    std::vector<takahe::test::Bytes> parts;
    for (int r = 0; r < 1000; ++r) {
        for (const FrameType type :
             {FrameType::Eps, FrameType::Obc, FrameType::Adb, FrameType::Comms}) {
            parts.push_back(takahe::test::timestampPart(
                takahe::test::timestampText(r * 4 + static_cast<int>(type))));
            parts.push_back(takahe::test::telemetryPart(type, static_cast<std::uint8_t>(r % 250)));
        }
    }
    return takahe::test::kissFileBytes(parts);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("full-pass.kss"));
    if (!folder.isValid() || !takahe::test::writeBytes(path, fullPass())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    takahe::context::Context context;
    takahe::view::HeldKeys heldKeys;
    takahe::view::MainWindow window(context, {[&heldKeys] { return heldKeys; },
                                              [](QWidget*, const QString&) {
                                                  return std::optional<std::vector<std::string>>();
                                              }});
    window.show();
    QApplication::processEvents();
    const std::string kissFile = QDir::toNativeSeparators(path).toStdString();
    auto* chart = window.findChild<takahe::view::TrendChart*>(QStringLiteral("MSChart1"));

    const double importMs = medianMs(9, [&] { window.importFiles({kissFile}); });
    for (const FrameType type : {FrameType::Obc, FrameType::Adb, FrameType::Comms, FrameType::Eps})
        if (context.history.count(type) != 1000) {
            std::fprintf(stderr, "history not full after the import\n");
            return 1;
        }

    // The chart's own repaint is what a selection costs on screen; repainting the whole window
    // as well (94 value boxes, tabs, frames) is the upper bound.
    const auto selectAndPaintChart = [&](int channel) {
        window.Option1_Click(channel);
        chart->repaint();
    };
    const auto selectAndPaintWindow = [&](int channel) {
        window.Option1_Click(channel);
        window.repaint();
    };
    const double channelMs = medianMs(41, [&] { selectAndPaintChart(50); });
    const double channelWindowMs = medianMs(41, [&] { selectAndPaintWindow(50); });
    const int channelPoints = chart->pointCount();

    heldKeys.isShiftHeld = true;
    const auto pressShift = [&window] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QCoreApplication::sendEvent(&window, &press);
    };
    const double groupMs = medianMs(41, [&] {
        pressShift();
        selectAndPaintChart(60);
    });
    const double groupWindowMs = medianMs(41, [&] {
        pressShift();
        selectAndPaintWindow(60);
    });
    const int groupSeries = chart->seriesCount();

    // The start: the window built, its archive opened (a new file each time) and shown.
    int archiveNumber = 0;
    const auto nextArchive = [&folder, &archiveNumber] {
        return folder.filePath(QStringLiteral("archive-%1.sqlite").arg(++archiveNumber))
            .toStdString();
    };
    const auto startWindow = [&](bool isArchiving) {
        takahe::context::Context startContext;
        takahe::view::MainWindow started(startContext);
        if (isArchiving) started.useArchive(nextArchive(), {});
        started.show();
        QApplication::processEvents();
    };
    const double startMs = medianMs(9, [&] { startWindow(false); });
    const double startArchiveMs = medianMs(9, [&] { startWindow(true); });

    const double importNewArchiveMs = medianMs(9, [&] {
        window.useArchive(nextArchive(), {});
        window.importFiles({kissFile});
    });
    const double importKnownMs = medianMs(9, [&] { window.importFiles({kissFile}); });
    auto stats = window.archive().archive()->stats();
    if (!stats || stats.value().frames == 0) {
        std::fprintf(stderr, "the archive holds no frame\n");
        return 1;
    }

    std::printf("import of 4000 frames (8000 KISS parts):  %7.2f ms (target < 100)\n", importMs);
    std::printf("Option1_Click(50), %d points, chart:     %7.2f ms (target < 5)\n", channelPoints,
                channelMs);
    std::printf("  the same, whole window repainted:        %7.2f ms\n", channelWindowMs);
    std::printf("group chart of %d series, chart:           %7.2f ms (target < 10)\n", groupSeries,
                groupMs);
    std::printf("  the same, whole window repainted:        %7.2f ms\n", groupWindowMs);
    std::printf("window start, no archive:                 %7.2f ms\n", startMs);
    std::printf("window start, a new archive:              %7.2f ms\n", startArchiveMs);
    std::printf("import, every frame into a new archive:   %7.2f ms (%lld frames archived)\n",
                importNewArchiveMs, static_cast<long long>(stats.value().frames));
    std::printf("import, every frame archived before:      %7.2f ms\n", importKnownMs);
    return 0;
}
