#include "view/about_dialog.h"

#include "view/control_style.h"
#include "view/window_geometry.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

// Resources of a static library must be registered by hand, from the global namespace.
static void registerAboutResources() {
    Q_INIT_RESOURCE(about);
}

namespace takahe::view {
namespace {

constexpr QSize AboutSizePixels{8550 / TwipsPerPixel, 4950 / TwipsPerPixel};
constexpr double TitlePoints = 13.5;

const char* const Disclaimer =
    "THIS SOFTWARE IS PROVIDED BY THE AUTHOR \"AS IS\" AND ANY EXPRESS OR IMPLIED WARRANTIES, "
    "INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A "
    "PARTICULAR PURPOSE, ARE DISCLAIMED. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY DAMAGES "
    "OF ANY KIND, DIRECT, INDIRECT, INCIDENTAL, SPECIAL OR CONSEQUENTIAL, HOWEVER CAUSED, ARISING "
    "IN ANY WAY OUT OF THE USE OR PERFORMANCE OF THIS SOFTWARE, EVEN IF ADVISED OF THE "
    "POSSIBILITY OF SUCH DAMAGE.";

QLabel* makeLabel(QWidget& parent, const QString& text, TwipsRect twips) {
    auto* label = new QLabel(text, &parent);
    label->setGeometry(toPixels(twips));
    return label;
}

QFont arialFont() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(FormFontPoints);
    return font;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent, const QString& settingsSource) : QDialog(parent) {
    registerAboutResources();
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    // A plain window, not a dialog: window managers keep a dialog above the program's other
    // windows, and the main window must be able to come in front of the box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(AboutSizePixels);
    setFont(sansFont());
    setAutoFillBackground(true);
    setPalette(formPalette(AboutBackground));

    QLabel* title =
        makeLabel(*this, QStringLiteral("TAKAHE-7 Telemetry Decoder"), {120, 120, 4335, 375});
    title->setFont(sansFont(TitlePoints));

    auto* versionFrame = new QFrame(this);
    versionFrame->setFrameShape(QFrame::Box);
    versionFrame->setGeometry(toPixels({120, 1440, 3495, 615}));
    QLabel* version =
        makeLabel(*versionFrame, QString::fromLatin1(VersionLine), {120, 240, 3135, 255});
    version->setAlignment(Qt::AlignCenter);

    // Between the version and the disclaimer, where the form left room. A path too long for
    // the line can still be read in full from the tip or selected and copied.
    QLabel* settings = makeLabel(*this, settingsSource, {120, 2160, 5775, 615});
    settings->setObjectName(QStringLiteral("SettingsSource"));
    settings->setToolTip(settingsSource);
    settings->setWordWrap(true);
    settings->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    settings->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QLabel* disclaimer = makeLabel(*this, QString::fromLatin1(Disclaimer), {120, 2880, 5775, 1935});
    disclaimer->setFont(arialFont());
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setColour(*disclaimer, QPalette::WindowText, DimText);

    QLabel* picture = makeLabel(*this, QString(), {6120, 240, 2355, 4500});
    picture->setPixmap(QPixmap(QStringLiteral(":/about/about_picture.png")));
}

AboutBox::AboutBox(QWidget& mainWindow) : QObject(&mainWindow), m_mainWindow(mainWindow) {}

AboutBox::~AboutBox() = default;

void AboutBox::show(const QString& settingsSource) {
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->setWindowState(m_dialog->windowState() & ~Qt::WindowMinimized);
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // A window of its own, without an owner the window manager would keep it above.
    m_dialog = std::make_unique<AboutDialog>(nullptr, settingsSource);
    m_dialog->move(m_mainWindow.frameGeometry().center() - m_dialog->rect().center());
    // Closed boxes go once the close has returned, unless a new one has taken their place.
    connect(
        m_dialog.get(), &QDialog::finished, this,
        [this, closed = m_dialog.get()] {
            if (m_dialog.get() == closed) m_dialog.reset();
        },
        Qt::QueuedConnection);
    m_dialog->show();
}

void AboutBox::close() {
    if (m_dialog) m_dialog->close();
}

} // namespace takahe::view
