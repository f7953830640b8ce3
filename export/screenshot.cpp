// QWidget::grab renders the widget tree itself, so overlapping windows never end up in the
// picture, and hidden children are left out.
#include "export/screenshot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMainWindow>
#include <QWidget>
#include <vector>

namespace takahe::exporting {
namespace {

// Restores each control's own visibility, so a button the configuration hid stays hidden even
// when the grab is left early.
class HiddenForGrab {
public:
    explicit HiddenForGrab(std::span<QWidget* const> controls) {
        for (QWidget* control : controls) {
            if (control == nullptr) continue;
            m_controls.push_back({control, control->isHidden()});
            control->hide();
        }
    }
    ~HiddenForGrab() {
        for (const auto& [control, wasHidden] : m_controls) control->setHidden(wasHidden);
    }
    HiddenForGrab(const HiddenForGrab&) = delete;
    HiddenForGrab& operator=(const HiddenForGrab&) = delete;

private:
    struct HiddenControl {
        QWidget* control;
        bool wasHidden;
    };
    std::vector<HiddenControl> m_controls;
};

} // namespace

QWidget& clientArea(QWidget& window) {
    if (auto* mainWindow = qobject_cast<QMainWindow*>(&window);
        mainWindow != nullptr && mainWindow->centralWidget() != nullptr)
        return *mainWindow->centralWidget();
    return window;
}

QImage grabClientArea(QWidget& window, std::span<QWidget* const> hiddenDuringGrab) {
    const HiddenForGrab hidden(hiddenDuringGrab);
    QCoreApplication::processEvents();
    return clientArea(window).grab().toImage();
}

QByteArray bitmapFileBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP")) return {};
    return bytes;
}

} // namespace takahe::exporting
