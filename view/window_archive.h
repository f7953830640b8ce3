// The window's archive: the file the settings name, opened at start; every frame the window
// receives, imports or fetches stored through a tap on the reception pipeline; and the line
// under the chart that says what the archive holds, or why there is none. Without an archive
// (ARCHIVE=NO, a file that is refused, no data folder) the session view works on.
#pragma once

#include "archive/archive.h"
#include "station/archive_tap.h"
#include "station/station.h"

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;

namespace takahe::view {

class StationStatus;

struct ArchiveControls {
    QLabel& archiveLine;   // ArchiveLine
    QLineEdit& statusLine; // Text4: the archive's trouble, once
    StationStatus& status; // the status bar's archive field
};

class WindowArchive : public QObject, private station::ReceptionTap {
    Q_OBJECT
public:
    WindowArchive(station::Station& station, const ArchiveControls& controls, QObject* parent);
    ~WindowArchive() override;

    // Opens the archive at path; nullopt keeps none, for offReason ("ARCHIVE=NO").
    void open(const std::optional<std::filesystem::path>& path, const QString& offReason);

    // None while there is no archive.
    [[nodiscard]] archive::Archive* archive() noexcept;
    [[nodiscard]] const station::ArchiveCounts* counts() const noexcept;
    // Why there is no archive, or what went wrong with it last.
    [[nodiscard]] const QString& lineText() const noexcept { return m_lineText; }

    // Reads the archive's counts again and shows them.
    void showLine();

signals:
    // Frames were stored: what is charted from the archive may have changed.
    void framesStored();
    // Another archive, or none, took the place of the last: nothing read from it stays valid.
    void archiveReplaced();

private:
    void readEnded() override;
    void frameReceived(const acquisition::ReceivedFrame& /*frame*/) override {}
    void close();
    void setLine(const QString& text, bool isWarning, const QString& fieldText);

    station::Station& m_station;
    ArchiveControls m_controls;
    std::optional<archive::Archive> m_archive;
    std::unique_ptr<station::ArchiveTap> m_tap; // the station's archive while it is open
    QTimer* m_lineDelay;                        // child: one look at the counts per burst
    QString m_lineText;
    bool m_isStored = false; // frames reached the tap since the line was last shown
};

} // namespace takahe::view
