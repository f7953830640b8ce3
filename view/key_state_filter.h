// Whether Shift or the right mouse button was newly pressed and is still held when a channel
// is selected. Qt has no query that marks a press since the last query, so an
// application-wide event filter notes the presses and each query consumes them.
#pragma once

#include <QObject>
#include <functional>

namespace takahe::view {

struct HeldKeys {
    bool isShiftHeld = false;
    bool isRightButtonHeld = false;
};
using HeldKeysQuery = std::function<HeldKeys()>;

// What the platform reports as held at this moment.
[[nodiscard]] HeldKeys queryHeldKeys();

class KeyStateFilter : public QObject {
public:
    // Installs itself on the application; heldKeys is replaceable for tests.
    explicit KeyStateFilter(HeldKeysQuery heldKeys, QObject* parent = nullptr);
    ~KeyStateFilter() override;
    KeyStateFilter(const KeyStateFilter&) = delete;
    KeyStateFilter& operator=(const KeyStateFilter&) = delete;

    // True when either key was pressed since the previous query and is held now. Both keys are
    // queried every time, so a key held since before the previous query never counts again.
    [[nodiscard]] bool takeNewlyHeldKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HeldKeysQuery m_heldKeys;
    bool m_isShiftPressed = false;
    bool m_isRightButtonPressed = false;
};

} // namespace takahe::view
