// The fixed controls of the main window (everything but the 94 channel rows), created at the
// places the form gives them, with their object names, fonts, colours and initial states.
#pragma once

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QWidget;

namespace takahe::view {

class AudioLevelMeter;
class StatusBar;
class TrendChart;

struct WindowControls {
    QCheckBox* tcpClientBox;                 // Check5
    QCheckBox* soundCardBox;                 // listen to the sound card
    AudioLevelMeter* audioLevel;             // its input level
    QWidget* connectionLamp;                 // Shape10
    QLabel* connectionLabel;                 // Label2
    QLabel* addressLabel;                    // Label5
    QTabWidget* tabs;                        // SSTab1
    QPlainTextEdit* debugLogBox;             // Text5
    QLabel* timestampLabel;                  // Label4
    QLabel* spanLabel;                       // "Span", the chooser's buddy
    QComboBox* spanChooser;                  // what span of time the chart shows
    QLabel* archiveLine;                     // what the archive holds, under the chart
    QGroupBox* chartFrame;                   // Frame1
    TrendChart* chart;                       // MSChart1
    QCheckBox* barStyleBox;                  // Check1
    QPushButton* screenshotButton;           // Command1
    QLineEdit* statusLine;                   // Text4
    QLineEdit* recordCounter;                // Text2
    QScrollBar* recordScroll;                // HScroll1
    StatusBar* stationStatus;                // connection, recording, SiDS, archive
    std::array<QGroupBox*, 4> channelFrames; // Frame2, Frame3, COMM, Frame4, in channel order
};

// Creates the controls as children of client, the window's client area; Qt owns them.
[[nodiscard]] WindowControls buildWindowControls(QWidget& client);

} // namespace takahe::view
