// The headless decoder's per-type CSV files: the header of a type's channel range, then one row
// per decoded frame. A file decode replaces them; the live decoder appends to them.
#pragma once

#include "decoding/frame_type.h"
#include "decoding/telemetry_history.h"
#include "export/file_writing.h"

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace takahe::exporting {

// Empty when rows of type may be appended to the file at path: it is missing, empty, or
// opens with the header line this program writes. Otherwise "<path>: <reason>".
[[nodiscard]] std::string appendRefusal(const std::filesystem::path& path,
                                        decoding::FrameType type);

class TypeCsvFile {
public:
    explicit TypeCsvFile(decoding::FrameType type) : m_type(type) {}

    // Rows go to a temporary file beside path; commit() puts it in place of any file there,
    // and a file never committed leaves nothing behind.
    [[nodiscard]] bool openReplacing(const std::filesystem::path& path);
    // Rows are added at the end of the file at path; a new or empty file gets the header. A
    // file that opens with any other first line is refused, so two layouts never mix.
    [[nodiscard]] bool openAppending(const std::filesystem::path& path);

    // Rows are buffered; flush() hands them to the system (a live decoder does so per frame).
    [[nodiscard]] bool appendRecord(const decoding::TelemetryRecord& record);
    // A row from the timestamp bytes and the values of the type's channel range.
    [[nodiscard]] bool appendRow(std::string_view rxTimestamp, std::span<const double> rangeValues);
    [[nodiscard]] bool flush();
    // Flushes, syncs and closes; a replacing file is then renamed onto its path.
    [[nodiscard]] bool commit();

    // "<path>: <reason>" of the first failure.
    [[nodiscard]] const std::string& error() const noexcept { return m_error; }

private:
    bool fail(std::error_code error);

    decoding::FrameType m_type;
    std::filesystem::path m_path;
    OutputFile m_file;
    std::string m_pending;
    std::string m_error;
};

// The four files of one output folder, in channel order (OBC, ADB, COMMS, EPS).
class TypeCsvFiles {
public:
    TypeCsvFiles() = default;

    // Creates the folder when missing and opens the four files replacing any that exist.
    [[nodiscard]] bool openReplacing(const std::filesystem::path& folder);
    // Checks all four files before it creates any, so a refused folder is left as it was.
    [[nodiscard]] bool openAppending(const std::filesystem::path& folder);
    // Whether openAppending would accept the files there, creating nothing; a missing folder
    // is fine.
    [[nodiscard]] bool canAppend(const std::filesystem::path& folder);

    [[nodiscard]] bool appendRecord(decoding::FrameType type,
                                    const decoding::TelemetryRecord& record);
    [[nodiscard]] bool appendRow(decoding::FrameType type, std::string_view rxTimestamp,
                                 std::span<const double> rangeValues);
    [[nodiscard]] bool flush();
    [[nodiscard]] bool commit();

    [[nodiscard]] const std::string& error() const noexcept { return m_error; }

private:
    using OpenFile = bool (TypeCsvFile::*)(const std::filesystem::path&);
    bool openAll(const std::filesystem::path& folder, OpenFile openFile);
    bool takeError(const TypeCsvFile& file);

    std::array<TypeCsvFile, 4> m_files{
        TypeCsvFile{decoding::FrameType::Obc}, TypeCsvFile{decoding::FrameType::Adb},
        TypeCsvFile{decoding::FrameType::Comms}, TypeCsvFile{decoding::FrameType::Eps}};
    std::string m_error;
};

} // namespace takahe::exporting
