// The program's icon for its windows: the same PNG renderings the desktop's menu shows.
#pragma once

#include <QIcon>

namespace takahe::view {

// Every rendered size, so the window system picks the one it needs; Qt's SVG module is not
// needed for that.
[[nodiscard]] QIcon applicationIcon();

} // namespace takahe::view
