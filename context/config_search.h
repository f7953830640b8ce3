// Which conf.ini the programs read: the file named with --config, else the first that exists of
// the program's folder and the XDG configuration folders; and reading the one chosen.
#pragma once

#include "context/config_ini.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::context {

inline constexpr std::string_view ConfigFileName = "conf.ini";
// The folder of conf.ini under each XDG configuration folder.
inline constexpr std::string_view ConfigSubfolder = "takahe7";
// The archive's file under the user's data folder's takahe7/.
inline constexpr std::string_view ArchiveFileName = "archive.sqlite";

// The environment variables the search reads. An unset variable is empty: the XDG base
// directory rules treat both alike.
struct ConfigEnvironment {
    std::string xdgConfigHome;
    std::string xdgConfigDirs;
    std::string home;
    std::string xdgDataHome{}; // last, so that places naming only the others need not name it

    [[nodiscard]] static ConfigEnvironment ofThisProcess();
};

// What the search starts from.
struct ConfigPlaces {
    std::filesystem::path programFolder; // the executable's folder; empty: not searched
    ConfigEnvironment environment;

    [[nodiscard]] static ConfigPlaces ofThisProcess();
};

// $XDG_CONFIG_HOME, or $HOME/.config when it is unset, empty or relative; empty when neither
// gives an absolute folder.
[[nodiscard]] std::filesystem::path userConfigFolder(const ConfigEnvironment& environment);

// $XDG_DATA_HOME, or $HOME/.local/share when it is unset, empty or relative; empty when neither
// gives an absolute folder.
[[nodiscard]] std::filesystem::path userDataFolder(const ConfigEnvironment& environment);

// The archive the settings name: ARCHIVE_PATH, else archive.sqlite in the user's data folder
// (takahe7/ under it); nullopt with ARCHIVE=NO, or when there is no data folder.
[[nodiscard]] std::optional<std::filesystem::path>
archivePath(const ConfigIni& settings, const ConfigEnvironment& environment);

// The places of conf.ini in the order they are searched when no file is named: the program's
// folder, the user's configuration folder, then each folder of $XDG_CONFIG_DIRS (/etc/xdg when
// unset or empty). Relative entries are skipped, as the XDG rules ask.
[[nodiscard]] std::vector<std::filesystem::path> configSearchPath(const ConfigPlaces& places);

struct LoadedConfig {
    ConfigIni settings;         // all defaults when no file was read
    std::filesystem::path path; // the file chosen; empty when none was named or found
    bool isGiven = false;       // named with --config
    std::string error;          // "<path>: <reason>" when the chosen file could not be read
    // The places looked at, in order, when none was named; a message without a server names
    // them when nothing was found.
    std::vector<std::filesystem::path> searchedFiles;

    [[nodiscard]] bool isRead() const { return !path.empty() && error.empty(); }
};

// A named file is the only one considered; otherwise the first place of the search path where
// something exists is chosen, and the places after it are not looked at. A chosen file that
// cannot be read leaves every default and says why.
[[nodiscard]] LoadedConfig loadConfig(const std::optional<std::filesystem::path>& givenFile,
                                      const ConfigPlaces& places);

// One line for --help and the About box: which file the settings came from.
[[nodiscard]] std::string configSourceText(const LoadedConfig& config);

// The folder of the running executable; empty when the system does not tell.
[[nodiscard]] std::filesystem::path executableFolder();

} // namespace takahe::context
