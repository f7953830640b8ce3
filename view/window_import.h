// The window's imports: "Open KISS File", "Open SatNOGS CSV", files named on the command line or
// dropped. Each empties the views and the history, reads the files through the reception
// pipeline, shows channel 0 after each, and ends with one line about what went wrong.
#pragma once

#include "context/context.h"
#include "station/file_import.h"
#include "station/reception_pipeline.h"
#include "uplink/satnogs_db_page.h"
#include "view/import_dialogs.h"
#include "view/record_browser.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QMimeData;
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

class WindowImport final : private station::ImportObserver {
public:
    WindowImport(context::Context& context, station::ReceptionPipeline& pipeline,
                 const ImportControls& controls, FileChooser chooseKissFiles,
                 FileChooser chooseSatnogsFiles);

    // "Open KISS File" and "Open SatNOGS CSV": the menu entry names the kind of every file,
    // whatever its name. A cancelled dialog imports the last chosen files again.
    void openKissFiles();
    void openSatnogsFiles();
    // Files named without a dialog: a ".csv" file is read as a SatNOGS export, any other as a
    // KISS file, all in one import in sorted order. They become the last chosen files, and one
    // that cannot be read is named in the status line with the reason.
    void importFiles(std::vector<std::string> utf8Paths);
    // Frames fetched from SatNOGS DB, page by page, shown as an import of them would show them:
    // the first page empties the views and the history as an import does. They come from no
    // file, so the exports have no input file to name them after (as a live session).
    void beginFetchedFrames();
    void importFetchedPage(const uplink::SatnogsDbPage& page);
    // Keeps the dialogs' folder in settingsFile across runs.
    void keepImportFolderIn(const QString& settingsFile);

    // The KISS files and SatNOGS exports of a drop; none for a drop of anything else.
    [[nodiscard]] static std::vector<std::string> droppedFiles(const QMimeData& data);

private:
    void openFiles(const FileChooser& choose, station::ImportKind kind);
    void prepareImport();
    // Imports the last chosen files; the unreadable ones are named only when asked.
    void importLastSelection(bool isUnreadableShown);
    void selectFirstChannel();

    bool beforeFile(const station::ImportFile& file) override;
    bool afterFile(const station::ImportFile& file, std::error_code readError) override;

    context::Context& m_context;
    station::ReceptionPipeline& m_pipeline;
    ImportControls m_controls;
    FileChooser m_chooseKissFiles;
    FileChooser m_chooseSatnogsFiles;
    std::vector<station::ImportFile> m_lastSelection; // sorted, as imported
    ImportFolderMemory m_importFolder;
    // One file's decoding and its channel 0 show one record, once.
    std::optional<RecordBrowser::ShowOnce> m_fileShowOnce;
};

} // namespace takahe::view
