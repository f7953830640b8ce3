// takahe7 [--config FILE] [FILE...]: the window; files named on the command line are imported
// at start as if they had been chosen with "Open KISS File" ("Open SatNOGS CSV" for ".csv").
#include "app/window_app.h"
#include "app/window_command_line.h"
#include "context/config_search.h"

#include <QApplication>
#include <cstdio>

namespace {

void print(const QString& text, std::FILE* stream) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

} // namespace

int main(int argc, char* argv[]) {
    // Before the application object: --help and --version need no display.
    const takahe::app::WindowLaunch launch =
        takahe::app::readWindowCommandLine(takahe::app::commandLineArguments(argc, argv),
                                           takahe::context::ConfigPlaces::ofThisProcess());
    print(launch.standardOutput, stdout);
    print(launch.standardError, stderr);
    if (!launch.start) return launch.exitCode;

    QApplication application(argc, argv);
    takahe::app::describeApplication();
    const takahe::app::WindowApp windowApp(*launch.start);
    return QApplication::exec();
}
