// "Fetch from SatNOGS DB..." in the window against a SatNOGS DB that the test plays on the
// loopback interface: the pages' frames are shown as an import of them would show them and kept
// in the archive once; the next fetch starts two days before the newest frame; Cancel during a
// transfer keeps what was fetched; a refused token is named; settings that are missing are
// named before any request.
#include "support/loopback_http_server.h"
#include "system/hex_text.h"
#include "system/utc_time.h"
#include "tools/sample_pass.h"
#include "view/main_window.h"
#include "view/satnogs_fetch.h"
#include "view/window_archive.h"

#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace takahe::test {
namespace {

constexpr std::string_view Token = "Zq8s3cr3tT0kenF0rTak4he7x9";
constexpr std::size_t PassFrames = 40;
constexpr std::size_t FramesPerPage = 20;
constexpr std::int64_t TwoDaysMs = 2 * 86'400'000;
constexpr int FetchWaitMs = 20'000;

struct Member {
    std::string json;
    std::int64_t ms;
};

// A pass as SatNOGS DB hands it out: newest first.
std::vector<Member> passMembers() {
    std::vector<Member> members;
    tools::forEachPassFrame(
        {.frameCount = PassFrames, .seed = 23},
        [&members](std::size_t, std::uint64_t receivedMs, std::span<const std::uint8_t> frame) {
            const auto ms = static_cast<std::int64_t>(receivedMs);
            members.push_back({R"({"observer":"ZL1ABC-RF82","frame":")" +
                                   system::hexText(frame.subspan(1)) + R"(","timestamp":")" +
                                   system::utcText(system::utcTimeOf(ms), system::UtcShape::Iso) +
                                   R"("})",
                               ms});
        });
    std::reverse(members.begin(), members.end());
    return members;
}

std::string pageBody(const std::vector<Member>& members, std::size_t first) {
    std::string body = "[";
    for (std::size_t i = first; i < std::min(first + FramesPerPage, members.size()); ++i)
        body += (i == first ? "" : ",") + members[i].json;
    return body + "]";
}

} // namespace

class SatnogsFetchTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fetchedFramesAreShownAndKeptOnce();
    void cancelDuringATransferKeepsWhatWasFetched();
    void refusedTokenIsNamed();
    void missingSettingsAreNamedBeforeAnyRequest();

private:
    void useSettings(const std::string& token);
    // Starts a fetch from the menu and waits for its end; the status line's summary.
    QString fetchToTheEnd();
    [[nodiscard]] std::int64_t archivedFrames();
    [[nodiscard]] QString statusLine() const {
        return m_window->findChild<QLineEdit*>(QStringLiteral("Text4"))->text();
    }

    std::unique_ptr<QTemporaryDir> m_scratch;
    std::unique_ptr<LoopbackHttpServer> m_server;
    context::Context m_context;
    std::unique_ptr<view::MainWindow> m_window;
    std::vector<view::AskedSpan> m_initialSpans; // what each question offered
    std::vector<Member> m_members = passMembers();
};

void SatnogsFetchTest::init() {
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->isListening());
    m_initialSpans.clear();
    view::UserInputs inputs;
    inputs.askFetchSpan = [this](QWidget*, const view::AskedSpan& initial) {
        m_initialSpans.push_back(initial);
        return std::optional<view::AskedSpan>(initial);
    };
    m_window = std::make_unique<view::MainWindow>(m_context, std::move(inputs));
    m_window->useArchive(m_scratch->filePath(QStringLiteral("archive.sqlite")).toStdString(), {});
    useSettings(std::string(Token));
}

void SatnogsFetchTest::cleanup() {
    m_window.reset();
    m_server.reset();
    m_scratch.reset();
}

void SatnogsFetchTest::useSettings(const std::string& token) {
    std::string text = "SATNOGS_DB_URL=" + m_server->url("/api/") + "\nSIDS_NORAD_ID=99999\n";
    if (!token.empty()) text += "SATNOGS_DB_TOKEN=" + token + "\n";
    m_window->applyConfiguration(context::parseConfigIni(text));
}

QString SatnogsFetchTest::fetchToTheEnd() {
    QSignalSpy finished(&m_window->satnogsFetch(), &view::SatnogsFetch::finished);
    m_window->fetchFromSatnogsDb();
    if (!m_window->satnogsFetch().isRunning()) return statusLine();
    if (!finished.wait(FetchWaitMs)) return QStringLiteral("the fetch did not end");
    return finished.front().front().toString();
}

std::int64_t SatnogsFetchTest::archivedFrames() {
    auto stats = m_window->archive().archive()->stats();
    return stats ? stats.value().frames : -1;
}

void SatnogsFetchTest::fetchedFramesAreShownAndKeptOnce() {
    const std::string second = m_server->url("/api/telemetry/?page=2");
    m_server->queueAnswers(
        {{200, "OK", pageBody(m_members, 0), {"Link: <" + second + ">; rel=\"next\""}},
         {200, "OK", pageBody(m_members, FramesPerPage), {}}});
    m_context.inputPath = "/passes/earlier-import.kss";
    const QString summary = fetchToTheEnd();
    QCOMPARE(summary, QStringLiteral("SatNOGS DB: 2 pages, 40 frames fetched, 40 new"));
    QCOMPARE(archivedFrames(), static_cast<std::int64_t>(PassFrames));
    // The session views show them as an import would.
    QVERIFY(m_context.history.count(decoding::FrameType::Eps) > 0);
    QVERIFY(!m_window->findChild<QLineEdit*>(QStringLiteral("Text1(0)"))->text().isEmpty());
    // No file was read: the exports name none, so an earlier import's CSV file is safe.
    QVERIFY(m_context.inputPath.empty());
    // A first fetch asks for everything.
    QVERIFY(!m_initialSpans.front().fromMs.has_value());

    // The next fetch offers two days before the newest frame and adds none.
    m_server->queueAnswers({{200, "OK", pageBody(m_members, 0), {}}});
    QCOMPARE(fetchToTheEnd(), QStringLiteral("SatNOGS DB: 1 pages, 20 frames fetched, 0 new"));
    QCOMPARE(m_initialSpans.back().fromMs, m_members.front().ms - TwoDaysMs);
    QCOMPARE(archivedFrames(), static_cast<std::int64_t>(PassFrames));
    for (const HttpRequest& request : m_server->requests())
        QCOMPARE(QString::fromStdString(request.header("authorization")),
                 QStringLiteral("Token %1").arg(QLatin1String(Token.data(), Token.size())));
    QVERIFY(!statusLine().contains(QLatin1String(Token.data(), Token.size())));
}

void SatnogsFetchTest::cancelDuringATransferKeepsWhatWasFetched() {
    const std::string second = m_server->url("/api/telemetry/?page=2");
    m_server->queueAnswers(
        {{200, "OK", pageBody(m_members, 0), {"Link: <" + second + ">; rel=\"next\""}},
         {200, "OK", "", {}, true}});
    QSignalSpy finished(&m_window->satnogsFetch(), &view::SatnogsFetch::finished);
    m_window->fetchFromSatnogsDb();
    QVERIFY(m_window->satnogsFetch().progressDialog() != nullptr);
    QVERIFY(m_server->waitForRequests(2));
    // The first page reaches the window while the second is on its way.
    QTRY_COMPARE(archivedFrames(), static_cast<std::int64_t>(FramesPerPage));
    QTRY_VERIFY(m_window->satnogsFetch().progressDialog()->labelText().contains(
        QStringLiteral("Pages: 1")));
    QTest::mouseClick(m_window->satnogsFetch().progressDialog()->findChild<QPushButton*>(),
                      Qt::LeftButton);
    QVERIFY(finished.wait(FetchWaitMs));
    QVERIFY2(finished.front().front().toString().contains(QStringLiteral("cancelled")),
             qPrintable(finished.front().front().toString()));
    QVERIFY(!m_window->satnogsFetch().isRunning());
    QCOMPARE(archivedFrames(), static_cast<std::int64_t>(FramesPerPage));
}

void SatnogsFetchTest::refusedTokenIsNamed() {
    m_server->queueAnswers({{401, "Unauthorized", "", {}}});
    const QString summary = fetchToTheEnd();
    QVERIFY2(summary.contains(QStringLiteral("SATNOGS_DB_TOKEN")), qPrintable(summary));
    QVERIFY(!summary.contains(QLatin1String(Token.data(), Token.size())));
    QCOMPARE(m_server->requests().size(), std::size_t{1});
}

void SatnogsFetchTest::missingSettingsAreNamedBeforeAnyRequest() {
    useSettings({});
    const QString summary = fetchToTheEnd();
    QVERIFY2(summary.startsWith(QStringLiteral("Fetch from SatNOGS DB: ")) &&
                 summary.contains(QStringLiteral("SATNOGS_DB_TOKEN")),
             qPrintable(summary));
    QVERIFY(m_initialSpans.empty());
    QVERIFY(m_server->requests().empty());
}

} // namespace takahe::test

QTEST_MAIN(takahe::test::SatnogsFetchTest)
#include "satnogs_fetch_test.moc"
