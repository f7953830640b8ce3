// Temporary folders and the readers of written files.
#include "support/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace takahe::test {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "takahe-test-XXXXXX").string();
    // mkdtemp swaps the six X's in place for a unique suffix and creates the folder for its owner
    // only; a failure throws with the errno text.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::strerror(errno));
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    namespace fs = std::filesystem;
    // Every error lands here and is dropped, so the destructor never throws and carries on past
    // whatever it cannot reach.
    std::error_code ignored;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Each subfolder gets its owner rights back when the iterator reaches it, before increment
    // descends into it, so remove_all can list and unlink what a test left in a read-only folder;
    // linked folders are skipped because permissions would follow the link outside.
    for (auto entry = fs::recursive_directory_iterator(m_path, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(m_path, ignored);
}

int permissionBits(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return -1;
    // The mask keeps the set-ID and sticky bits along with rwx and drops the file type: a plain
    // 0644 file gives 420.
    return static_cast<int>(status.st_mode & 07777);
}

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that fails to open leaves both iterators equal at once, so the result is empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeWholeFile(const std::filesystem::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With an error code, an unreadable folder gives an empty list rather than an exception;
    // sorting then removes the file system's own order.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> crlfLines(std::string_view text) {
    std::vector<std::string> lines;
    // "a\r\nb" gives "a" and "b"; a trailing CR LF adds no empty last line.
    for (std::size_t end = text.find("\r\n"); end != std::string_view::npos;
         end = text.find("\r\n")) {
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    if (!text.empty()) lines.emplace_back(text);
    return lines;
}

std::size_t crLfLineCount(std::string_view text) {
    std::size_t count = 0;
    // Searching on from at + 2 counts "\r\n\r\n" as two, and a lone CR or LF not at all.
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 2))
        ++count;
    return count;
}

std::vector<std::string> csvFields(std::string_view line) {
    std::vector<std::string> fields;
    // Empty fields are kept: ";5;" gives "" and "5".
    for (std::size_t end = line.find(';'); end != std::string_view::npos; end = line.find(';')) {
        fields.emplace_back(line.substr(0, end));
        line.remove_prefix(end + 1);
    }
    if (!line.empty()) fields.emplace_back(line);
    return fields;
}

std::vector<std::string> csvRows(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t start = text.find("\r\n");
    while (start != std::string::npos && start + 2 < text.size()) {
        const std::size_t end = text.find("\r\n", start + 2);
        // The length end - start covers the row and its own CR LF: in "h\r\nA;\r\n", start 1 and
        // end 5 give "A;\r\n"; a last row without CR LF runs to the end of the text.
        rows.push_back(text.substr(start + 2, end == std::string::npos ? end : end - start));
        start = end;
    }
    return rows;
}

bool isUtcNowText(std::string_view text) {
    constexpr std::string_view Shape = "dddd-dd-dd dd:dd:dd.ddd";
    if (text.size() != Shape.size()) return false;
    for (std::size_t i = 0; i < Shape.size(); ++i) {
        const bool isDigit = text[i] >= '0' && text[i] <= '9';
        if (Shape[i] == 'd' ? !isDigit : text[i] != Shape[i]) return false;
    }
    return true;
}

} // namespace takahe::test
