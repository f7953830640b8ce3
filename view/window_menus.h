// The menu bar: "File", "TLM File" and the directly chosen "Info".
#pragma once

class QAction;
class QMenuBar;

namespace takahe::view {

struct WindowMenus {
    QAction* openKissFile;   // MnuOpenKISSFile
    QAction* openServerLog;  // MnuOpenServerLog: SatNOGS DB frame exports
    QAction* openAudio;      // MnuOpenAudio: the receiver's audio, demodulated
    QAction* fetchSatnogsDb; // MnuFetchSatnogsDb: the network's frames into the archive
    QAction* exit;           // MenuFileExit
    QAction* writeCsvFile;   // WriteCSVFile
    QAction* writeTlmFile;   // WriteTLMFile
    QAction* info;           // MnuInfo
};

[[nodiscard]] WindowMenus buildWindowMenus(QMenuBar& menuBar);

} // namespace takahe::view
