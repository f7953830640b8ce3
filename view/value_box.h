// A channel's value box (Text1(i)): an editable line whose text is always the full value, drawn
// whole in a smaller font when the form's font is too wide for the box, or elided as a last resort.
#pragma once

#include <QFont>
#include <QLineEdit>
#include <QString>
#include <optional>

namespace takahe::view {

// Below this the digits of the form's sans-serif face stop being legible at 96 dpi.
inline constexpr double SmallestValuePoints = 6.0;
inline constexpr double ValueShrinkStepPoints = 0.25;

struct ValueFit {
    QString text; // the whole text, or the text elided at the right
    QFont font;
    [[nodiscard]] bool isWhole(const QString& fullText) const { return text == fullText; }
};

// The largest font from font's size down to SmallestValuePoints in which text takes at most
// widthPx; at the smallest size, the text elided to widthPx.
[[nodiscard]] ValueFit fitValueText(const QString& text, const QFont& font, double widthPx);

class ValueBox : public QLineEdit {
    Q_OBJECT
public:
    explicit ValueBox(QWidget* parent = nullptr);

    // What the box shows of its text while nobody edits it; text() stays the full value for
    // the report, copying and editing, and the tooltip always carries it too.
    [[nodiscard]] ValueFit shownFit() const;
    // Where a line edit puts its text in this box, and the width the text may take there
    // without the line scrolling.
    [[nodiscard]] QRect textRect() const;
    [[nodiscard]] double textRoomPx() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followText(const QString& text);

    mutable std::optional<ValueFit> m_fit; // of the current text, font and size
};

} // namespace takahe::view
