// A dark desktop theme of the usual kind, light texts on dark grounds, for the window to meet.
#pragma once

#include <QColor>
#include <QPalette>

namespace takahe::test {

// Active and Inactive get the same colours for every role set here. Only three text roles are set
// for Disabled, in a mid grey; the other Disabled roles keep QPalette's defaults.
inline QPalette darkDesktopPalette() {
    QPalette dark;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, QColor(53, 53, 53));
        dark.setColor(group, QPalette::WindowText, QColor(238, 238, 238));
        dark.setColor(group, QPalette::Base, QColor(35, 35, 35));
        dark.setColor(group, QPalette::AlternateBase, QColor(66, 66, 66));
        dark.setColor(group, QPalette::Text, QColor(238, 238, 238));
        dark.setColor(group, QPalette::Button, QColor(53, 53, 53));
        dark.setColor(group, QPalette::ButtonText, QColor(238, 238, 238));
        dark.setColor(group, QPalette::BrightText, QColor(255, 80, 80));
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        // Black text on the blue highlight, not the light text used on the dark grounds.
        dark.setColor(group, QPalette::HighlightedText, QColor(0, 0, 0));
        dark.setColor(group, QPalette::ToolTipBase, QColor(25, 25, 25));
        dark.setColor(group, QPalette::ToolTipText, QColor(238, 238, 238));
        dark.setColor(group, QPalette::PlaceholderText, QColor(160, 160, 160));
        dark.setColor(group, QPalette::Link, QColor(90, 160, 255));
        dark.setColor(group, QPalette::Light, QColor(90, 90, 90));
        dark.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
        dark.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        dark.setColor(group, QPalette::Dark, QColor(30, 30, 30));
        dark.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    // Disabled texts sit in a grey halfway between the light text and the dark grounds.
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    return dark;
}

} // namespace takahe::test
