// A main window on its own Context whose key state and open dialogs the test decides.
#pragma once

#include "context/context.h"
#include "support/qt_bytes.h"
#include "view/main_window.h"

#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace takahe::test {

struct WindowRig {
    context::Context context;
    view::HeldKeys heldKeys;
    // What either open dialog answers; nullopt is a cancel.
    std::optional<std::vector<std::string>> nextChoice;
    int dialogCount = 0;        // "Open KISS File"
    int satnogsDialogCount = 0; // "Open SatNOGS CSV"
    QString dialogStartFolder;  // where the last dialog was asked to open
    view::MainWindow window;

    WindowRig()
        : window(context, view::UserInputs{[this] { return heldKeys; },
                                           [this](QWidget*, const QString& startFolder) {
                                               ++dialogCount;
                                               dialogStartFolder = startFolder;
                                               return nextChoice;
                                           },
                                           [this](QWidget*, const QString& startFolder) {
                                               ++satnogsDialogCount;
                                               dialogStartFolder = startFolder;
                                               return nextChoice;
                                           }}) {}

    // Frames straight into the frame layer, as a file import hands them over.
    void feed(const std::vector<Bytes>& parts) {
        for (const Bytes& part : parts) window.frameHandler().handleFileFrame(part);
    }

    // A control by its object name; a missing one is a fault of the window under test.
    template <typename Control> Control& control(const QString& objectName) {
        auto* found = window.findChild<Control*>(objectName);
        if (!found) qFatal("no control named %s", qPrintable(objectName));
        return *found;
    }
};

} // namespace takahe::test
