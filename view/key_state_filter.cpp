/*
 * Notes Shift and right-button presses anywhere in the application and reports, on request,
 * whether one happened since the last request and is still held. The filter only sets two flags;
 * takeNewlyHeldKey combines them with the injected held-state query and clears both.
 */
#include "view/key_state_filter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <utility>

namespace takahe::view {

HeldKeys queryHeldKeys() {
    // Asks the platform for the state now, not the state of the last event processed.
    return {QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier),
            QGuiApplication::mouseButtons().testFlag(Qt::RightButton)};
}

KeyStateFilter::KeyStateFilter(HeldKeysQuery heldKeys, QObject* parent)
    : QObject(parent), m_heldKeys(std::move(heldKeys)) {
    // A QCoreApplication must exist when this is built; the destructor checks again, since the
    // application may be gone first.
    QCoreApplication::instance()->installEventFilter(this);
}

KeyStateFilter::~KeyStateFilter() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

// Shift pressed and released before the query: its flag is set but it is not held, so false, and
// the flag is cleared all the same.
bool KeyStateFilter::takeNewlyHeldKey() {
    const HeldKeys held = m_heldKeys();
    const bool doesShiftCount = m_isShiftPressed && held.isShiftHeld;
    const bool doesRightButtonCount = m_isRightButtonPressed && held.isRightButtonHeld;
    m_isShiftPressed = false;
    m_isRightButtonPressed = false;
    return doesShiftCount || doesRightButtonCount;
}

bool KeyStateFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Auto-repeat of a held key is no new press.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Shift && !key->isAutoRepeat()) m_isShiftPressed = true;
        break;
    }
    case QEvent::MouseButtonPress:
    // A double click counts as a press too.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            m_isRightButtonPressed = true;
        break;
    default:
        break;
    }
    // Nothing is swallowed; every event goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

} // namespace takahe::view
