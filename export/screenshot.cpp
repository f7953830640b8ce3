// QWidget::grab renders the widget tree itself, so overlapping windows never end up in the
// picture, and hidden children are left out. A converter process is parented to its launcher and
// deleted once it has ended, so a converter still running when the window closes goes with it.
#include "export/screenshot.h"

#include "export/export_commands.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace takahe::exporting {
namespace {

// Restores each control's own visibility, so a button the configuration hid stays hidden even
// when the grab is left early.
class HiddenForGrab {
public:
    explicit HiddenForGrab(std::span<QWidget* const> controls) {
        for (QWidget* control : controls) {
            if (control == nullptr) continue;
            m_controls.push_back({control, control->isHidden()});
            control->hide();
        }
    }
    ~HiddenForGrab() {
        for (const auto& [control, wasHidden] : m_controls) control->setHidden(wasHidden);
    }
    HiddenForGrab(const HiddenForGrab&) = delete;
    HiddenForGrab& operator=(const HiddenForGrab&) = delete;

private:
    struct HiddenControl {
        QWidget* control;
        bool wasHidden;
    };
    std::vector<HiddenControl> m_controls;
};

QByteArray encodedPicture(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, format)) return {};
    return bytes;
}

} // namespace

QWidget& clientArea(QWidget& window) {
    auto* mainWindow = qobject_cast<QMainWindow*>(&window);
    if (mainWindow == nullptr || mainWindow->centralWidget() == nullptr) return window;
    // On a small screen the client area scrolls; the picture is still all of it.
    if (const auto* scrolled = qobject_cast<QScrollArea*>(mainWindow->centralWidget());
        scrolled != nullptr && scrolled->widget() != nullptr)
        return *scrolled->widget();
    return *mainWindow->centralWidget();
}

QImage grabClientArea(QWidget& window, std::span<QWidget* const> hiddenDuringGrab) {
    const HiddenForGrab hidden(hiddenDuringGrab);
    QCoreApplication::processEvents();
    return clientArea(window).grab().toImage();
}

QByteArray bitmapFileBytes(const QImage& picture) {
    return encodedPicture(picture, "BMP");
}

QByteArray pngFileBytes(const QImage& picture) {
    return encodedPicture(picture, "PNG");
}

bool isConverterOnPath() {
    return !QStandardPaths::findExecutable(
                QString::fromUtf8(ConverterProgram.data(),
                                  static_cast<qsizetype>(ConverterProgram.size())))
                .isEmpty();
}

QString defaultScreenshotFolder(const QString& programFolder) {
    // An installed program's folder is /usr/bin, where no user writes.
    const QFileInfo folder(programFolder);
    QString chosen = programFolder;
    if (!folder.isDir() || !folder.isWritable())
        chosen = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (chosen.isEmpty()) chosen = QDir::homePath();
    return QDir::toNativeSeparators(chosen + QLatin1Char('/'));
}

void makePicturesFolderFor(const std::string& picturePath) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString folder = QFileInfo(QString::fromStdString(picturePath)).absolutePath();
    if (!pictures.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(pictures))
        QDir().mkpath(folder);
}

ConverterLauncher::ConverterLauncher(QObject* parent) : QObject(parent) {}

void ConverterLauncher::start(const std::string& bitmapPath) {
    QStringList arguments;
    for (const std::string& argument : converterArguments(bitmapPath))
        arguments.append(QString::fromStdString(argument));

    auto* process = new QProcess(this); // owned by the launcher until it ends
    // Nothing reads the converter's messages; unread pipes would only fill memory.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this,
            [this, process, bitmapPath](int exitCode, QProcess::ExitStatus exitStatus) {
                std::string statusText;
                if (exitStatus != QProcess::NormalExit)
                    statusText = converterCrashedText(bitmapPath);
                else if (exitCode != 0)
                    statusText = converterFailedText(bitmapPath, exitCode);
                else
                    statusText = convertedText(bitmapPath);
                process->deleteLater();
                emit conversionEnded(QString::fromStdString(statusText));
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return; // a crash also ends in finished
        process->deleteLater();
        emit notStarted();
    });
    process->start(
        QString::fromUtf8(ConverterProgram.data(), static_cast<qsizetype>(ConverterProgram.size())),
        arguments);
}

} // namespace takahe::exporting
