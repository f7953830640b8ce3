/*
 * Builds the form's fonts and a palette that fixes every colour role, and sets single palette
 * roles on widgets. sansFont and fixedFont give lists of font families in order of preference,
 * with a style hint as the last resort. formPalette fills all three colour groups from one table,
 * sets the window ground, then overrides the disabled texts. setColour and setFillColour change a
 * widget's palette only when the colour differs.
 */
#include "view/control_style.h"

#include <QFontDatabase>
#include <QWidget>

namespace takahe::view {
namespace {

// One palette role paired with the colour it gets.
struct RoleColour {
    QPalette::ColorRole role;
    QRgb colour;
};

// Text roles first, then the grounds they are drawn on, then the bevels the style derives.
constexpr std::array<RoleColour, 19> ActiveRoles{{
    {QPalette::WindowText, PlainText},
    {QPalette::Text, PlainText},
    {QPalette::ButtonText, PlainText},
    {QPalette::BrightText, qRgb(255, 255, 255)},
    {QPalette::HighlightedText, qRgb(255, 255, 255)},
    {QPalette::ToolTipText, PlainText},
    {QPalette::PlaceholderText, DimText},
    {QPalette::Link, qRgb(0, 0, 238)},
    {QPalette::LinkVisited, qRgb(85, 26, 139)},
    {QPalette::Base, ValueBoxPlain},
    {QPalette::AlternateBase, qRgb(245, 245, 245)},
    {QPalette::Highlight, qRgb(0, 90, 180)},
    {QPalette::ToolTipBase, qRgb(255, 255, 220)},
    {QPalette::Button, WindowBackground},
    {QPalette::Light, qRgb(255, 255, 255)},
    {QPalette::Midlight, qRgb(227, 227, 227)},
    {QPalette::Mid, qRgb(160, 160, 160)},
    {QPalette::Dark, qRgb(160, 160, 160)},
    {QPalette::Shadow, qRgb(105, 105, 105)},
}};

// Disabled texts step back to grey, as every desktop shows them.
constexpr std::array<RoleColour, 4> DisabledRoles{{
    {QPalette::WindowText, qRgb(120, 120, 120)},
    {QPalette::Text, qRgb(120, 120, 120)},
    {QPalette::ButtonText, qRgb(120, 120, 120)},
    {QPalette::Base, WindowBackground},
}};

} // namespace

QFont sansFont(double points, bool isBold) {
    QStringList families;
    for (const std::string_view family : FormSansFamilies)
        families.append(QString::fromLatin1(family.data(), static_cast<qsizetype>(family.size())));
    // The system's general font family comes after the three form families, and the SansSerif hint
    // applies only when no listed family is found.
    families.append(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(isBold);
    return font;
}

QFont fixedFont(double points) {
    // Named fonts first: fontconfig's "monospace" may resolve to a font with a few wide glyphs
    // (Noto Sans Mono), which breaks the columns of the hex log.
    QFont font(QStringList{QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                           QStringLiteral("Liberation Mono"), QStringLiteral("Noto Mono")});
    // The TypeWriter hint and fixed pitch steer the match toward a monospace face when none of the
    // named families is installed.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(points);
    return font;
}

QPalette formPalette(QRgb windowBackground) {
    QPalette palette;
    // Every group first gets the same colours, so no role keeps the theme's value.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const RoleColour& role : ActiveRoles)
            palette.setColor(group, role.role, QColor::fromRgb(role.colour));
    // Window is set apart from the table because it comes from the parameter, such as
    // AboutBackground in place of WindowBackground.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, QColor::fromRgb(windowBackground));
    // The disabled overrides must come after the loops above, which would otherwise overwrite
    // them.
    for (const RoleColour& role : DisabledRoles)
        palette.setColor(QPalette::Disabled, role.role, QColor::fromRgb(role.colour));
    return palette;
}

void setColour(QWidget& widget, QPalette::ColorRole role, QRgb colour) {
    if (widget.palette().color(role).rgb() == colour) return;
    // The widget's own palette is copied and changed, so its other roles stay as they are.
    QPalette palette = widget.palette();
    palette.setColor(role, QColor::fromRgb(colour));
    widget.setPalette(palette);
}

void setFillColour(QWidget& shape, QRgb colour) {
    // Without auto-fill a plain widget does not paint its Window role, so the colour would not
    // show.
    shape.setAutoFillBackground(true);
    setColour(shape, QPalette::Window, colour);
}

} // namespace takahe::view
