// A fresh folder per test, removed afterwards, and whole-file reads for comparing exports.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace takahe::testing_support {

class ExportTestFolder {
public:
    ExportTestFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "takahe-export-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~ExportTestFolder() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    ExportTestFolder(const ExportTestFolder&) = delete;
    ExportTestFolder& operator=(const ExportTestFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

[[nodiscard]] inline std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeWholeFile(const std::filesystem::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The lines of a text whose every line ends in CR LF; a rest without CR LF is its own line.
[[nodiscard]] inline std::vector<std::string> crlfLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t end = text.find("\r\n"); end != std::string_view::npos;
         end = text.find("\r\n")) {
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    if (!text.empty()) lines.emplace_back(text);
    return lines;
}

// The fields of one CSV line, each of which ends in ";"; a rest without ";" is its own field.
[[nodiscard]] inline std::vector<std::string> csvFields(std::string_view line) {
    std::vector<std::string> fields;
    for (std::size_t end = line.find(';'); end != std::string_view::npos; end = line.find(';')) {
        fields.emplace_back(line.substr(0, end));
        line.remove_prefix(end + 1);
    }
    if (!line.empty()) fields.emplace_back(line);
    return fields;
}

[[nodiscard]] inline std::size_t entryCount(const std::filesystem::path& folder) {
    std::error_code ignored;
    const auto entries = std::filesystem::directory_iterator(folder, ignored);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

} // namespace takahe::testing_support
