// A fresh folder per test and reading back what a program wrote there: whole files, CR LF
// lines, CSV fields and rows.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {

// A fresh folder, removed with everything in it at the end of the test, even where the test
// took its write permission away.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

// The bytes of the file, or "" when it cannot be read.
[[nodiscard]] std::string readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, std::string_view content);

// The names in folder, sorted; none when it cannot be read.
[[nodiscard]] std::vector<std::string> folderEntries(const std::filesystem::path& folder);

// The lines of a text whose every line ends in CR LF; a rest without CR LF is its own line.
[[nodiscard]] std::vector<std::string> crlfLines(std::string_view text);
// How many CR LF the text holds.
[[nodiscard]] std::size_t crLfLineCount(std::string_view text);
// The fields of one CSV line, each of which ends in ";"; a rest without ";" is its own field.
[[nodiscard]] std::vector<std::string> csvFields(std::string_view line);
// The rows of a CSV file after its header line, each with its CR LF.
[[nodiscard]] std::vector<std::string> csvRows(const std::string& text);
// Whether text is "yyyy-MM-dd HH:mm:ss.zzz", the stamp of a frame received live.
[[nodiscard]] bool isUtcNowText(std::string_view text);

} // namespace takahe::test
