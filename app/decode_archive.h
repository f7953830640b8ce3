// The headless programs' archive: which file takahe7-decode's --archive means, opening it before
// anything is decoded (or, for a station, again and again until it opens), the archive tap of
// takahe7-decode and takahe7-archive with its trouble on standard error as it comes, and the
// summary lines.
#pragma once

#include "app/decode_options.h"
#include "app/loop_ticker.h"
#include "archive/archive.h"
#include "context/config_search.h"
#include "station/archive_tap.h"
#include "station/reception_tap.h"
#include "system/backoff.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace takahe::app {

// Sets options.archive when --archive asks for an archive: the file it names, else ARCHIVE_PATH
// of conf.ini, else the default one in the user's data folder. False when there is none to be
// had (no data folder): said on errors, a settings error.
[[nodiscard]] bool prepareArchive(DecodeOptions& options,
                                  const context::ConfigEnvironment& environment,
                                  std::ostream& errors);

// What to do when the archive cannot be opened at the start.
enum class ArchiveOpening : std::uint8_t {
    Refuse,     // say why and do not start: a command run by a person
    KeepTrying, // receive without it and try again with the backoff: an unattended station
};

// The archive's frames, and its counts; while a station waits for its archive, the frames
// received are counted as not archived (the recording keeps them).
class HeadlessArchive final : public station::ReceptionTap, public LoopTicker {
public:
    // Opens the archive at path. With Refuse, error() says why not, naming the file; with
    // KeepTrying, error() stays empty, the reason is told on errors and in waitReason(), and
    // tick() tries again once due().
    HeadlessArchive(const std::filesystem::path& path, std::ostream& errors,
                    ArchiveOpening opening = ArchiveOpening::Refuse);

    // How a program tells the archive's troubles: prefix, the archive's message, tail.
    struct Voice {
        std::string_view prefix;
        std::string_view troubleTail;
    };
    // An archive the caller opened (takahe7-archive add and fetch), its troubles told in voice.
    HeadlessArchive(archive::Archive& archive, std::ostream& errors, Voice voice);
    HeadlessArchive(const HeadlessArchive&) = delete;
    HeadlessArchive& operator=(const HeadlessArchive&) = delete;

    // "" when the archive is open, or is being waited for.
    [[nodiscard]] const std::string& error() const noexcept { return m_error; }
    [[nodiscard]] bool isOpen() const noexcept { return m_tap.has_value(); }
    // Why the last attempt failed while the archive is waited for; "" once it is open.
    [[nodiscard]] const std::string& waitReason() const noexcept { return m_waitReason; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }

    // The tap's counts, the frames received while waiting among those lost.
    [[nodiscard]] station::ArchiveCounts counts() const;
    // The last add or commit failed.
    [[nodiscard]] bool isFailing() const noexcept { return m_tap && m_tap->isFailing(); }
    // An add or commit failed at least once: frames may be missing from the archive.
    [[nodiscard]] bool hasFailed() const noexcept { return m_hasFailed; }

    void frameReceived(const acquisition::ReceivedFrame& frame) override;
    void readEnded() override;

    // The next attempt while waiting; nothing is due once the archive is open.
    [[nodiscard]] std::chrono::steady_clock::time_point due() const override;
    void tick() override;

    // Commits what is pending and writes the summary lines on errors. True when every frame
    // handed on is in the archive.
    [[nodiscard]] bool finish();

private:
    // Opens the archive; on failure, the reason.
    std::string open();
    void attach(archive::Archive& store);

    std::filesystem::path m_path;
    std::ostream& m_errors;
    std::string m_error;
    std::string m_waitReason;
    Voice m_voice;
    std::optional<archive::Archive> m_archive; // none for an archive the caller opened
    std::optional<station::ArchiveTap> m_tap;
    system::Backoff m_backoff;
    std::chrono::steady_clock::time_point m_nextAttempt;
    std::uint64_t m_framesWhileWaiting = 0;
    bool m_hasFailed = false;
};

// "Archive: 12 frames added, 3 receptions added, 0 already archived (<path>)".
[[nodiscard]] std::string archiveSummaryText(const station::ArchiveCounts& counts,
                                             const std::filesystem::path& path);

} // namespace takahe::app
