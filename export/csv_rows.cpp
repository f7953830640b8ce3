// Line building shared by the OBC export and the per-type files of the headless command.
#include "export/csv_rows.h"

#include "decoding/value_text.h"

namespace takahe::exporting {

void appendCsvHeader(std::string& out, std::span<const std::string_view> captions) {
    out += "time;";
    for (const std::string_view caption : captions) {
        out += caption;
        out += ';';
    }
    out += "\r\n";
}

void appendCsvRow(std::string& out, std::string_view rxTimestamp, std::span<const double> values,
                  std::string_view decimalSeparator) {
    out += rxTimestamp;
    out += ';';
    for (const double value : values) {
        out += decoding::valueText(value, decimalSeparator);
        out += ';';
    }
    out += "\r\n";
}

} // namespace takahe::exporting
