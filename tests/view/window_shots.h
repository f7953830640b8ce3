// Pictures of the window that the tests leave in the build folder, for a person to look at.
#pragma once

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace takahe::test {

// Saves the picture as <name>.png in the build folder's screenshots/; false when it cannot.
inline bool saveShot(const QString& name, const QImage& picture) {
    const QString folder = QStringLiteral(TAKAHE_SCREENSHOT_DIR);
    return QDir().mkpath(folder) &&
           picture.save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG");
}

// Windows drawn next to each other as they would stand on a screen, top-aligned.
inline QImage sideBySide(const QImage& left, const QImage& right, int gapPx = 16) {
    QImage both(left.width() + gapPx + right.width(), std::max(left.height(), right.height()),
                QImage::Format_RGB32);
    both.fill(QColor(64, 96, 128)); // a desktop behind the windows
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + gapPx, 0, right);
    return both;
}

// The window as its client area and menu bar draw, at the screen's pixel density.
inline QImage windowPicture(QWidget& window) {
    QImage picture = window.grab().toImage();
    picture.setDevicePixelRatio(1); // placed pixel for pixel when pictures are combined
    return picture;
}

} // namespace takahe::test
