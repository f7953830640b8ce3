// The situations as the server's reads and the frames each FEND closes. Servers seen in the
// field omit opening FENDs, join frames, split them anywhere (inside an escape too) and, when
// confused, send bytes without any FEND for a long time.
#include "support/delivery_situations.h"

#include "acquisition/kiss_deframer.h"

#include <cstdint>
#include <utility>

namespace takahe::test {
namespace {

using decoding::FrameType;
constexpr std::uint8_t Fend = 0xC0;
constexpr std::uint8_t Fesc = 0xDB;
constexpr std::uint8_t Tfend = 0xDC;
constexpr std::uint8_t Tfesc = 0xDD;

// What stands between the FENDs of a data frame: command byte 0 and the escaped AX.25 bytes.
Bytes kissContent(const Bytes& ax25) {
    return kissEscape(concat({{0x00}, ax25}));
}

ClosedFrame accepted(const Bytes& ax25, std::optional<FrameType> type, std::string rowValues = {}) {
    return {kissContent(ax25), AcceptedFrame{ax25, type, std::move(rowValues)}};
}

ClosedFrame acceptedObc(std::uint8_t status) {
    return accepted(obcAx25Frame(status), FrameType::Obc, obcRowValues(status));
}

ClosedFrame ignored(Bytes kissBytes) {
    return {std::move(kissBytes), std::nullopt};
}

// Bytes without FEND or FESC, as a confused peer might send them.
Bytes noise(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(0x21 + (i * 13) % 0x5E);
    return bytes;
}

Bytes withByteAt(Bytes bytes, std::size_t index, std::uint8_t value) {
    bytes.at(index) = value;
    return bytes;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// An OBC frame of 45 AX.25 bytes whose last fields hold FEND and FESC, each escape followed by
// a raw TFESC or TFEND: "DB DD DC" must give FESC TFEND, never FEND.
Bytes escapesBesideRawSecondBytes() {
    Bytes ax25 = ax25Frame(1, 45);
    ax25[40] = Fend;
    ax25[41] = Fesc;
    ax25[42] = Tfesc;
    ax25[43] = Fesc;
    ax25[44] = Tfend;
    return ax25;
}

const Bytes Eps = ax25Frame(2, 134);
const Bytes Adb = ax25Frame(3, 47);
const Bytes Comms = ax25Frame(4, 59);
const Bytes UnknownType = ax25Frame(7, 60);

std::vector<DeliverySituation> namedSituations() {
    using acquisition::MaxKissFrameBytes;
    const Bytes ax25Of44 = ax25Frame(1, 44);
    const Bytes plainOf45 = ax25Frame(1, 45);
    const Bytes fendInOf45 = withByteAt(ax25Frame(1, 45), 30, Fend);
    const Bytes fendInOf44 = withByteAt(ax25Frame(1, 44), 30, Fend);
    const Bytes besideRaw = escapesBesideRawSecondBytes();
    // The command byte and the AX.25 bytes fill the limit exactly, or pass it by one.
    const Bytes longest = ax25Frame(2, MaxKissFrameBytes - 1);
    const Bytes tooLong = ax25Frame(2, MaxKissFrameBytes);
    const Bytes obc2Wire = kissFrame(obcAx25Frame(2));
    const Bytes epsWire = kissFrame(Eps);
    const Bytes garbage = concat({{Fend},
                                  noise(20),
                                  {Fend, Fend},
                                  noise(7),
                                  {Fend, Fesc, Fend, Fesc, Tfend, Fesc, Fend, 0x33}});

    std::vector<ServerRead> bytePerRead;
    for (const std::uint8_t b : obc2Wire) bytePerRead.push_back({{b}, 0});
    bytePerRead.back().framesAccepted = 1;

    return {
        {"OneFramePerRead",
         {{kissFrame(obcAx25Frame(1)), 1},
          {kissFrame(obcAx25Frame(2)), 1},
          {kissFrame(obcAx25Frame(3)), 1}},
         {acceptedObc(1), acceptedObc(2), acceptedObc(3)}},
        {"SeveralFramesInOneRead",
         {{concat({kissFrame(obcAx25Frame(1)), kissFrame(obcAx25Frame(2)),
                   kissFrame(obcAx25Frame(3))}),
           3}},
         {acceptedObc(1), acceptedObc(2), acceptedObc(3)}},
        // Each type to its own decoder; a type byte that names no decoder is logged only.
        {"EveryTypeInOneRead",
         {{concat({kissFrame(Eps), kissFrame(obcAx25Frame(1)), kissFrame(UnknownType),
                   kissFrame(Comms), kissFrame(Adb)}),
           5}},
         {accepted(Eps, FrameType::Eps), acceptedObc(1), accepted(UnknownType, std::nullopt),
          accepted(Comms, FrameType::Comms), accepted(Adb, FrameType::Adb)}},
        {"FramesSharingOneFend",
         {{concat({{Fend}, kissContent(obcAx25Frame(1)), {Fend}, kissContent(Eps), {Fend}}), 2}},
         {acceptedObc(1), accepted(Eps, FrameType::Eps)}},
        {"OpeningFendOmitted",
         {{slice(kissFrame(obcAx25Frame(1)), 1, kissFrame(obcAx25Frame(1)).size()), 1}},
         {acceptedObc(1)}},
        {"EveryOpeningFendOmitted",
         {{concat({kissContent(obcAx25Frame(1)), {Fend}, kissContent(Eps), {Fend}}), 2}},
         {acceptedObc(1), accepted(Eps, FrameType::Eps)}},
        {"FrameOf45Ax25BytesAccepted",
         {{kissFrame(plainOf45), 1}},
         {accepted(plainOf45, FrameType::Obc)}},
        {"FrameOf44Ax25BytesIgnored",
         {{kissFrame(ax25Of44), 0}, {kissFrame(obcAx25Frame(1)), 1}},
         {ignored(kissContent(ax25Of44)), acceptedObc(1)}},
        // The length counts the frame's own bytes, after un-escaping.
        {"EscapedFendCountsAsOneByte",
         {{kissFrame(fendInOf45), 1}},
         {accepted(fendInOf45, FrameType::Obc)}},
        {"EscapedFendDoesNotLengthenA44ByteFrame",
         {{kissFrame(fendInOf44), 0}, {kissFrame(obcAx25Frame(1)), 1}},
         {ignored(kissContent(fendInOf44)), acceptedObc(1)}},
        {"EscapesBesideRawTfendAndTfesc",
         {{kissFrame(besideRaw), 1}},
         {accepted(besideRaw, FrameType::Obc)}},
        // A stream is taken from its first byte: what comes before the first FEND is a frame.
        {"GarbageBeforeTheFirstFend",
         {{noise(30), 0}, {kissFrame(Adb), 1}},
         {ignored(noise(30)), accepted(Adb, FrameType::Adb)}},
        {"GarbageAndALoneFescBeforeAFrame",
         {{{0x11, 0x22, Fesc, Fend, Fend, 0x33}, 0}, {kissFrame(obcAx25Frame(1)), 1}},
         {ignored({0x11, 0x22, Fesc}), ignored({0x33}), acceptedObc(1)}},
        {"GarbageBetweenFends",
         {{garbage, 0}, {epsWire, 1}},
         {ignored(noise(20)), ignored(noise(7)), ignored({Fesc}), ignored({Fesc, Tfend, Fesc}),
          ignored({0x33}), accepted(Eps, FrameType::Eps)}},
        {"OversizePartialFrameAcrossReads",
         {{concat({{Fend, 0x00}, noise(20000)}), 0},
          {noise(20000), 0},
          {noise(5000), 0},
          {kissFrame(Comms), 1}},
         {accepted(Comms, FrameType::Comms)},
         1},
        {"OversizeRunWithoutFendThenAFrame",
         {{concat({Bytes(40000, 0x55), kissFrame(obcAx25Frame(1))}), 1}},
         {acceptedObc(1)},
         1},
        {"LongestFrameAccepted", {{kissFrame(longest), 1}}, {accepted(longest, FrameType::Eps)}},
        {"FrameOverTheLimitDroppedThenAFrame",
         {{concat({kissFrame(tooLong), kissFrame(obcAx25Frame(1))}), 1}},
         {acceptedObc(1)},
         1},
        // Bytes after the last FEND wait for the rest of their frame.
        {"FrameWithoutClosingFendWaits",
         {{concat({kissFrame(obcAx25Frame(1)), slice(obc2Wire, 0, obc2Wire.size() - 1)}), 1}},
         {acceptedObc(1)}},
        {"FrameSplitOverThreeReads",
         {{slice(epsWire, 0, 2), 0},
          {slice(epsWire, 2, 62), 0},
          {slice(epsWire, 62, epsWire.size()), 1}},
         {accepted(Eps, FrameType::Eps)}},
        {"OneBytePerRead", bytePerRead, {acceptedObc(2)}},
    };
}

// Where a cut after byte `cut` of a frame's KISS form falls, named where it matters.
std::string splitName(const Bytes& wire, std::size_t cut) {
    if (cut == 1) return "SplitAfterOpeningFend";
    if (cut == 2) return "SplitAfterCommandByte";
    if (cut + 1 == wire.size()) return "SplitBeforeClosingFend";
    if (wire[cut - 1] == Fesc && wire[cut] == Tfend) return "SplitInsideEscapedFend";
    if (wire[cut - 1] == Fesc && wire[cut] == Tfesc) return "SplitInsideEscapedFesc";
    return "SplitAfterByte" + std::to_string(cut);
}

// The second frame cut into two reads at every point; the first read also ends a whole frame,
// so that a receiver in another process is seen to have taken it before the rest is sent.
std::vector<DeliverySituation> splitSituations() {
    const Bytes first = kissFrame(obcAx25Frame(1));
    const Bytes wire = kissFrame(obcAx25Frame(2));
    std::vector<DeliverySituation> situations;
    for (std::size_t cut = 1; cut < wire.size(); ++cut)
        situations.push_back(
            {splitName(wire, cut),
             {{concat({first, slice(wire, 0, cut)}), 1}, {slice(wire, cut, wire.size()), 1}},
             {acceptedObc(1), acceptedObc(2)}});
    return situations;
}

} // namespace

std::vector<AcceptedFrame> DeliverySituation::acceptedFrames() const {
    std::vector<AcceptedFrame> frames;
    for (const ClosedFrame& closed : closedFrames)
        if (closed.accepted) frames.push_back(*closed.accepted);
    return frames;
}

const std::vector<DeliverySituation>& deliverySituations() {
    static const std::vector<DeliverySituation> situations = [] {
        std::vector<DeliverySituation> all = namedSituations();
        for (DeliverySituation& split : splitSituations()) all.push_back(std::move(split));
        return all;
    }();
    return situations;
}

} // namespace takahe::test
