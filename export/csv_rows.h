// Semicolon-separated lines as the exports write them: every field followed by ";", CR LF.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace takahe::exporting {

// "time;" then every caption followed by ";", then CR LF.
void appendCsvHeader(std::string& out, std::span<const std::string_view> captions);

// The timestamp bytes as they are, ";", then the value text of each value followed by ";",
// then CR LF.
void appendCsvRow(std::string& out, std::string_view rxTimestamp, std::span<const double> values,
                  std::string_view decimalSeparator);

} // namespace takahe::exporting
