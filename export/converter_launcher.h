// Starts the image converter on a saved bitmap and reports how it ended, without waiting for it.
#pragma once

#include <QObject>
#include <QString>
#include <string>

namespace takahe::exporting {

class ConverterLauncher : public QObject {
    Q_OBJECT
public:
    explicit ConverterLauncher(QObject* parent = nullptr);

    // Starts the converter directly, without a shell: the bitmap path is one argument. Each
    // call runs its own process; one that is still converting is left alone.
    void start(const std::string& bitmapPath);

signals:
    // The status line's text once the converter has ended: converted, or failed with its code.
    void conversionEnded(const QString& statusText);
    // The converter could not be started at all (not installed, not executable).
    void notStarted();
};

} // namespace takahe::exporting
