// The 94 channel rows: option button Option1(i) captioned with the channel name, value box
// Text1(i) and unit label Label1(i), laid out three to a line in the frame of each type.
#pragma once

#include "decoding/channel_table.h"

#include <QString>
#include <array>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace takahe::view {

class ChannelGrid {
public:
    // frames: Frame2, Frame3, COMM and Frame4, in channel order; they own the rows.
    explicit ChannelGrid(const std::array<QGroupBox*, 4>& frames);

    // Channel names into the option buttons, units into the unit labels; a channel without a
    // unit leaves its label as it is.
    void applyChannelTable();

    void clearValues();
    void setValueText(int channel, const QString& text);

    // Light yellow behind the channel's value box, white behind all others.
    void highlightValueBox(int channel);

    void selectOption(int channel);
    // Clears every option but the channel's, without selecting the channel's own.
    void clearOptionsExcept(int channel);

    [[nodiscard]] QString caption(int channel) const;
    [[nodiscard]] QString unit(int channel) const;

    [[nodiscard]] QRadioButton& option(int channel) const;
    [[nodiscard]] QLineEdit& valueBox(int channel) const;
    [[nodiscard]] QLabel& unitLabel(int channel) const;

private:
    std::array<QRadioButton*, decoding::ChannelCount> m_options{};
    std::array<QLineEdit*, decoding::ChannelCount> m_valueBoxes{};
    std::array<QLabel*, decoding::ChannelCount> m_unitLabels{};
    // One selection across the four frames; a button group is not bound to one parent.
    QButtonGroup* m_optionGroup = nullptr;
};

} // namespace takahe::view
