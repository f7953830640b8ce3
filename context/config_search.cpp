// The XDG base directory rules decide the user and system folders; the program's folder comes
// first so that a program run from its build or a portable folder keeps its own settings.
#include "context/config_search.h"

#include "system/file_reading.h"

#include <cstdlib>
#include <system_error>

namespace takahe::context {
namespace {

// The only system folder searched when XDG_CONFIG_DIRS is unset or empty. configSearchPath splits
// it like any other colon list.
constexpr std::string_view DefaultSystemConfigFolders = "/etc/xdg";

// getenv gives null for an unset variable, which becomes an empty string. Unset and set-to-empty
// are then handled alike everywhere below.
std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// A relative or empty folder becomes an empty path, and callers take an empty path as "not given".
// For example, "config" and "" both give empty, while "/home/a" is kept.
std::filesystem::path absoluteOrEmpty(std::string_view folder) {
    std::filesystem::path path(folder);
    return path.is_absolute() ? path : std::filesystem::path();
}

// For example, /home/a/.config gives /home/a/.config/takahe7/conf.ini.
std::filesystem::path configFileIn(const std::filesystem::path& xdgFolder) {
    return xdgFolder / ConfigSubfolder / ConfigFileName;
}

// Builds the "<path>: <reason>" form that LoadedConfig::error holds.
std::string reasonText(const std::filesystem::path& path, std::string_view reason) {
    return path.string() + ": " + std::string(reason);
}

// The whole file, or the reason it could not be had. Only a regular file is read: a FIFO or a
// device named by mistake would block or never end.
std::optional<std::string> readConfigText(const std::filesystem::path& path, std::string& error) {
    // The error_code overload reports a missing file or a denied lookup here instead of throwing.
    // status follows symlinks, so a link to a regular file is read.
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(path, statusError);
    if (statusError) {
        error = reasonText(path, statusError.message());
        return std::nullopt;
    }
    // A directory gets the system's own "is a directory" wording rather than the generic reason
    // below.
    if (std::filesystem::is_directory(status)) {
        error = reasonText(path, std::make_error_code(std::errc::is_a_directory).message());
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = reasonText(path, "not a regular file");
        return std::nullopt;
    }
    std::string text;
    // A non-zero error_code means the read failed. Any text gathered so far is dropped, so a
    // partly read file is never parsed.
    if (const std::error_code readError =
            system::readFileInBlocks(path, [&text](std::span<const std::uint8_t> block) {
                // Bytes are appended unchanged; line endings are left for parseConfigIni to
                // handle.
                text.append(reinterpret_cast<const char*>(block.data()), block.size());
            })) {
        error = reasonText(path, readError.message());
        return std::nullopt;
    }
    return text;
}

// Any error counts as absent, so a dangling symlink or a path that cannot be looked at is skipped
// in the search.
bool isPresent(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

// The values are in the member order of ConfigEnvironment: config home, config dirs, home, then
// data home.
ConfigEnvironment ConfigEnvironment::ofThisProcess() {
    return {environmentText("XDG_CONFIG_HOME"), environmentText("XDG_CONFIG_DIRS"),
            environmentText("HOME"), environmentText("XDG_DATA_HOME")};
}

ConfigPlaces ConfigPlaces::ofThisProcess() {
    return {executableFolder(), ConfigEnvironment::ofThisProcess()};
}

// For example, XDG_CONFIG_HOME="rel" with HOME=/home/a gives /home/a/.config.
std::filesystem::path userConfigFolder(const ConfigEnvironment& environment) {
    if (std::filesystem::path folder = absoluteOrEmpty(environment.xdgConfigHome); !folder.empty())
        return folder;
    if (const std::filesystem::path home = absoluteOrEmpty(environment.home); !home.empty())
        return home / ".config";
    return {};
}

std::filesystem::path userDataFolder(const ConfigEnvironment& environment) {
    if (std::filesystem::path folder = absoluteOrEmpty(environment.xdgDataHome); !folder.empty())
        return folder;
    if (const std::filesystem::path home = absoluteOrEmpty(environment.home); !home.empty())
        return home / ".local" / "share";
    return {};
}

// ARCHIVE=NO is tested first, so it wins over an ARCHIVE_PATH that is also set. ARCHIVE_PATH is
// taken as written, without any check that it is absolute.
std::optional<std::filesystem::path> archivePath(const ConfigIni& settings,
                                                 const ConfigEnvironment& environment) {
    if (!settings.isArchiving) return std::nullopt;
    if (settings.archivePath) return std::filesystem::path(*settings.archivePath);
    const std::filesystem::path data = userDataFolder(environment);
    if (data.empty()) return std::nullopt;
    return data / ConfigSubfolder / ArchiveFileName;
}

// The program's folder holds conf.ini directly. The XDG folders hold it under takahe7/.
std::vector<std::filesystem::path> configSearchPath(const ConfigPlaces& places) {
    std::vector<std::filesystem::path> paths;
    if (!places.programFolder.empty()) paths.push_back(places.programFolder / ConfigFileName);
    if (const std::filesystem::path user = userConfigFolder(places.environment); !user.empty())
        paths.push_back(configFileIn(user));

    // For example, "/a::rel:/b" yields /a and /b: the empty entry and "rel" are both dropped by
    // absoluteOrEmpty.
    std::string_view systemFolders = places.environment.xdgConfigDirs;
    if (systemFolders.empty()) systemFolders = DefaultSystemConfigFolders;
    while (!systemFolders.empty()) {
        const std::size_t colon = systemFolders.find(':');
        const std::string_view folder = systemFolders.substr(0, colon);
        if (const std::filesystem::path system = absoluteOrEmpty(folder); !system.empty())
            paths.push_back(configFileIn(system));
        // The last entry has no colon after it. A trailing colon leaves an empty view, which ends
        // the loop.
        if (colon == std::string_view::npos) break;
        systemFolders.remove_prefix(colon + 1);
    }
    return paths;
}

LoadedConfig loadConfig(const std::optional<std::filesystem::path>& givenFile,
                        const ConfigPlaces& places) {
    LoadedConfig loaded;
    if (givenFile) {
        loaded.path = *givenFile;
        loaded.isGiven = true;
    } else {
        // Each candidate is recorded before it is tested, so searchedFiles ends with the chosen
        // file when one exists.
        for (std::filesystem::path& candidate : configSearchPath(places)) {
            loaded.searchedFiles.push_back(candidate);
            // Only existence is tested here. An existing directory or unreadable file still ends
            // the search, and readConfigText then reports why it was not read.
            if (!isPresent(candidate)) continue;
            loaded.path = std::move(candidate);
            break;
        }
    }
    // With nothing named or found, the settings stay at their defaults and error stays empty.
    if (loaded.path.empty()) return loaded;
    if (const std::optional<std::string> text = readConfigText(loaded.path, loaded.error))
        loaded.settings = parseConfigIni(*text);
    return loaded;
}

// The checks run in order: no file, then a read error, then the file read.
std::string configSourceText(const LoadedConfig& config) {
    if (config.path.empty()) return "Settings: no conf.ini found, defaults in use";
    if (!config.error.empty())
        return "Settings: could not read " + config.error + ", defaults in use";
    return "Settings: " + config.path.string();
}

// This reads the /proc/self/exe link, which exists on Linux. On failure the empty path makes
// configSearchPath skip the program's folder.
std::filesystem::path executableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

} // namespace takahe::context
