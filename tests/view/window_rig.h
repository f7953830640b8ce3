// A main window on its own Context whose key state and open dialogs the test decides.
#pragma once

#include "context/context.h"
#include "support/kiss_frames.h"
#include "support/qt_bytes.h"
#include "view/main_window.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QList>
#include <QMimeData>
#include <QObject>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QUrl>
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
    int audioDialogCount = 0;   // "Open Audio..."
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
                                           },
                                           [this](QWidget*, const QString& startFolder) {
                                               ++audioDialogCount;
                                               dialogStartFolder = startFolder;
                                               return nextChoice;
                                           }}) {}

    // Frames straight into the reception pipeline as the bytes of a KISS file, without an
    // import's clearing and channel selection.
    void feed(const std::vector<Bytes>& parts) {
        window.pipeline().receiveKissBytes("", kissStream(parts));
    }

    // A control by its object name; a missing one is a fault of the window under test.
    template <typename Control> Control& control(const QString& objectName) {
        auto* found = window.findChild<Control*>(objectName);
        if (!found) qFatal("no control named %s", qPrintable(objectName));
        return *found;
    }

    QLineEdit& valueBox(int channel) {
        return control<QLineEdit>(QStringLiteral("Text1(%1)").arg(channel));
    }
    QRadioButton& option(int channel) {
        return control<QRadioButton>(QStringLiteral("Option1(%1)").arg(channel));
    }
    QString text(const QString& lineEdit) { return control<QLineEdit>(lineEdit).text(); }
    // The debug log's lines, without their line ends.
    QStringList logLines() {
        const QString log = control<QPlainTextEdit>(QStringLiteral("Text5")).toPlainText();
        return log.isEmpty() ? QStringList() : log.split(QLatin1Char('\n'));
    }

    // Drags the files onto the window and drops them there if the window accepts the drag, as
    // Qt hands a drop only to the widget that accepted the drag's entry. Returns that answer.
    bool dropFiles(const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
        return true;
    }
};

} // namespace takahe::test
