#include "view/control_style.h"

#include <QFontDatabase>
#include <QWidget>

namespace takahe::view {

QFont sansFont(double points, bool isBold) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(points);
    font.setBold(isBold);
    return font;
}

QFont fixedFont(double points) {
    // Named fonts first: fontconfig's "monospace" may resolve to a font with a few wide glyphs
    // (Noto Sans Mono), which breaks the columns of the hex log.
    QFont font(QStringList{QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                           QStringLiteral("Liberation Mono"), QStringLiteral("Noto Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(points);
    return font;
}

void setColour(QWidget& widget, QPalette::ColorRole role, QRgb colour) {
    if (widget.palette().color(role).rgb() == colour) return;
    QPalette palette = widget.palette();
    palette.setColor(role, QColor::fromRgb(colour));
    widget.setPalette(palette);
}

void setFillColour(QWidget& shape, QRgb colour) {
    shape.setAutoFillBackground(true);
    setColour(shape, QPalette::Window, colour);
}

} // namespace takahe::view
