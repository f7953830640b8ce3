#include "app/decode_team_push.h"

#include "app/decode_options.h"
#include "system/utc_time.h"

#include <array>
#include <unistd.h>

namespace takahe::app {
namespace {

// The pusher keeps its own times (a minute at most between looks, its backoff after a failure);
// the loop asks it this often whether one has come.
constexpr std::chrono::seconds TickEvery{5};

} // namespace

std::string teamStationName(const context::ConfigIni& settings,
                            const std::optional<std::string>& given) {
    if (given) return *given;
    if (settings.teamStation) return *settings.teamStation;
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return "station";
    return name.data();
}

HeadlessTeamPush::HeadlessTeamPush(const std::filesystem::path& archive,
                                   const context::ConfigIni& settings, std::ostream& errors)
    : m_pusher({archive, settings.teamArchive.value_or(std::string()), teamStationName(settings)}),
      m_errors(errors), m_due(std::chrono::steady_clock::now()) {}

void HeadlessTeamPush::tick() {
    m_pusher.tick(system::utcNowMs());
    m_due = std::chrono::steady_clock::now() + TickEvery;
    // A trouble is told once, when it first shows; the status line keeps saying it.
    const std::string& failure = m_pusher.failure();
    if (!failure.empty() && failure != m_told)
        m_errors << DecodeMessagePrefix << failure << "; trying again" << std::endl;
    m_told = failure;
}

std::string HeadlessTeamPush::statusText() const {
    return "team archive: " + m_pusher.statusText();
}

} // namespace takahe::app
