// "File > Fetch from SatNOGS DB...": asks for the span (since the last fetch by default), fetches
// the pages on a thread of its own so the window never waits, and hands each page's frames to
// the window's import, which shows them as an import of them would and stores them in the
// archive. A progress dialog counts pages and frames; its Cancel stops the fetch, and what was
// fetched stays.
#pragma once

#include "context/config_ini.h"
#include "uplink/satnogs_db_page.h"
#include "uplink/satnogs_db_runner.h"
#include "view/archive_dialogs.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class QLineEdit;
class QProgressDialog;
class QWidget;

namespace takahe::view {

class WindowArchive;
class WindowImport;

struct FetchControls {
    QWidget& window;
    QLineEdit& statusLine; // Text4: the fetch's outcome, or the settings' problems
};

class SatnogsFetch : public QObject {
    Q_OBJECT
public:
    SatnogsFetch(const FetchControls& controls, WindowImport& import, WindowArchive& archive,
                 SpanAsker askSpan, QObject* parent);
    // Stops a fetch under way and waits for its thread.
    ~SatnogsFetch() override;

    // The settings the fetch reads: SATNOGS_DB_URL, SATNOGS_DB_TOKEN, SIDS_NORAD_ID.
    void setSettings(const context::ConfigIni& settings) { m_settings = settings; }

    // The menu entry: checks the settings, asks for the span and starts.
    void start();
    void cancel();
    [[nodiscard]] bool isRunning() const noexcept { return m_thread.joinable(); }
    [[nodiscard]] QProgressDialog* progressDialog() const noexcept { return m_progress; }

signals:
    void finished(const QString& summary);

private:
    class Receiver;

    void takePage(const uplink::SatnogsDbPage& page, const uplink::SatnogsDbProgress& progress,
                  const QString& skipped);
    void takeWait(const QString& text);
    void end(const uplink::SatnogsDbFetchResult& result);
    [[nodiscard]] std::uint64_t framesAddedSinceStart() const;

    FetchControls m_controls;
    WindowImport& m_import;
    WindowArchive& m_archive;
    SpanAsker m_askSpan;
    context::ConfigIni m_settings;
    QProgressDialog* m_progress = nullptr; // child of the window while a fetch runs
    std::unique_ptr<uplink::SatnogsDbRunner> m_runner;
    std::unique_ptr<Receiver> m_receiver;
    std::uint64_t m_framesAddedBefore = 0;
    bool m_isFirstPage = true;
    std::thread m_thread; // last: joined before the rest goes
};

} // namespace takahe::view
