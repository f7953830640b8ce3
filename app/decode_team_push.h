// A station's pushes to its team's archive (TEAM_ARCHIVE of conf.ini) from the live loop: a look
// for new frames now and then, a few batches at a time, a server that is down told once and
// tried again after the backoff; what waits to be pushed goes into the status line.
#pragma once

#include "app/loop_ticker.h"
#include "archive/team_pusher.h"
#include "context/config_ini.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace takahe::app {

// The station's name in the team archive: the one given, else TEAM_STATION, else the host's.
[[nodiscard]] std::string teamStationName(const context::ConfigIni& settings,
                                          const std::optional<std::string>& given = {});

class HeadlessTeamPush final : public LoopTicker {
public:
    HeadlessTeamPush(const std::filesystem::path& archive, const context::ConfigIni& settings,
                     std::ostream& errors);

    [[nodiscard]] std::chrono::steady_clock::time_point due() const override { return m_due; }
    void tick() override;

    // "team archive: N frames waiting ...", for the status line.
    [[nodiscard]] std::string statusText() const;

private:
    archive::TeamPusher m_pusher;
    std::ostream& m_errors;
    std::chrono::steady_clock::time_point m_due;
    std::string m_told;
};

} // namespace takahe::app
