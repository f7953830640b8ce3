// Reads the window's texts as single-byte (Latin-1) text, hands them to the core exports and
// shows what the core reports in the status line.
#include "view/export_actions.h"

#include "export/export_commands.h"
#include "export/screenshot.h"
#include "view/channel_grid.h"
#include "view/qt_text.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace takahe::view {
namespace {

// Each character becomes one byte: Qt's Latin-1 conversion turns any character beyond Latin-1 into
// '?', so the core never receives multi-byte sequences from the window.
std::string latin1(const QString& text) {
    return text.toLatin1().toStdString();
}

// The core's fixed texts are read as UTF-8 here, unlike the window's texts, which go the other way
// as Latin-1.
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The default locale is the user's regional setting unless a test sets another one.
std::string localeDecimalSeparator() {
    // For example, a German regional setting gives "," and an English one "."; the CSV export
    // writes its numbers with that separator.
    return latin1(QLocale().decimalPoint());
}

// exec blocks until the user presses OK; the box lives on the stack and is gone when the call
// returns.
void presentInMessageBox(QWidget& parent, QMessageBox::Icon icon, const QString& title,
                         const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, &parent);
    box.exec();
}

} // namespace

// The actions and the converter are Qt children (of window and of this), so both are deleted with
// the window; the lambda's reference to window stays valid because the window outlives its child.
ExportActions::ExportActions(context::Context& context, QWidget& window,
                             const ExportControls& controls)
    : QObject(&window), m_context(context), m_window(window), m_controls(controls),
      m_converter(new exporting::ConverterLauncher(this)),
      m_presentMessage(
          [&window](QMessageBox::Icon icon, const QString& title, const QString& text) {
              presentInMessageBox(window, icon, title, text);
          }) {
    // A finished conversion reports in the status line; a converter that cannot start raises the
    // message box instead.
    connect(m_converter, &exporting::ConverterLauncher::conversionEnded, this,
            &ExportActions::showStatus);
    connect(m_converter, &exporting::ConverterLauncher::notStarted, this,
            &ExportActions::showConverterNotFound);
}

// Replaces the modal box for every later message, for example with a recorder in tests.
void ExportActions::setMessagePresenter(MessagePresenter presenter) {
    m_presentMessage = std::move(presenter);
}

// The CSV export takes only the captions, plus the separator of the user's locale.
void ExportActions::WriteCSVFile_Click() {
    const exporting::ExportOutcome outcome =
        exporting::exportObcCsv(m_context, shownChannels().captions, localeDecimalSeparator());
    showStatus(QString::fromStdString(outcome.statusText));
}

// The TLM report takes all three texts of each channel: captions, value texts and units.
void ExportActions::WriteTLMFile_Click() {
    const exporting::ExportOutcome outcome = exporting::exportTlmReport(m_context, shownChannels());
    showStatus(QString::fromStdString(outcome.statusText));
}

void ExportActions::Command1_Click() {
    const std::array<QWidget*, 2> hiddenDuringGrab{&m_controls.barStyleBox,
                                                   &m_controls.screenshotButton};
    // The picture is taken first, with the two controls hidden, so a refusal below still leaves
    // the window as it was grabbed.
    const QImage picture = exporting::grabClientArea(m_window, hiddenDuringGrab);

    const exporting::ScreenshotTarget target = exporting::screenshotTarget(m_context);
    if (!target.refusal.empty()) {
        showStatus(QString::fromStdString(target.refusal));
        return;
    }
    // The folder is made before either branch writes, so both the PNG and the bitmap path can rely
    // on it.
    exporting::makePicturesFolderFor(target.pngPath);
    // Without the converter the picture goes straight to the PNG it would have made, so no
    // bitmap is left behind and no missing converter is complained about.
    if (!exporting::isConverterOnPath()) {
        savePicture(exporting::pngFileBytes(picture), target.pngPath, "a PNG picture");
        return;
    }
    // The converter starts only when the bitmap was written; a failed write leaves its reason in
    // the status line and nothing is converted.
    if (savePicture(exporting::bitmapFileBytes(picture), target.bitmapPath, "a bitmap"))
        m_converter->start(target.bitmapPath);
}

bool ExportActions::savePicture(const QByteArray& encoded, const std::string& path,
                                const char* formatName) {
    // An empty encoding means the encoder failed; the status then reads, e.g., "shots/a.png: the
    // picture could not be encoded as a PNG picture", and nothing is written.
    if (encoded.isEmpty()) {
        showStatus(QString::fromStdString(path) +
                   QStringLiteral(": the picture could not be encoded as %1")
                       .arg(QLatin1String(formatName)));
        return false;
    }
    const exporting::ExportOutcome outcome =
        exporting::writeExport(path, textView(encoded), exporting::SavedSuffix);
    showStatus(QString::fromStdString(outcome.statusText));
    return outcome.isWritten;
}

// Reads every channel index from 0 to ChannelCount - 1 from the grid, each text through latin1.
exporting::ShownChannels ExportActions::shownChannels() const {
    exporting::ShownChannels shown;
    for (int channel = 0; channel < decoding::ChannelCount; ++channel) {
        const auto i = static_cast<std::size_t>(channel);
        shown.captions[i] = latin1(m_controls.grid.caption(channel));
        shown.valueTexts[i] = latin1(m_controls.grid.valueBox(channel).text());
        shown.units[i] = latin1(m_controls.grid.unit(channel));
    }
    return shown;
}

void ExportActions::showStatus(const QString& text) {
    m_controls.statusLine.setText(text);
}

// Both title and text are the core's constants, so the wording lives in one place.
void ExportActions::showConverterNotFound() {
    m_presentMessage(QMessageBox::Information, fromView(exporting::ConverterNotFoundTitle),
                     fromView(exporting::ConverterNotFoundText));
}

} // namespace takahe::view
