// Importing a list of files, the same loop for the window and the headless command: KISS
// recordings and SatNOGS exports, each by its kind, in sorted order.
#pragma once

#include "acquisition/satnogs_export.h"
#include "station/audio_import.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace takahe::station {

enum class ImportKind : std::uint8_t { Kiss, SatnogsExport, Audio };

struct ImportFile {
    std::string path;
    ImportKind kind;
};

// A file named without a dialog (command line, drop) is a SatNOGS export when its name ends in
// ".csv" in any case, and a KISS file otherwise.
[[nodiscard]] ImportKind importKindOfName(std::string_view path);

// The paths in the order they are imported (sorted as plain strings), each of its kind.
[[nodiscard]] std::vector<ImportFile>
importOrder(std::vector<std::string> paths,
            const std::function<ImportKind(const std::string&)>& kindOf);

// A file named without a dialog that is audio by its content (or by a name only audio carries) is
// audio; any other is of the kind the user asked for.
[[nodiscard]] ImportKind importKindOfContent(const std::string& path, ImportKind otherwise);

// Files named on a command line in the order of their full paths: each name is made absolute
// first, so the order does not depend on how it was written. Audio is told apart by content;
// the others are all of kind.
[[nodiscard]] std::vector<ImportFile> commandLineImportOrder(const std::vector<std::string>& names,
                                                             ImportKind kind);

// What a front-end does around each file; every hook may end the import.
class ImportObserver {
public:
    virtual ~ImportObserver() = default;
    // Before the file is read; the Context's InputPath names it already.
    virtual bool beforeFile(const ImportFile& /*file*/) { return true; }
    virtual void lineSkipped(const ImportFile& /*file*/, const acquisition::SkippedLine& /*line*/) {
    }
    // Now and then while an audio file is read: false cancels the import.
    virtual bool audioProgress(const ImportFile& /*file*/, std::uint64_t /*samplesRead*/,
                               std::uint64_t /*samplesTotal*/) {
        return true;
    }
    // After an audio file, before afterFile: what was heard in it, or why nothing was.
    virtual void audioRead(const ImportFile& /*file*/, const AudioFileReport& /*report*/) {}
    // After the file, read to its end or not (readError says why not; for an audio file,
    // audioRead has the reason in words).
    virtual bool afterFile(const ImportFile& /*file*/, std::error_code /*readError*/) {
        return true;
    }
};

struct UnreadableFile {
    std::string path;
    std::error_code error;
};

struct FirstSkippedLine {
    std::string path;
    acquisition::SkippedLine line;
};

struct ImportSummary {
    std::size_t filesRead = 0;
    bool isCancelled = false;
    std::vector<UnreadableFile> unreadable;
    std::uint64_t linesSkipped = 0;
    std::optional<FirstSkippedLine> firstSkipped;
};

} // namespace takahe::station
