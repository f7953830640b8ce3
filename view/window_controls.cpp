/*
 * Builds every control of the main window and returns pointers to them in one WindowControls
 * value. makeControl names each control and sizes it from the twips placement table under that
 * name. Controls on the tab pages go through a TabPlacement instead. The build runs top row, tabs,
 * timestamp label, span and archive row, chart frame and bottom row. All controls are Qt children
 * of the client widget or its pages, so the struct's pointers do not own them.
 */
#include "view/window_controls.h"

#include "view/audio_level_meter.h"
#include "view/chart_span.h"
#include "view/control_style.h"
#include "view/qt_text.h"
#include "view/status_bar.h"
#include "view/tab_placement.h"
#include "view/trend_chart.h"
#include "view/window_geometry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <algorithm>

namespace takahe::view {
namespace {

// Names the control and puts it where the placement table says; Qt's parent owns it.
template <typename Control, typename... Args>
Control* makeControl(QWidget& parent, std::string_view objectName, Args&&... args) {
    // The parent is passed last, after the control's own arguments, as in QCheckBox(text, parent)
    // or QScrollBar(orientation, parent).
    auto* control = new Control(std::forward<Args>(args)..., &parent);
    control->setObjectName(utf8Text(objectName));
    // The object name doubles as the key into the placement table.
    control->setGeometry(toPixels(controlTwips(objectName)));
    return control;
}

QLineEdit* makeStatusBox(QWidget& parent, std::string_view objectName, QRgb textColour) {
    auto* box = makeControl<QLineEdit>(parent, objectName);
    // A status box reads as plain text on the window: no frame, not editable and the window's own
    // background.
    box->setFrame(false);
    box->setReadOnly(true);
    box->setAcceptDrops(false);
    setColour(*box, QPalette::Base, WindowBackground);
    setColour(*box, QPalette::Text, textColour);
    return box;
}

void buildTopRow(QWidget& client, WindowControls& controls) {
    controls.tcpClientBox = makeControl<QCheckBox>(client, "Check5", QStringLiteral("TCP client"));
    controls.connectionLamp = makeControl<QWidget>(client, "Shape10");
    setFillColour(*controls.connectionLamp, LampIdle);
    controls.connectionLabel = makeControl<QLabel>(client, "Label2");
    setColour(*controls.connectionLabel, QPalette::WindowText, DimText);
    controls.addressLabel = makeControl<QLabel>(client, "Label5");
    controls.addressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    controls.addressLabel->setFont(sansFont(FormFontPoints, true));
    setColour(*controls.addressLabel, QPalette::WindowText, AddressText);
}

void buildTabs(QWidget& client, WindowControls& controls) {
    controls.tabs = makeControl<QTabWidget>(client, "SSTab1");
    // Pages are made without a parent; addTab gives them to the tab widget.
    std::array<QWidget*, TabCaptions.size()> pages{};
    for (std::size_t tab = 0; tab < TabCaptions.size(); ++tab) {
        pages[tab] = new QWidget;
        controls.tabs->addTab(pages[tab], utf8Text(TabCaptions[tab]));
    }
    // Frames and the debug log on the pages are placed through the TabPlacement rather than by
    // setGeometry.
    auto* placement = new TabPlacement(*controls.tabs);
    for (std::size_t i = 0; i < ChannelFrames.size(); ++i) {
        const ChannelFrame& frame = ChannelFrames[i];
        auto* box =
            new QGroupBox(utf8Text(frame.caption), pages[static_cast<std::size_t>(frame.tab)]);
        box->setObjectName(utf8Text(frame.objectName));
        box->setFont(sansFont(FormFontPoints, frame.isCaptionBold));
        placement->place(*box, toPixels(controlTwips(frame.objectName)));
        controls.channelFrames[i] = box;
    }
    // The debug log goes on the third page (index 2).
    controls.debugLogBox = new QPlainTextEdit(pages[2]);
    controls.debugLogBox->setObjectName(QStringLiteral("Text5"));
    controls.debugLogBox->setFont(fixedFont());
    controls.debugLogBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Both scroll bars always show, and lines are never wrapped, so long log lines scroll
    // sideways.
    controls.debugLogBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    controls.debugLogBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    controls.debugLogBox->setAcceptDrops(false);
    placement->place(*controls.debugLogBox, toPixels(controlTwips("Text5")));
    // The window opens on the first tab.
    controls.tabs->setCurrentIndex(0);
}

// The span chooser above the chart and the archive's line under it.
void buildArchiveControls(QWidget& client, WindowControls& controls) {
    controls.spanLabel = makeControl<QLabel>(client, "SpanLabel", QStringLiteral("&Span"));
    controls.spanChooser = makeControl<QComboBox>(client, "SpanChooser");
    for (const ChartSpanRow& row : ChartSpanTable)
        controls.spanChooser->addItem(utf8Text(row.text));
    controls.spanChooser->setAccessibleName(QStringLiteral("Span"));
    controls.spanChooser->setAccessibleDescription(QStringLiteral("Span"));
    // Makes the label's &S mnemonic move focus to the chooser.
    controls.spanLabel->setBuddy(controls.spanChooser);
    controls.soundCardBox =
        makeControl<QCheckBox>(client, "SoundCardBox", QStringLiteral("Sound card"));
    controls.audioLevel = makeControl<AudioLevelMeter>(client, "AudioLevel");
    controls.archiveLine = makeControl<QLabel>(client, "ArchiveLine");
    // Its name is what it shows, so a screen reader reads the line; the description says what
    // the line is about.
    controls.archiveLine->setAccessibleDescription(QStringLiteral("Archive"));
    // Lets the text, such as the archive path or an error, be selected and copied with the mouse.
    controls.archiveLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setColour(*controls.archiveLine, QPalette::WindowText, DimText);
}

void buildChartFrame(QWidget& client, WindowControls& controls) {
    controls.chartFrame = makeControl<QGroupBox>(client, "Frame1");
    // The chart is a child of the frame, so its placement is relative to the frame.
    controls.chart = makeControl<TrendChart>(*controls.chartFrame, "MSChart1");
    controls.chart->setToolTip(QStringLiteral("graphical value"));
    controls.chart->setFont(sansFont());
    // The box lies on the chart's lower right corner, as on the form.
    controls.barStyleBox =
        makeControl<QCheckBox>(*controls.chartFrame, "Check1", QStringLiteral("B"));
    controls.barStyleBox->setFont(sansFont());
    // The form's 25 pixels cut the "B" off with the platform's check mark; grow to the right.
    controls.barStyleBox->resize(
        std::max(controls.barStyleBox->width(), controls.barStyleBox->sizeHint().width()),
        controls.barStyleBox->height());
    controls.barStyleBox->setChecked(true);
    // The box overlaps the chart, so it is raised to be drawn above it and to take its clicks.
    controls.barStyleBox->raise();
    // Set last: the chart takes its axis fonts from its parent when it is created.
    controls.chartFrame->setFont(sansFont(ChartCaptionPoints, true));
}

void buildBottomRow(QWidget& client, WindowControls& controls) {
    controls.screenshotButton = makeControl<QPushButton>(client, "Command1", QStringLiteral("S"));
    controls.statusLine = makeStatusBox(client, "Text4", DimText);
    controls.recordCounter =
        makeStatusBox(client, "Text2", client.palette().color(QPalette::WindowText).rgb());
    controls.recordCounter->setAlignment(Qt::AlignRight);
    controls.recordScroll = makeControl<QScrollBar>(client, "HScroll1", Qt::Horizontal);
    // One record until records arrive; a page step moves ten records.
    controls.recordScroll->setRange(1, 1);
    controls.recordScroll->setValue(1);
    controls.recordScroll->setPageStep(10);
    controls.stationStatus = makeControl<StatusBar>(client, "StationStatus");
}

} // namespace

WindowControls buildWindowControls(QWidget& client) {
    // Value-initialised, so any pointer a builder does not set stays null.
    WindowControls controls{};
    buildTopRow(client, controls);
    buildTabs(client, controls);
    // Built between the tabs and the archive row.
    controls.timestampLabel = makeControl<QLabel>(client, "Label4");
    controls.timestampLabel->setFont(sansFont(FormFontPoints, true));
    buildArchiveControls(client, controls);
    buildChartFrame(client, controls);
    buildBottomRow(client, controls);
    return controls;
}

} // namespace takahe::view
