// takahe7 [FILE...]: the window; KISS files named on the command line are imported at start
// as if they had been chosen with "Open KISS File".
#include "context/context.h"
#include "view/main_window.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStringList>
#include <string>
#include <vector>

namespace {

std::vector<std::string> commandLineFiles(const QStringList& arguments) {
    std::vector<std::string> paths;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        paths.push_back(
            QDir::toNativeSeparators(QDir::current().absoluteFilePath(arguments[i])).toStdString());
    return paths;
}

void centreOnScreen(QWidget& window) {
    window.adjustSize();
    if (const QScreen* screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("takahe7"));

    takahe::context::Context context;
    takahe::view::MainWindow window(context);
    // After the window's load step: live reception takes the server from the configuration.
    window.startLiveReception();
    centreOnScreen(window);
    window.show();

    if (std::vector<std::string> files = commandLineFiles(QApplication::arguments());
        !files.empty())
        window.importKissFiles(std::move(files));
    return QApplication::exec();
}
