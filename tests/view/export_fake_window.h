// A stand-in for the main window: the channel grid and the few controls the export commands
// use, in plain layouts, so the export tests need nothing else of the real window.
#pragma once

#include "decoding/channel_table.h"
#include "view/channel_grid.h"
#include "view/export_actions.h"
#include "view/window_geometry.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <memory>

namespace takahe::test {

class ExportFakeWindow : public QMainWindow {
public:
    ExportFakeWindow() {
        auto* area = new QWidget(this); // owned through setCentralWidget
        setCentralWidget(area);
        auto* column = new QVBoxLayout(area);
        std::array<QGroupBox*, 4> frames{};
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const view::ChannelFrame& frame = view::ChannelFrames[i];
            frames[i] = new QGroupBox(area);
            frames[i]->setFixedSize(view::toPixels(view::controlTwips(frame.objectName)).size());
            column->addWidget(frames[i]);
        }
        m_grid = std::make_unique<view::ChannelGrid>(frames);
        m_grid->applyChannelTable();

        auto* bottomRow = new QHBoxLayout;
        column->addLayout(bottomRow);
        screenshotButton = new QPushButton(QStringLiteral("S"), area);
        screenshotButton->setObjectName(QStringLiteral("Command1"));
        statusLine = new QLineEdit(area);
        statusLine->setObjectName(QStringLiteral("Text4"));
        statusLine->setReadOnly(true);
        barStyleBox = new QCheckBox(QStringLiteral("B"), area);
        barStyleBox->setObjectName(QStringLiteral("Check1"));
        barStyleBox->setChecked(true);
        // Tall enough that the check mark and the caption leave the corners to the background,
        // where the screenshot test probes.
        for (QWidget* control :
             {static_cast<QWidget*>(screenshotButton), static_cast<QWidget*>(barStyleBox)})
            control->setMinimumHeight(32);
        bottomRow->addWidget(screenshotButton);
        bottomRow->addWidget(statusLine, 1);
        bottomRow->addWidget(barStyleBox);
    }

    [[nodiscard]] view::ExportControls exportControls() const {
        return {*m_grid, *statusLine, *barStyleBox, *screenshotButton};
    }
    [[nodiscard]] QLineEdit& valueBox(int channel) const { return m_grid->valueBox(channel); }
    [[nodiscard]] QRadioButton& option(int channel) const { return m_grid->option(channel); }
    [[nodiscard]] QString statusText() const { return statusLine->text(); }

    QPushButton* screenshotButton;
    QLineEdit* statusLine;
    QCheckBox* barStyleBox;

private:
    std::unique_ptr<view::ChannelGrid> m_grid;
};

} // namespace takahe::test
