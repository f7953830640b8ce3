// Simple physics, enough for trends that look right on the charts: no claim to accuracy.
#include "tools/pass_model.h"

#include "decoding/channel_table.h"
#include "decoding/frame_type_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace takahe::tools {
namespace {

constexpr double OrbitSeconds = 5640;      // a 94-minute low orbit
constexpr double EclipseSeconds = 2100;    // of which 35 minutes in the Earth's shadow
constexpr double EclipseExitSeconds = 150; // the recording starts shortly before sunrise
constexpr double PenumbraSeconds = 20;
constexpr double SpinSeconds = 200; // slow tumble about the Z axis

constexpr double PanelFullSunMa = 600;
constexpr double MpptEfficiency = 0.92;
constexpr double BatteryCapacityMah = 2600;
constexpr double BatteryResistanceOhm = 0.15;
constexpr double LoadWatts = 1.9; // buses, transmitter and the EPS itself

// Side order Y+, Y-, X+, X-: the angles of the side normals in the spin plane.
constexpr std::array<double, 4> SideAngles{0, std::numbers::pi, std::numbers::pi / 2,
                                           3 * std::numbers::pi / 2};

// Per unit in channel order (OBC, ADB, COMMS, EPS).
struct UnitHousekeeping {
    double bootCounter;
    double resetCause;
    double uptimeAtStart;
    double totalUptimeAtStart;
    double mcuTempC;
};
constexpr std::array<UnitHousekeeping, 4> Units{{
    {17, 0x000004, 183456, 9832115, 24.0},
    {9, 0x000001, 97310, 9101004, 19.5},
    {23, 0x000102, 183452, 9830551, 27.0},
    {5, 0x000001, 1204889, 10214337, 21.0},
}};
constexpr double NominalStatus = 1;
constexpr double TlmVersion = 3;

double batteryOpenCircuitVolts(double stateOfCharge) {
    return 3.55 + 0.6 * stateOfCharge;
}

} // namespace

PassModel::PassModel(std::uint64_t seed, double passSeconds)
    : m_random(seed), m_passSeconds(std::max(passSeconds, 1.0)) {}

double PassModel::uniform() {
    return static_cast<double>(m_random() >> 11U) * 0x1.0p-53;
}

double PassModel::noise(double amplitude) {
    return (uniform() + uniform() - 1.0) * amplitude;
}

double PassModel::sunlight(double elapsedSeconds) const {
    const double sunSeconds = OrbitSeconds - EclipseSeconds;
    const double intoSun =
        std::fmod(elapsedSeconds - EclipseExitSeconds + OrbitSeconds * 100, OrbitSeconds);
    if (intoSun >= sunSeconds) return 0;
    return std::clamp(std::min(intoSun, sunSeconds - intoSun) / PenumbraSeconds, 0.0, 1.0);
}

PassModel::SideReading PassModel::side(std::size_t sideIndex, double elapsedSeconds) const {
    const double spinAngle = 2 * std::numbers::pi * elapsedSeconds / SpinSeconds;
    const double facing = std::max(0.0, std::cos(spinAngle - SideAngles[sideIndex]));
    const double light = facing * sunlight(elapsedSeconds);
    // A cell's voltage saturates in little light; its current follows the light.
    return {PanelFullSunMa * light, 5.1 * (1 - std::exp(-12 * light))};
}

void PassModel::advanceTo(double elapsedSeconds) {
    const double step = std::max(0.0, elapsedSeconds - m_now);
    m_now = std::max(m_now, elapsedSeconds);
    const double sun = sunlight(m_now);

    double solarWatts = 0;
    for (std::size_t i = 0; i < SideAngles.size(); ++i) {
        const SideReading reading = side(i, m_now);
        solarWatts += reading.panelCurrentMa / 1000 * MpptEfficiency *
                      batteryOpenCircuitVolts(m_stateOfCharge);
        const double facing = reading.panelCurrentMa / PanelFullSunMa;
        const double targetC = -18 + sun * (20 + 35 * facing);
        m_panelTempC[i] += (targetC - m_panelTempC[i]) * (1 - std::exp(-step / 300));
    }
    const double batteryMa =
        (solarWatts - LoadWatts) / batteryOpenCircuitVolts(m_stateOfCharge) * 1000;
    m_stateOfCharge =
        std::clamp(m_stateOfCharge + batteryMa * step / 3600 / BatteryCapacityMah, 0.05, 1.0);
    m_batteryTempC += (6 + 8 * sun - m_batteryTempC) * (1 - std::exp(-step / 1800));
}

ChannelValues PassModel::sample(decoding::FrameType type, double elapsedSeconds) {
    advanceTo(elapsedSeconds);
    ChannelValues values{};
    fillHousekeeping(type, elapsedSeconds, values);
    switch (type) {
    case decoding::FrameType::Obc:
        fillObc(values);
        break;
    case decoding::FrameType::Adb:
        fillAdb(values);
        break;
    case decoding::FrameType::Comms:
        fillComms(elapsedSeconds, values);
        break;
    case decoding::FrameType::Eps:
        fillEps(elapsedSeconds, values);
        break;
    }
    return values;
}

void PassModel::fillHousekeeping(decoding::FrameType type, double elapsedSeconds,
                                 ChannelValues& values) {
    const UnitHousekeeping& unit = Units[decoding::frameTypeSlot(type)];
    const auto first = static_cast<std::size_t>(decoding::channelRange(type).first);
    values[first + 0] = NominalStatus;
    values[first + 1] = unit.bootCounter;
    values[first + 2] = unit.resetCause;
    values[first + 3] = std::floor(unit.uptimeAtStart + elapsedSeconds);
    values[first + 4] = std::floor(unit.totalUptimeAtStart + elapsedSeconds);
    values[first + 5] = TlmVersion;
    values[first + 6] = unit.mcuTempC + 3 * sunlight(elapsedSeconds) + noise(0.4);
}

void PassModel::fillObc(ChannelValues& values) {
    values[7] = 0x0F;               // Sensor Status: all four sensors answer
    values[8] = 3.3 + noise(0.006); // Bus Voltage
    values[9] = 118 + noise(6);     // Bus Current
}

void PassModel::fillAdb(ChannelValues& values) {
    values[18] = 0x07;               // ADB Sensor
    values[19] = 42 + noise(3);      // ADB Current
    values[20] = 3.3 + noise(0.006); // ADB Voltage
    values[21] = 17.5 + noise(0.3);  // ADB Temp
}

void PassModel::fillComms(double elapsedSeconds, ChannelValues& values) {
    const double elevation =
        std::sin(std::numbers::pi * std::clamp(elapsedSeconds / m_passSeconds, 0.0, 1.0));
    values[29] = 0x03;                               // COMMS Sensor
    values[30] = 3.3 + noise(0.006);                 // COMMS Voltage
    values[31] = 96 + noise(4);                      // COMMS Current
    values[32] = 28 + noise(0.3);                    // the COMMS board temperature
    values[33] = -113 + 24 * elevation + noise(1.5); // Receiver RSSI, dBm
    values[34] = 5000 + noise(12);                   // TX Voltage, carried in millivolts
    values[35] = 230 + noise(8);                     // TX Current
    values[36] = 5.0 + noise(0.01);                  // PA Voltage
    values[37] = 205 + noise(6);                     // PA Current
    values[38] = 31 + 2 * elevation + noise(0.3);    // Phasing Board Temp
}

void PassModel::fillEps(double elapsedSeconds, ChannelValues& values) {
    const double openCircuit = batteryOpenCircuitVolts(m_stateOfCharge);
    double solarWatts = 0;
    std::array<SideReading, 4> sides{};
    for (std::size_t i = 0; i < sides.size(); ++i) {
        sides[i] = side(i, elapsedSeconds);
        solarWatts += sides[i].panelCurrentMa / 1000 * MpptEfficiency * openCircuit;
    }
    const double batteryMa = (solarWatts - LoadWatts) / openCircuit * 1000;
    const double batteryVolts = openCircuit + batteryMa / 1000 * BatteryResistanceOhm;

    values[47] = batteryMa > 0 ? 0x3F : 0x1F; // Status word: bit 5 set while charging
    values[48] = 38 + noise(2);               // int INA Current
    values[49] = 3.3 + noise(0.004);          // int INA Voltage
    values[50] = LoadWatts / batteryVolts * 1000 + noise(5); // unreg INA Curr
    values[51] = batteryVolts - 0.02 + noise(0.003);
    values[52] = batteryVolts + noise(0.002);          // Battery GG Volt
    values[53] = batteryVolts + noise(0.003);          // Battery INA Volt
    values[54] = batteryMa + noise(4);                 // Battery INA Curr
    values[55] = m_stateOfCharge * BatteryCapacityMah; // Batt GG Capacity
    values[56] = m_batteryTempC + noise(0.2);          // Batt GG Temp
    values[57] = m_batteryTempC + 0.4 + noise(0.2);    // Batt TMP20 Temp
    // Buses 4 down to 1: currents, then voltages.
    constexpr std::array<double, 4> BusMa{20, 40, 300, 95};
    constexpr std::array<double, 4> BusVolts{0, 3.3, 5.0, 3.3}; // bus 4 is the battery
    for (std::size_t bus = 0; bus < 4; ++bus) {
        values[58 + bus] = BusMa[bus] + noise(BusMa[bus] * 0.05);
        values[62 + bus] = (bus == 0 ? batteryVolts - 0.03 : BusVolts[bus]) + noise(0.005);
    }
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const bool isLit = sides[i].panelVolts > 1;
        const double panelMa = std::max(0.0, sides[i].panelCurrentMa + noise(2));
        values[66 + i] = panelMa;                                               // Panel Curr
        values[70 + i] = std::max(0.0, sides[i].panelVolts + noise(0.01));      // Panel Volt
        values[74 + i] = m_panelTempC[i] + noise(0.2);                          // Panel Temp
        values[78 + i] = panelMa * MpptEfficiency;                              // MPPT Curr
        values[82 + i] = isLit ? batteryVolts + 0.12 : sides[i].panelVolts / 2; // MPPT Volt
        values[86 + i] = panelMa * 0.98;                                        // Cell Curr
        if (90 + i < decoding::ChannelCount - 1)
            values[90 + i] = std::max(0.0, sides[i].panelVolts / 2 + noise(0.005)); // Cell Volt
    }
}

} // namespace takahe::tools
