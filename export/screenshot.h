// The window's client area as a picture, taken without the controls that should not show, the
// outside converter that turns the saved bitmap into a PNG, and where pictures go (Qt).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <span>
#include <string>

class QWidget;

namespace takahe::exporting {

// The central widget of a main window (the widget it scrolls, when that is a scroll area), or the
// widget itself: what the user sees below the menu, at its full size.
[[nodiscard]] QWidget& clientArea(QWidget& window);

// Hides the given controls, lets pending events run so the window repaints, grabs the client
// area as shown and shows the controls again as they were. The picture has the client area's
// size in pixels.
[[nodiscard]] QImage grabClientArea(QWidget& window, std::span<QWidget* const> hiddenDuringGrab);

// The picture as a Windows bitmap file's bytes; empty when it cannot be encoded.
[[nodiscard]] QByteArray bitmapFileBytes(const QImage& picture);
// The picture as a PNG file's bytes; empty when it cannot be encoded.
[[nodiscard]] QByteArray pngFileBytes(const QImage& picture);

// Whether the image converter is on PATH, where starting it would look.
[[nodiscard]] bool isConverterOnPath();

// The screenshot folder when conf.ini names none: the program's folder when the user may write
// there, otherwise the user's pictures folder; either with a trailing separator.
[[nodiscard]] QString defaultScreenshotFolder(const QString& programFolder);

// Creates the user's pictures folder when a picture is to be saved in it and it is missing, as
// on a fresh account; any other folder is the user's to make.
void makePicturesFolderFor(const std::string& picturePath);

// Starts the image converter on a saved bitmap and reports how it ended, without waiting.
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
