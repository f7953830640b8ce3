// The window's imports: "Open KISS File", "Open SatNOGS CSV", "Open Audio...", files named on the
// command line or dropped. Each empties the views and the history, reads the files through the
// reception pipeline, shows channel 0 after each, and ends with one line about what went wrong.
// A long audio file shows its progress in a dialog whose Cancel ends the import.
#pragma once

#include "context/context.h"
#include "station/file_import.h"
#include "station/reception_pipeline.h"
#include "uplink/satnogs_db_page.h"
#include "view/import_dialogs.h"
#include "view/record_browser.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QMimeData;
class QProgressDialog;
class QWidget;

namespace takahe::view {

class ChannelGrid;
class ChannelSelection;
class DebugLog;

struct ImportControls {
    QWidget& window;
    ChannelGrid& grid;
    RecordBrowser& browser;
    ChannelSelection& selection;
    DebugLog& debugLog;
    QLineEdit& statusLine; // Text4
};

struct ImportChoosers {
    FileChooser kissFiles;
    FileChooser satnogsFiles;
    FileChooser audioFiles;
};

class WindowImport final : private station::ImportObserver {
public:
    WindowImport(context::Context& context, station::ReceptionPipeline& pipeline,
                 const ImportControls& controls, ImportChoosers choosers);

    // "Open KISS File" and "Open SatNOGS CSV": the menu entry names the kind of every file,
    // whatever its name. A cancelled dialog imports the last chosen files again.
    void openKissFiles();
    void openSatnogsFiles();
    void openAudioFiles();
    // AUDIO_MODE of conf.ini; a value that names no mode leaves 9600 and says so.
    void setAudioMode(const std::optional<std::string>& written);
    // Files named without a dialog: audio (by its content) is demodulated, a ".csv" file is read
    // as a SatNOGS export, any other as a KISS file, all in one import in sorted order. They become
    // the last chosen files, and one that cannot be read is named in the status line with the
    // reason.
    void importFiles(std::vector<std::string> utf8Paths);
    // Frames fetched from SatNOGS DB, page by page, shown as an import of them would show them:
    // the first page empties the views and the history as an import does. They come from no
    // file, so the exports have no input file to name them after (as a live session).
    void beginFetchedFrames();
    void importFetchedPage(const uplink::SatnogsDbPage& page);
    // Keeps the dialogs' folder in settingsFile across runs.
    void keepImportFolderIn(const QString& settingsFile);

    // The KISS files, SatNOGS exports and audio files of a drop; none for a drop of anything
    // else.
    [[nodiscard]] static std::vector<std::string> droppedFiles(const QMimeData& data);

private:
    void openFiles(const FileChooser& choose, station::ImportKind kind);
    void prepareImport();
    // Imports the last chosen files; the unreadable ones are named only when asked.
    void importLastSelection(bool isUnreadableShown);
    void selectFirstChannel();

    bool beforeFile(const station::ImportFile& file) override;
    bool afterFile(const station::ImportFile& file, std::error_code readError) override;
    bool audioProgress(const station::ImportFile& file, std::uint64_t samplesRead,
                       std::uint64_t samplesTotal) override;
    void audioRead(const station::ImportFile& file,
                   const station::AudioFileReport& report) override;

    context::Context& m_context;
    station::ReceptionPipeline& m_pipeline;
    ImportControls m_controls;
    ImportChoosers m_choosers;
    std::vector<station::ImportFile> m_lastSelection; // sorted, as imported
    ImportFolderMemory m_importFolder;
    // One file's decoding and its channel 0 show one record, once.
    std::optional<RecordBrowser::ShowOnce> m_fileShowOnce;
    // Shown once an audio file has taken long enough to be worth a Cancel.
    QPointer<QProgressDialog> m_progress;
    QElapsedTimer m_audioClock;
    // Why each audio file of the import could not be read, in words.
    std::map<std::string, std::string> m_audioProblems;
    QStringList m_audioNotes; // what the audio files gave
};

} // namespace takahe::view
