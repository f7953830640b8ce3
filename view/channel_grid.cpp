#include "view/channel_grid.h"

#include "decoding/frame_type_table.h"
#include "view/control_style.h"
#include "view/qt_text.h"
#include "view/value_box.h"
#include "view/window_geometry.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace takahe::view {
namespace {

std::size_t at(int channel) {
    return static_cast<std::size_t>(channel);
}

// The form's font was narrower than most sans fonts; a caption that would be cut off at the
// form's button width gets the condensed face of the same family instead.
void fitCaption(QRadioButton& option) {
    QFont font = sansFont();
    option.setFont(font);
    for (const int stretch : {QFont::SemiCondensed, QFont::Condensed}) {
        if (option.sizeHint().width() <= option.width()) return;
        font.setStretch(stretch);
        option.setFont(font);
    }
}

} // namespace

ChannelGrid::ChannelGrid(const std::array<QGroupBox*, 4>& frames)
    : m_optionGroup(new QButtonGroup(frames[0])) {
    m_optionGroup->setExclusive(true);
    for (std::size_t f = 0; f < ChannelFrames.size(); ++f) {
        QGroupBox& frame = *frames[f];
        const decoding::ChannelRange range = decoding::channelRange(ChannelFrames[f].type);
        for (int channel = range.first; channel <= range.last; ++channel) {
            const ChannelRowTwips row = channelRowTwips(channel - range.first);
            // Rows keep the regular font although some frame captions are bold.
            auto* option = new QRadioButton(&frame);
            option->setObjectName(QStringLiteral("Option1(%1)").arg(channel));
            option->setGeometry(toPixels(row.option));
            option->setFont(sansFont());
            m_optionGroup->addButton(option, channel);

            auto* valueBox = new ValueBox(&frame);
            valueBox->setObjectName(QStringLiteral("Text1(%1)").arg(channel));
            valueBox->setGeometry(toPixels(row.valueBox));
            valueBox->setFont(sansFont());
            valueBox->setAcceptDrops(false);
            setColour(*valueBox, QPalette::Base, ValueBoxPlain);

            auto* unitLabel = new QLabel(&frame);
            unitLabel->setObjectName(QStringLiteral("Label1(%1)").arg(channel));
            unitLabel->setGeometry(toPixels(row.unitLabel));
            unitLabel->setFont(sansFont());

            m_options[at(channel)] = option;
            m_valueBoxes[at(channel)] = valueBox;
            m_unitLabels[at(channel)] = unitLabel;
        }
    }
    m_options[0]->setChecked(true);
}

void ChannelGrid::applyChannelTable() {
    for (int channel = 0; channel < decoding::ChannelCount; ++channel) {
        m_options[at(channel)]->setText(utf8Text(decoding::ChannelTable[at(channel)].caption));
        fitCaption(*m_options[at(channel)]);
    }
    for (int channel = 0; channel < decoding::ChannelCount; ++channel) {
        const std::string_view unitText = decoding::ChannelTable[at(channel)].unit;
        if (!unitText.empty()) m_unitLabels[at(channel)]->setText(utf8Text(unitText));
    }
}

void ChannelGrid::clearValues() {
    for (QLineEdit* valueBox : m_valueBoxes) valueBox->clear();
}

void ChannelGrid::setValueText(int channel, const QString& text) {
    QLineEdit& valueBox = *m_valueBoxes[at(channel)];
    // A line edit lays its text out anew on every setText; a selection shows records twice.
    if (valueBox.text() == text) return;
    valueBox.setText(text);
    // Show a value too long for its box from its first digit, not from its last.
    valueBox.setCursorPosition(0);
}

void ChannelGrid::highlightValueBox(int channel) {
    for (int i = 0; i < decoding::ChannelCount; ++i)
        setColour(*m_valueBoxes[at(i)], QPalette::Base,
                  i == channel ? ValueBoxHighlight : ValueBoxPlain);
}

void ChannelGrid::selectOption(int channel) {
    m_options[at(channel)]->setChecked(true);
}

void ChannelGrid::clearOptionsExcept(int channel) {
    for (int i = 0; i < decoding::ChannelCount; ++i) {
        if (i == channel || !m_options[at(i)]->isChecked()) continue;
        // An exclusive group refuses to clear its checked button.
        m_optionGroup->setExclusive(false);
        m_options[at(i)]->setChecked(false);
        m_optionGroup->setExclusive(true);
    }
}

QString ChannelGrid::caption(int channel) const {
    return m_options[at(channel)]->text();
}
QString ChannelGrid::unit(int channel) const {
    return m_unitLabels[at(channel)]->text();
}

QRadioButton& ChannelGrid::option(int channel) const {
    return *m_options[at(channel)];
}
QLineEdit& ChannelGrid::valueBox(int channel) const {
    return *m_valueBoxes[at(channel)];
}
QLabel& ChannelGrid::unitLabel(int channel) const {
    return *m_unitLabels[at(channel)];
}

} // namespace takahe::view
