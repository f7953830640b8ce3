// The service manager's notifications as a manager receives them: a datagram socket of the
// test's own, named to the process in NOTIFY_SOCKET as systemd names its socket to a service.
#include "support/service_manager_socket.h"
#include "system/service_notify.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace takahe::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using system::ServiceNotifier;

// Sets or removes environment variables for the life of the object, then puts back what was
// there before.
class EnvironmentWhileAlive {
public:
    explicit EnvironmentWhileAlive(
        const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* previous = std::getenv(name.c_str());
            m_saved[name] =
                previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
            apply(name, value);
        }
    }
    ~EnvironmentWhileAlive() {
        for (const auto& [name, value] : m_saved) apply(name, value);
    }
    EnvironmentWhileAlive(const EnvironmentWhileAlive&) = delete;
    EnvironmentWhileAlive& operator=(const EnvironmentWhileAlive&) = delete;

private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The manager's end: an AF_UNIX datagram socket bound in a fresh folder.
class ServiceManager : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_manager.isListening()); }

    [[nodiscard]] std::string socketPath() const { return m_manager.path(); }

    // Every datagram sent so far, in order: sd_notify has sent its datagram when it returns.
    [[nodiscard]] std::vector<std::string> received() { return m_manager.received(); }

private:
    ServiceManagerSocket m_manager;
};

using Notification = std::function<system::NotifyFailure(const ServiceNotifier&)>;

struct NotifyCase {
    std::string_view name;
    Notification notify;
    std::string expected;
};
void PrintTo(const NotifyCase& notifyCase, std::ostream* out) {
    *out << notifyCase.name;
}

class ServiceNotification : public ServiceManager,
                            public testing::WithParamInterface<NotifyCase> {};

TEST_P(ServiceNotification, ArrivesAsOneDatagram) {
    const EnvironmentWhileAlive environment({{"NOTIFY_SOCKET", socketPath()}});
    const ServiceNotifier notifier;
    ASSERT_TRUE(notifier.isManaged());
    EXPECT_EQ(GetParam().notify(notifier), std::nullopt);
    EXPECT_EQ(received(), std::vector<std::string>{GetParam().expected});
}

// The two bytes of an "é" on either side of the 1 KiB mark.
const std::string LongStatus = std::string(1023, 'a') + "\xC3\xA9" + "bc";

INSTANTIATE_TEST_SUITE_P(
    Notifications, ServiceNotification,
    testing::Values(
        NotifyCase{"ReadyWithStatus",
                   [](const ServiceNotifier& n) { return n.ready("Receiving localhost:8001"); },
                   "READY=1\nSTATUS=Receiving localhost:8001"},
        NotifyCase{"Status", [](const ServiceNotifier& n) { return n.status("12 frames"); },
                   "STATUS=12 frames"},
        NotifyCase{"StoppingWithStatus",
                   [](const ServiceNotifier& n) { return n.stopping("Sending 3 frames"); },
                   "STOPPING=1\nSTATUS=Sending 3 frames"},
        NotifyCase{"StoppingAlone", [](const ServiceNotifier& n) { return n.stopping(); },
                   "STOPPING=1"},
        // A server's answer in a status line must not become READY=1 or MAINPID= of its own.
        NotifyCase{"ControlCharactersBecomeBlanks",
                   [](const ServiceNotifier& n) {
                       return n.status("400 Bad\r\nREADY=1\nMAINPID=1\t\0x"s);
                   },
                   "STATUS=400 Bad  READY=1 MAINPID=1  x"},
        NotifyCase{"LongStatusCutBeforeTheSplitCharacter",
                   [](const ServiceNotifier& n) { return n.status(LongStatus); },
                   "STATUS=" + std::string(1023, 'a')},
        NotifyCase{"StatusOfExactly1KiBKeptWhole",
                   [](const ServiceNotifier& n) { return n.ready(std::string(1024, 'z')); },
                   "READY=1\nSTATUS=" + std::string(1024, 'z')}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct WatchdogCase {
    std::string_view name;
    std::optional<std::string> watchdogUs;
    std::optional<std::string> watchdogPid; // "self" stands for the test's own process
    std::optional<std::chrono::milliseconds> expectedInterval;
};
void PrintTo(const WatchdogCase& watchdogCase, std::ostream* out) {
    *out << watchdogCase.name;
}

class Watchdog : public ServiceManager, public testing::WithParamInterface<WatchdogCase> {};

// The manager's interval is read as the manager gives it; a keep-alive goes out only when
// there is a watchdog for this process.
TEST_P(Watchdog, KeepAliveIntervalIsHalfTheManagers) {
    const WatchdogCase& watchdog = GetParam();
    std::optional<std::string> pid = watchdog.watchdogPid;
    if (pid == "self") pid = std::to_string(::getpid());
    const EnvironmentWhileAlive environment({{"NOTIFY_SOCKET", socketPath()},
                                             {"WATCHDOG_USEC", watchdog.watchdogUs},
                                             {"WATCHDOG_PID", pid}});
    const ServiceNotifier notifier;
    EXPECT_EQ(notifier.keepAliveInterval(), watchdog.expectedInterval);
    EXPECT_EQ(notifier.keepAlive(), std::nullopt);
    const std::vector<std::string> expected = watchdog.expectedInterval
                                                  ? std::vector<std::string>{"WATCHDOG=1"}
                                                  : std::vector<std::string>{};
    EXPECT_EQ(received(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, Watchdog,
    testing::Values(WatchdogCase{"ForThisProcess", "60000000", "self", 30s},
                    WatchdogCase{"ForAnyProcess", "45000000", std::nullopt, 22500ms},
                    WatchdogCase{"RoundedDown", "3001999", "self", 1500ms},
                    WatchdogCase{"NeverZero", "1", "self", 1ms},
                    // Variables a parent passed on: its watchdog, not this process's.
                    WatchdogCase{"ForAnotherProcess", "60000000", "1", std::nullopt},
                    WatchdogCase{"None", std::nullopt, std::nullopt, std::nullopt},
                    WatchdogCase{"Zero", "0", "self", std::nullopt},
                    WatchdogCase{"NotANumber", "sixty", "self", std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Run by hand or by a plain init system: no call sends anything, none fails, and a watchdog
// left in the environment is not kept alive.
TEST_F(ServiceManager, WithoutNotifySocketNothingIsSent) {
    const EnvironmentWhileAlive environment({{"NOTIFY_SOCKET", std::nullopt},
                                             {"WATCHDOG_USEC", "60000000"},
                                             {"WATCHDOG_PID", std::to_string(::getpid())}});
    const ServiceNotifier notifier;
    EXPECT_FALSE(notifier.isManaged());
    EXPECT_EQ(notifier.keepAliveInterval(), std::nullopt);
    EXPECT_EQ(notifier.ready("Receiving"), std::nullopt);
    EXPECT_EQ(notifier.status("12 frames"), std::nullopt);
    EXPECT_EQ(notifier.keepAlive(), std::nullopt);
    EXPECT_EQ(notifier.stopping("Stopping"), std::nullopt);
    EXPECT_TRUE(received().empty());
}

// A manager that has gone away is an error the caller can report, not a crash or a hang.
TEST_F(ServiceManager, ManagerNotListeningIsReported) {
    const EnvironmentWhileAlive environment({{"NOTIFY_SOCKET", socketPath() + ".gone"}});
    const ServiceNotifier notifier;
    const system::NotifyFailure failure = notifier.ready("Receiving");
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->empty());
}

} // namespace
} // namespace takahe::test
