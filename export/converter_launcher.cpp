// A process per bitmap, parented to the launcher and deleted once it has ended, so a converter
// still running when the window closes goes with it.
#include "export/converter_launcher.h"

#include "export/converter_command.h"

#include <QProcess>
#include <QStringList>

namespace takahe::exporting {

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
