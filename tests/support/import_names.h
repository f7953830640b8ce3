// The names a file may carry where the window takes files (command line, drop, open dialogs):
// both extensions in every spelling of case the tests try, and names of neither kind.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace takahe::test {

// The kind a name gives a file named without a dialog.
enum class NamedKind : std::uint8_t {
    Kiss,          // ".kss" in any case
    SatnogsExport, // ".csv" in any case
    Neither,       // read as a KISS file when named, refused when dropped
};

struct ImportName {
    std::string_view testName; // letters only, fit for a test's name
    std::string_view fileName;
    NamedKind kind;
};

// Failure output names the file.
inline void PrintTo(const ImportName& name, std::ostream* os) {
    *os << name.fileName;
}

inline constexpr std::array ImportNames{
    ImportName{"KssLower", "pass.kss", NamedKind::Kiss},
    ImportName{"KssUpper", "pass.KSS", NamedKind::Kiss},
    ImportName{"KssFirstUpper", "pass.Kss", NamedKind::Kiss},
    ImportName{"KssMiddleUpper", "pass.kSs", NamedKind::Kiss},
    ImportName{"KssLastUpper", "pass.ksS", NamedKind::Kiss},
    ImportName{"CsvLower", "frames.csv", NamedKind::SatnogsExport},
    ImportName{"CsvUpper", "frames.CSV", NamedKind::SatnogsExport},
    ImportName{"CsvFirstUpper", "frames.Csv", NamedKind::SatnogsExport},
    ImportName{"CsvMiddleUpper", "frames.cSv", NamedKind::SatnogsExport},
    ImportName{"CsvLastUpper", "frames.csV", NamedKind::SatnogsExport},
    ImportName{"OtherExtension", "notes.txt", NamedKind::Neither},
    ImportName{"NoExtension", "pass", NamedKind::Neither},
    ImportName{"CsvBeforeTheExtension", "frames.csv.txt", NamedKind::Neither},
};

} // namespace takahe::test
