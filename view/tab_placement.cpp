/*
 * Keeps controls at rectangles given in the tab widget's coordinates although they are children of
 * its pages. place records each control with its rectangle and watches the control's page; every
 * move or resize of a page places that page's controls again.
 */
#include "view/tab_placement.h"

#include <QEvent>
#include <QTabWidget>
#include <algorithm>

namespace takahe::view {

TabPlacement::TabPlacement(QTabWidget& tabs) : QObject(&tabs), m_tabs(tabs) {}

void TabPlacement::place(QWidget& control, const QRect& rectInTabControl) {
    m_placed.push_back({&control, rectInTabControl});
    if (QWidget* page = control.parentWidget()) page->installEventFilter(this);
    applyTo(m_placed.back());
}

bool TabPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        for (const Placed& placed : m_placed)
            if (placed.control && placed.control->parentWidget() == watched) applyTo(placed);
    }
    return QObject::eventFilter(watched, event);
}

void TabPlacement::applyTo(const Placed& placed) const {
    if (!placed.control) return;
    const QWidget* page = placed.control->parentWidget();
    if (!page) return;
    // A control that the form put in the tab header's last pixels starts at the page's top.
    const QPoint pageOrigin = page->mapTo(&m_tabs, QPoint(0, 0));
    // Example: a rectangle at (10, 30) on a page whose origin is (2, 28) lands at (8, 2); one at y
    // 25 would give -3 and is clamped to 0, keeping its size.
    const QPoint topLeft = placed.rectInTabControl.topLeft() - pageOrigin;
    placed.control->setGeometry(QRect(QPoint(std::max(topLeft.x(), 0), std::max(topLeft.y(), 0)),
                                      placed.rectInTabControl.size()));
}

} // namespace takahe::view
