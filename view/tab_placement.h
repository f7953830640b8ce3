// Places controls on the pages of a QTabWidget by rectangles measured from the tab control's
// own top left, as the form measured them. The style decides how tall the tab bar is, so the
// controls follow whenever the pages move.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

class QTabWidget;

namespace takahe::view {

class TabPlacement : public QObject {
public:
    explicit TabPlacement(QTabWidget& tabs);

    // control must already be a child of one of the pages.
    void place(QWidget& control, const QRect& rectInTabControl);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        QPointer<QWidget> control;
        QRect rectInTabControl;
    };
    void applyTo(const Placed& placed) const;

    QTabWidget& m_tabs;
    std::vector<Placed> m_placed;
};

} // namespace takahe::view
