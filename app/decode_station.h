// takahe7-decode --station: an unattended ground station as conf.ini describes it. It is the live
// road of --connect --reconnect, --audio-device or both, with a recording per connection, the
// archive and, when asked, SiDS submission, plus status lines and the service manager's
// notifications.
#pragma once

#include "app/decode_options.h"
#include "context/config_search.h"

#include <optional>
#include <ostream>
#include <string_view>

namespace takahe::app {

// The environment variable that shortens the time between status lines to seconds, for the
// tests; a station is meant to follow STATUS_MINUTES.
inline constexpr std::string_view StatusSecondsVariable = "TAKAHE7_STATUS_SECONDS";

// Fills options from conf.ini (options.settings): the server, the sound card, reconnecting, the
// recordings' folder, the archive, SiDS submission with SIDS_SUBMIT=YES and the status interval
// (statusSecondsForTests, when a whole number from 1 up, in place of STATUS_MINUTES). False
// when a setting is missing or invalid, each named on errors with the conf.ini read: a settings
// error, exit status 2.
[[nodiscard]] bool prepareStation(DecodeOptions& options, const context::LoadedConfig& config,
                                  const context::ConfigEnvironment& environment,
                                  std::optional<std::string_view> statusSecondsForTests,
                                  std::ostream& errors);

// Runs until SIGINT or SIGTERM; returns runLiveDecode's exit status.
[[nodiscard]] int runStation(const DecodeOptions& options, std::ostream& log, std::ostream& errors);

} // namespace takahe::app
