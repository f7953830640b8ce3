#include "view/app_icon.h"

#include <array>

// Resources of a static library must be registered by hand, from the global namespace.
static void registerIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace takahe::view {
namespace {

// The sizes packaging/icons holds, as rendered by scripts/make-icons.sh.
constexpr std::array IconSizes{16, 22, 24, 32, 48, 64, 128, 256};

} // namespace

QIcon applicationIcon() {
    registerIconResources();
    QIcon icon;
    for (const int size : IconSizes)
        icon.addFile(QStringLiteral(":/icons/takahe7-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace takahe::view
