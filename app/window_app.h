// The window program as main() runs it once the command line asks for a window: the settings
// applied, live reception started, the window shown and the named files imported. Tests start
// the very same assembly.
#pragma once

#include "app/window_command_line.h"
#include "context/context.h"
#include "view/main_window.h"

namespace takahe::app {

// The application object's name, version, desktop entry and icon; once it exists.
void describeApplication();

class WindowApp {
public:
    // inputs: what tests put in place of the user's keys and dialogs.
    explicit WindowApp(const WindowStart& start, view::UserInputs inputs = {});
    WindowApp(const WindowApp&) = delete;
    WindowApp& operator=(const WindowApp&) = delete;

    [[nodiscard]] context::Context& context() noexcept { return m_context; }
    [[nodiscard]] view::MainWindow& window() noexcept { return m_window; }

private:
    context::Context m_context;
    view::MainWindow m_window;
};

} // namespace takahe::app
