// Which conf.ini is read: the places in order for each shape of the environment, and which file
// wins when several exist, on a real folder tree.
#include "context/config_search.h"
#include "support/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace takahe::test {
namespace {

namespace fs = std::filesystem;
using context::ConfigEnvironment;
using context::ConfigPlaces;
using context::LoadedConfig;

// One row of the search-path table: the environment and program folder given to configSearchPath,
// and the exact list of paths it must return, compared as strings and in order.
struct SearchPathCase {
    std::string_view name;
    ConfigEnvironment environment;
    std::string programFolder;
    std::vector<std::string> expected;
};

// Failure output names the row instead of printing its whole environment.
void PrintTo(const SearchPathCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigSearchPath : public testing::TestWithParam<SearchPathCase> {};

// Turns the returned paths into strings so a mismatch prints readable text. Order matters because
// the loader reads the first place that exists.
TEST_P(ConfigSearchPath, ListsThePlacesInOrder) {
    const SearchPathCase& c = GetParam();
    std::vector<std::string> paths;
    // ConfigPlaces takes the program folder first, then the environment. The environment lists
    // config home, config dirs and home in that order, as places() below also shows.
    for (const fs::path& path : context::configSearchPath({c.programFolder, c.environment}))
        paths.push_back(path.string());
    EXPECT_EQ(paths, c.expected);
}

// Rules traced from the rows. The program folder comes first unless it is empty. XDG_CONFIG_HOME
// gives <it>/takahe7 only when it is absolute; otherwise HOME/.config/takahe7 is used, and nothing
// is used when HOME is empty too. Each absolute XDG_CONFIG_DIRS entry gives <entry>/takahe7.
// /etc/xdg appears when the variable is empty, but not when a usable entry remains, so
// ":relative::/sys2:" yields only /sys2.
INSTANTIATE_TEST_SUITE_P(
    Environments, ConfigSearchPath,
    testing::Values(SearchPathCase{"EverythingSet",
                                   {"/cfg", "/sys1:/sys2", "/home/op"},
                                   "/opt/takahe7",
                                   {"/opt/takahe7/conf.ini", "/cfg/takahe7/conf.ini",
                                    "/sys1/takahe7/conf.ini", "/sys2/takahe7/conf.ini"}},
                    SearchPathCase{"DefaultsWhenUnsetOrEmpty",
                                   {"", "", "/home/op"},
                                   "/usr/bin",
                                   {"/usr/bin/conf.ini", "/home/op/.config/takahe7/conf.ini",
                                    "/etc/xdg/takahe7/conf.ini"}},
                    SearchPathCase{"RelativeConfigHomeFallsBackToHome",
                                   {"cfg", "", "/home/op"},
                                   "/usr/bin",
                                   {"/usr/bin/conf.ini", "/home/op/.config/takahe7/conf.ini",
                                    "/etc/xdg/takahe7/conf.ini"}},
                    SearchPathCase{"NoHomeNoUserFolder",
                                   {"", "", ""},
                                   "/usr/bin",
                                   {"/usr/bin/conf.ini", "/etc/xdg/takahe7/conf.ini"}},
                    SearchPathCase{
                        "EmptyAndRelativeSystemEntriesSkipped",
                        {"/cfg", ":relative::/sys2:", "/home/op"},
                        "/usr/bin",
                        {"/usr/bin/conf.ini", "/cfg/takahe7/conf.ini", "/sys2/takahe7/conf.ini"}},
                    SearchPathCase{"NoProgramFolder",
                                   {"/cfg", "/sys1", ""},
                                   "",
                                   {"/cfg/takahe7/conf.ini", "/sys1/takahe7/conf.ini"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The places of the tree every search case starts from; a case decides which hold a conf.ini.
enum class Place { Given, Program, ConfigHome, HomeConfig, System1, System2 };

// One tree row. When isConfigHomeSet or isConfigDirsSet is false, that variable is left empty, so
// the search falls back to HOME/.config or /etc/xdg instead of the tree's folder.
struct FoundCase {
    std::string_view name;
    std::vector<Place> present;
    bool isGiven;                  // --config names the file at Place::Given
    bool isConfigHomeSet;          // XDG_CONFIG_HOME points at the tree's config home
    bool isConfigDirsSet;          // XDG_CONFIG_DIRS lists system1 then system2
    std::optional<Place> expected; // the file read; nullopt: none, defaults
};

// Failure output names the row instead of printing its fields.
void PrintTo(const FoundCase& c, std::ostream* os) {
    *os << c.name;
}

// Each conf.ini names its own place in TCP_PORT, so the settings show which file was read.
int portOf(Place place) {
    // Places count from 0 in declaration order, so Given writes 7000, Program 7001 and so on up to
    // System2 at 7005. Distinct ports let one integer show which file was read.
    return 7000 + static_cast<int>(place);
}

// A scratch tree with a program folder, a home, a config home and two system folders.
class ConfigTree : public testing::Test {
protected:
    // Maps each place to its file in the scratch tree; these match the paths the search builds
    // from places(). Given sits at the tree root, outside every searched folder, so it can only be
    // read when named.
    [[nodiscard]] fs::path fileOf(Place place) const {
        switch (place) {
        case Place::Given:
            return m_root / "station-b.ini";
        case Place::Program:
            return m_root / "bin" / "conf.ini";
        case Place::ConfigHome:
            return m_root / "config-home" / "takahe7" / "conf.ini";
        case Place::HomeConfig:
            return m_root / "home" / ".config" / "takahe7" / "conf.ini";
        case Place::System1:
            return m_root / "system1" / "takahe7" / "conf.ini";
        case Place::System2:
            return m_root / "system2" / "takahe7" / "conf.ini";
        }
        // Reached only for a value outside the enum, and yields an empty path.
        return {};
    }

    // The parent folders are made first because opening the stream does not create them. The file
    // holds a single TCP_PORT line with the place's port.
    void write(Place place) const {
        fs::create_directories(fileOf(place).parent_path());
        std::ofstream(fileOf(place)) << "TCP_PORT=" << portOf(place) << "\n";
    }

    // Builds what the loader sees. The program folder is the tree's bin, created so it exists even
    // without a conf.ini. HOME always points at the tree's home. Each XDG variable is filled only
    // when the row asks. With config dirs left empty the search looks in /etc/xdg rather than the
    // tree, so rows expecting nothing assume the machine has no /etc/xdg/takahe7/conf.ini.
    [[nodiscard]] ConfigPlaces places(const FoundCase& c) const {
        fs::create_directories(m_root / "bin");
        ConfigEnvironment environment{{}, {}, (m_root / "home").string()};
        if (c.isConfigHomeSet) environment.xdgConfigHome = (m_root / "config-home").string();
        if (c.isConfigDirsSet)
            environment.xdgConfigDirs =
                (m_root / "system1").string() + ":" + (m_root / "system2").string();
        return {m_root / "bin", environment};
    }

    // m_folder must stay declared before m_root: members are initialised in declaration order, and
    // m_root binds to the folder's path as it is initialised.
    TemporaryFolder m_folder;
    const fs::path& m_root = m_folder.path();
};

// The tree fixture with a FoundCase parameter; gtest builds one fixture object per row.
class ConfigFound : public ConfigTree, public testing::WithParamInterface<FoundCase> {};

// Writes only the row's files, then loads with or without a named file.
TEST_P(ConfigFound, ReadsTheFirstThatExists) {
    const FoundCase& c = GetParam();
    for (const Place place : c.present) write(place);
    const std::optional<fs::path> given =
        c.isGiven ? std::optional<fs::path>(fileOf(Place::Given)) : std::nullopt;

    const LoadedConfig loaded = context::loadConfig(given, places(c));

    EXPECT_EQ(loaded.isGiven, c.isGiven);
    // Every row expects no error: places without a file are passed over without one.
    EXPECT_EQ(loaded.error, "");
    // With a file expected, the path, port and isRead must all point at it. For example,
    // SystemFoldersInOrder writes System1 and System2 and expects port 7004 from system1. With
    // none expected, the path is empty and tcpPort stays at the default 0.
    if (c.expected) {
        EXPECT_EQ(loaded.path, fileOf(*c.expected));
        EXPECT_EQ(loaded.settings.tcpPort, portOf(*c.expected));
        EXPECT_TRUE(loaded.isRead());
    } else {
        EXPECT_EQ(loaded.path, fs::path());
        EXPECT_EQ(loaded.settings.tcpPort, 0);
        EXPECT_FALSE(loaded.isRead());
    }
}

using enum Place;
// HomeConfigWhenConfigHomeUnset writes a file at config-home but leaves XDG_CONFIG_HOME empty, so
// that file is never a candidate and HOME/.config wins. UnlistedSystemFolderIgnored writes system1
// but leaves XDG_CONFIG_DIRS empty, so the tree's system folders are not searched.
INSTANTIATE_TEST_SUITE_P(
    Trees, ConfigFound,
    testing::Values(
        FoundCase{
            "GivenFileWinsOverAll", {Given, Program, ConfigHome, System1}, true, true, true, Given},
        FoundCase{"ProgramFolderFirst", {Program, ConfigHome, System1}, false, true, true, Program},
        FoundCase{"ConfigHomeBeforeSystem", {ConfigHome, System1}, false, true, true, ConfigHome},
        FoundCase{"HomeConfigWhenConfigHomeUnset",
                  {ConfigHome, HomeConfig, System1},
                  false,
                  false,
                  true,
                  HomeConfig},
        FoundCase{"SystemFoldersInOrder", {System1, System2}, false, true, true, System1},
        FoundCase{"LaterSystemFolder", {System2}, false, true, true, System2},
        FoundCase{"UnlistedSystemFolderIgnored", {System1}, false, true, false, std::nullopt},
        FoundCase{"NoneFound", {}, false, true, true, std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A message without a server names where conf.ini was looked for: every place up to the one
// found, all of them when none was, and none for a named file.
TEST_F(ConfigTree, KeepsThePlacesLookedAt) {
    // Only the row's flags matter here. The expected list runs Program, ConfigHome, System1,
    // System2, with HOME/.config absent because XDG_CONFIG_HOME is set. The program folder exists
    // but holds no conf.ini.
    const FoundCase c{"", {}, false, true, true, std::nullopt};
    const std::vector<fs::path> everyPlace{fileOf(Program), fileOf(ConfigHome), fileOf(System1),
                                           fileOf(System2)};
    EXPECT_EQ(context::loadConfig(std::nullopt, places(c)).searchedFiles, everyPlace);
    // The list now ends with ConfigHome: the found file itself is kept as the last entry.
    write(ConfigHome);
    EXPECT_EQ(context::loadConfig(std::nullopt, places(c)).searchedFiles,
              (std::vector<fs::path>{fileOf(Program), fileOf(ConfigHome)}));
    EXPECT_TRUE(context::loadConfig(fileOf(Given), places(c)).searchedFiles.empty());
}

using ConfigNotRead = ConfigTree;

TEST_F(ConfigNotRead, MissingGivenFileIsNamedWithTheReason) {
    // The program folder's file exists and must be ignored. A named file that is missing ends the
    // load with an error instead of falling back to the search. The expected text is the path, a
    // colon and the system's message for a missing file.
    const FoundCase c{"", {Program}, true, true, true, std::nullopt};
    write(Program);
    const LoadedConfig loaded = context::loadConfig(fileOf(Given), places(c));
    EXPECT_TRUE(loaded.isGiven);
    EXPECT_EQ(loaded.path, fileOf(Given));
    EXPECT_EQ(loaded.error, fileOf(Given).string() + ": No such file or directory");
    EXPECT_EQ(loaded.settings.tcpPort, 0) << "the program folder's file must not stand in";
    EXPECT_FALSE(loaded.isRead());
}

// A place that exists ends the search even when it cannot be read: falling through to another
// file would apply settings the user never meant.
TEST_F(ConfigNotRead, FolderInPlaceOfTheFileStopsTheSearch) {
    // System1 holds a readable file later in the order, while ConfigHome gets a folder named
    // conf.ini. The load must report ConfigHome and its error, and the port stays at the default
    // 0.
    const FoundCase c{"", {System1}, false, true, true, std::nullopt};
    write(System1);
    fs::create_directories(fileOf(ConfigHome));
    const LoadedConfig loaded = context::loadConfig(std::nullopt, places(c));
    EXPECT_EQ(loaded.path, fileOf(ConfigHome));
    EXPECT_EQ(loaded.error, fileOf(ConfigHome).string() + ": Is a directory");
    EXPECT_EQ(loaded.settings.tcpPort, 0);
}

TEST_F(ConfigNotRead, FifoIsNotOpened) {
    const FoundCase c{"", {}, true, true, true, std::nullopt};
    // mkfifo makes a named pipe at the Given path, and ASSERT stops the test if it cannot be made.
    // Opening a pipe for reading blocks until a writer appears, so the loader has to reject it by
    // file type rather than wait.
    ASSERT_EQ(::mkfifo(fileOf(Given).c_str(), 0600), 0);
    const LoadedConfig loaded = context::loadConfig(fileOf(Given), places(c));
    EXPECT_EQ(loaded.error, fileOf(Given).string() + ": not a regular file");
}

// A hand-built LoadedConfig and the line configSourceText must return for it.
struct SourceTextCase {
    std::string_view name;
    LoadedConfig config;
    std::string_view expected;
};

void PrintTo(const SourceTextCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigSourceText : public testing::TestWithParam<SourceTextCase> {};

TEST_P(ConfigSourceText, SaysWhereTheSettingsCameFrom) {
    EXPECT_EQ(context::configSourceText(GetParam().config), GetParam().expected);
}

// The Read and Unreadable rows set the path and, for Unreadable, the error text. That text already
// starts with the path, so the path appears once, after "could not read". NoneFound leaves every
// member empty.
INSTANTIATE_TEST_SUITE_P(
    Sources, ConfigSourceText,
    testing::Values(SourceTextCase{"Read",
                                   {{}, "/home/op/.config/takahe7/conf.ini", false, "", {}},
                                   "Settings: /home/op/.config/takahe7/conf.ini"},
                    SourceTextCase{"NoneFound", {}, "Settings: no conf.ini found, defaults in use"},
                    SourceTextCase{
                        "Unreadable",
                        {{},
                         "/etc/xdg/takahe7/conf.ini",
                         false,
                         "/etc/xdg/takahe7/conf.ini: Permission denied",
                         {}},
                        "Settings: could not read /etc/xdg/takahe7/conf.ini: Permission denied, "
                        "defaults in use"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(ConfigEnvironmentOfThisProcess, ReadsTheThreeVariables) {
    // Saves the real values, sets known ones, reads them, then restores before any check, so later
    // tests see the same environment whether or not these checks pass.
    const ConfigEnvironment saved = ConfigEnvironment::ofThisProcess();
    ::setenv("XDG_CONFIG_HOME", "/scratch/cfg", 1);
    ::unsetenv("XDG_CONFIG_DIRS");
    ::setenv("HOME", "/scratch/home", 1);
    // The unset XDG_CONFIG_DIRS reads back as "". The restore then sets it to an empty value,
    // which the search rows above treat like an unset one.
    const ConfigEnvironment read = ConfigEnvironment::ofThisProcess();
    ::setenv("XDG_CONFIG_HOME", saved.xdgConfigHome.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", saved.xdgConfigDirs.c_str(), 1);
    ::setenv("HOME", saved.home.c_str(), 1);
    EXPECT_EQ(read.xdgConfigHome, "/scratch/cfg");
    EXPECT_EQ(read.xdgConfigDirs, "");
    EXPECT_EQ(read.home, "/scratch/home");
}

TEST(ExecutableFolder, HoldsTheRunningProgram) {
    // context_tests is this test program's own file name, so it must sit in the folder
    // executableFolder returns.
    EXPECT_TRUE(fs::exists(context::executableFolder() / "context_tests"));
}

} // namespace
} // namespace takahe::test
