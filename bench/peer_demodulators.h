// The public demodulators that the bench measures ours against, run as the programs they are
// on a WAV file: direwolf's atest and gr-satellites (through the peers' compatibility shim for
// GNU Radio 3.10). What each prints is read back into the AX.25 frames it decoded.
#pragma once

#include "demodulation/demodulator.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::bench {

using Bytes = std::vector<std::uint8_t>;

enum class Peer : std::uint8_t { Direwolf, GrSatellites };

struct PeerRow {
    Peer peer;
    std::string_view name; // as the table heads its column
};

// Row i describes Peer i.
inline constexpr PeerRow PeerTable[] = {
    {Peer::Direwolf, "direwolf"},
    {Peer::GrSatellites, "gr-satellites"},
};

struct PeerRun {
    std::optional<std::string> failure; // set when the program did not run to a normal end
    std::vector<Bytes> frames;          // AX.25 without FCS, in the order printed
    double wallSeconds = 0;
    double cpuSeconds = 0; // its own and its children's, user and system
};

// How the peers are found on this machine; a peer that is missing says why.
class PeerPrograms {
public:
    // peersFolder holds grs_compat.py and the SatYAML files of the generic test satellites;
    // scratch takes the output of a probe.
    PeerPrograms(std::filesystem::path peersFolder, const std::filesystem::path& scratch);

    [[nodiscard]] const std::optional<std::string>& missing(Peer peer) const noexcept {
        return m_missing[static_cast<std::size_t>(peer)];
    }
    // Runs peer on the WAV file (16-bit mono at sampleRate); its output goes to scratch.
    [[nodiscard]] PeerRun run(Peer peer, demodulation::Mode mode, const std::filesystem::path& wav,
                              int sampleRate, const std::filesystem::path& scratch) const;

private:
    [[nodiscard]] std::vector<std::string> command(Peer peer, demodulation::Mode mode,
                                                   const std::filesystem::path& wav, int sampleRate,
                                                   const std::filesystem::path& kissOut) const;

    std::filesystem::path m_peersFolder;
    std::filesystem::path m_atest;
    std::filesystem::path m_grSatellites;
    std::filesystem::path m_python; // the interpreter of gr_satellites' own #! line
    std::optional<std::string> m_missing[std::size(PeerTable)];
};

// The frames of atest -h's hex dumps ("  000:  a8 8a ...  ascii"), terminal colours and all.
[[nodiscard]] std::vector<Bytes> framesOfAtestDump(std::string_view output);
// The data frames (command byte 0) of a KISS file, without the command byte; gr-satellites'
// timestamp frames and anything else are left out.
[[nodiscard]] std::vector<Bytes> dataFramesOfKiss(std::span<const std::uint8_t> kiss);

} // namespace takahe::bench
