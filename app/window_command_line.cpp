// QCommandLineParser reads single-dash words as long options, as Qt's own options are written,
// so "-platform offscreen" is one option with its value and never a file named "offscreen".
#include "app/window_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <array>
#include <string_view>

namespace takahe::app {
namespace {

// Prefixes every usage error message.
constexpr std::string_view ProgramName = "takahe7";
// The state the window keeps between runs, beside conf.ini in the user's folder.
constexpr std::string_view StateFileName = "takahe7.conf";

// The options QGuiApplication and QApplication take from the command line themselves.
constexpr std::array<const char*, 13> QtOptionsWithValue{
    "platform",    "platformpluginpath", "platformtheme",
    "plugin",      "qmljsdebugger",      "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",
    "display",     "geometry",           "style",
    "stylesheet"};
// These are registered without a value, so a word after them stays a positional file; the options
// above take the next word as their value.
constexpr std::array<const char*, 4> QtFlagOptions{"reverse", "widgetcount", "nograb", "dograb"};

// The length is passed explicitly because a string_view need not end in a null byte.
QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Lists every place searched, then appends configSourceText for the configuration actually loaded,
// so the help shows which file was read.
QString usageText(const context::ConfigPlaces& places, const context::LoadedConfig& config) {
    QString usage = QStringLiteral(
        "Usage: takahe7 [--config FILE] [FILE.kss...]\n"
        "       takahe7 --help | --version\n"
        "Shows the telemetry of the TAKAHE-7 satellite in a window, live from a KISS server or\n"
        "from KISS recordings (.kss). Recordings named here are imported at start, as if chosen\n"
        "with \"Open KISS File\".\n"
        "\n"
        "  --config FILE   read the settings from FILE instead of searching for conf.ini\n"
        "  -h, --help      show this text\n"
        "  -v, --version   show the version\n"
        "Qt's own options, such as -platform NAME and -style NAME, are accepted too.\n"
        "\n"
        "Without --config, conf.ini is read from the first of these that exists:\n");
    for (const std::filesystem::path& place : context::configSearchPath(places))
        usage += QStringLiteral("  ") + pathText(place) + QLatin1Char('\n');
    usage += text(context::configSourceText(config)) + QLatin1Char('\n');
    return usage;
}

// Leaves start empty, so main prints output and errors and returns exitCode without building a
// window.
WindowLaunch endWith(int exitCode, QString output, QString errors = {}) {
    return {std::nullopt, exitCode, std::move(output), std::move(errors)};
}

// Usage errors exit with status 2 and write only to standard error, with a hint to run --help.
WindowLaunch usageError(const QString& problem) {
    return endWith(2, {},
                   text(ProgramName) + QStringLiteral(": ") + problem +
                       QStringLiteral("\nTry 'takahe7 --help'.\n"));
}

// Resolves relative paths against the current folder now, before the application object exists.
std::string absoluteUtf8Path(const QString& path) {
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(path)).toStdString();
}

} // namespace

WindowLaunch readWindowCommandLine(const QStringList& arguments,
                                   const context::ConfigPlaces& places) {
    QCommandLineParser parser;
    // With this mode, "-platform offscreen" is read as the long option platform with its value.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("FILE"));
    parser.addOptions({help, version, config});
    for (const char* name : QtOptionsWithValue)
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : QtFlagOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    // Unknown options fail here and end with status 2.
    if (!parser.parse(arguments)) return usageError(parser.errorText());
    // When both are given, --version yields to --help, which is handled below.
    if (parser.isSet(version) && !parser.isSet(help))
        return endWith(0, QStringLiteral("takahe7 " TAKAHE_VERSION "\n"));

    std::optional<std::filesystem::path> givenConfig;
    if (parser.isSet(config)) {
        const QString file = parser.value(config);
        // An empty value, as in "--config=", is refused rather than searched for.
        if (file.isEmpty()) return usageError(QStringLiteral("--config needs a file"));
        givenConfig = std::filesystem::path(absoluteUtf8Path(file));
    }
    // The configuration is loaded before --help is answered, so the help text can name the file
    // that was read.
    WindowStart start{context::loadConfig(givenConfig, places),
                      {},
                      rememberedStateFile(places.environment),
                      places.environment};
    if (parser.isSet(help)) return endWith(0, usageText(places, start.config));
    // A load error is fatal only for a file given with --config; otherwise the window opens with
    // whatever loadConfig returned.
    if (start.config.isGiven && !start.config.error.empty())
        return usageError(QStringLiteral("could not read ") + text(start.config.error));

    // Qt's options were consumed above, so every remaining word is a file to import, kept in
    // order.
    for (const QString& file : parser.positionalArguments())
        start.files.push_back(absoluteUtf8Path(file));
    return {std::move(start), 0, {}, {}};
}

// argv[0] is kept because readWindowCommandLine expects the program name first.
QStringList commandLineArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

QString rememberedStateFile(const context::ConfigEnvironment& environment) {
    const std::filesystem::path folder = context::userConfigFolder(environment);
    // An empty result tells the window to keep the import folder nowhere.
    if (folder.empty()) return {};
    // Gives folder / ConfigSubfolder / takahe7.conf.
    return pathText(folder / context::ConfigSubfolder / StateFileName);
}

} // namespace takahe::app
