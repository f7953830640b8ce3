#include "view/value_box.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace takahe::view {
namespace {

// QLineEdit keeps its text this far inside the style's contents rectangle, and scrolls once the
// text and the cursor after it (one pixel of gap, one of cursor) no longer fit.
constexpr int LineEditMarginXPx = 2;
constexpr int LineEditMarginYPx = 1;
constexpr double CursorRoomPx = 2;

[[nodiscard]] bool fits(const QString& text, const QFont& font, double widthPx) {
    return QFontMetricsF(font).horizontalAdvance(text) <= widthPx;
}

} // namespace

ValueFit fitValueText(const QString& text, const QFont& font, double widthPx) {
    if (fits(text, font, widthPx)) return {text, font};
    if (font.pointSizeF() <= 0) // sized in pixels: no point scale to step down
        return {QFontMetricsF(font).elidedText(text, Qt::ElideRight, widthPx), font};
    QFont smaller = font;
    for (double points = font.pointSizeF() - ValueShrinkStepPoints;
         points >= SmallestValuePoints - 1e-9; points -= ValueShrinkStepPoints) {
        smaller.setPointSizeF(points);
        if (fits(text, smaller, widthPx)) return {text, smaller};
    }
    smaller.setPointSizeF(std::min(font.pointSizeF(), SmallestValuePoints));
    const QFontMetricsF metrics(smaller);
    return {metrics.elidedText(text, Qt::ElideRight, widthPx), smaller};
}

ValueBox::ValueBox(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &ValueBox::followText);
}

void ValueBox::followText(const QString& text) {
    m_fit.reset();
    setToolTip(text);
}

QRect ValueBox::textRect() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    return contents.marginsRemoved(textMargins())
        .adjusted(LineEditMarginXPx, LineEditMarginYPx, -LineEditMarginXPx, -LineEditMarginYPx);
}

double ValueBox::textRoomPx() const {
    return textRect().width() - CursorRoomPx;
}

ValueFit ValueBox::shownFit() const {
    if (!m_fit) m_fit = fitValueText(text(), font(), textRoomPx());
    return *m_fit;
}

void ValueBox::paintEvent(QPaintEvent* event) {
    // While edited, the box scrolls like any line edit, so the cursor can reach every digit.
    const ValueFit fit = shownFit();
    if (hasFocus() || (fit.isWhole(text()) && fit.font == font())) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setFont(fit.font);
    painter.setPen(palette().color(QPalette::Text));
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    painter.drawText(textRect(), static_cast<int>(horizontal | Qt::AlignVCenter), fit.text);
}

void ValueBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) m_fit.reset();
    QLineEdit::changeEvent(event);
}

void ValueBox::resizeEvent(QResizeEvent* event) {
    m_fit.reset();
    QLineEdit::resizeEvent(event);
}

} // namespace takahe::view
