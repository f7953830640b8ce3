/*
 * Builds the modal span dialog behind both span questions, and passes the folder question to the
 * standard folder picker. askSpan stacks a note, two UTC date-time rows made by addEnd, a problem
 * label and OK/Cancel in one form. OK reads both ends through SpanEnd::value and accepts only a
 * span in order, so a reversed span keeps the dialog open with a message. The custom span has
 * fixed ends; the fetch span puts a check box before each end so that either may be left open.
 */
#include "view/archive_dialogs.h"

#include "system/utc_time.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace takahe::view {
namespace {

// One day in milliseconds: when the initial start is open, the start edit proposes a day before
// now.
constexpr std::int64_t DayMs = 86'400'000;

// A UTC date and time to the second; the edit shows what it holds, whatever the desktop's zone.
QDateTimeEdit* makeUtcEdit(QWidget& parent, std::int64_t utcMs, const QString& accessibleName) {
    auto* edit = new QDateTimeEdit(&parent);
    // The spec and the value are both UTC, so the edit shows the UTC time and reads back the same
    // instant.
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    edit->setCalendarPopup(true);
    edit->setDateTime(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
    edit->setAccessibleName(accessibleName);
    return edit;
}

// One row per end: a check box that says whether the end is set, and its time.
struct SpanEnd {
    QCheckBox* isSet;
    QDateTimeEdit* time;

    // Without a check box the end is always set; with one, an unchecked box means open, whatever
    // the edit holds.
    [[nodiscard]] std::optional<std::int64_t> value() const {
        if (isSet != nullptr && !isSet->isChecked()) return std::nullopt;
        return time->dateTime().toMSecsSinceEpoch();
    }
};

SpanEnd addEnd(QDialog& dialog, QFormLayout& form, const QString& name,
               std::optional<std::int64_t> initial, std::int64_t fallbackMs, bool isOptional) {
    // The edit starts at the initial end, or at fallbackMs when that end is open; a fixed end has
    // no check box and isSet stays null.
    SpanEnd end{nullptr, makeUtcEdit(dialog, initial.value_or(fallbackMs), name)};
    if (!isOptional) {
        form.addRow(name, end.time);
        return end;
    }
    end.isSet = new QCheckBox(name, &dialog);
    // The box and the edit start in step with initial, and toggling keeps the edit enabled only
    // while the end is set.
    end.isSet->setChecked(initial.has_value());
    end.time->setEnabled(initial.has_value());
    QObject::connect(end.isSet, &QCheckBox::toggled, end.time, &QWidget::setEnabled);
    form.addRow(end.isSet, end.time);
    return end;
}

std::optional<AskedSpan> askSpan(QWidget* parent, const QString& title, const QString& note,
                                 const AskedSpan& initial, bool isOptional) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* form = new QFormLayout(&dialog);
    auto* explanation = new QLabel(note, &dialog);
    explanation->setWordWrap(true);
    form->addRow(explanation);
    // Now is read once so both fallbacks share it: an empty initial span proposes the last 24
    // hours.
    const std::int64_t now = system::utcNowMs();
    const SpanEnd from = addEnd(dialog, *form, QStringLiteral("From (UTC)"), initial.fromMs,
                                now - DayMs, isOptional);
    const SpanEnd to =
        addEnd(dialog, *form, QStringLiteral("To (UTC)"), initial.toMs, now, isOptional);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* problem = new QLabel(&dialog);
    form->addRow(problem);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The lambda captures locals by reference; exec below runs the dialog to its end before they
    // go out of scope.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const std::optional<std::int64_t> fromMs = from.value();
        const std::optional<std::int64_t> toMs = to.value();
        // Equal ends count as out of order, so from 1000 and to 1000 are refused; an open end
        // skips the check.
        if (fromMs && toMs && *fromMs >= *toMs) {
            problem->setText(QStringLiteral("The span must end after it starts."));
            return;
        }
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The ends are read again after exec, while the dialog and its edits still exist.
    return AskedSpan{from.value(), to.value()};
}

} // namespace

std::optional<AskedSpan> askCustomSpanInDialog(QWidget* parent, const AskedSpan& initial) {
    // false: both ends are fixed, with no check boxes.
    return askSpan(parent, QStringLiteral("Custom span"),
                   QStringLiteral("Chart the archive from one UTC time to another."), initial,
                   false);
}

std::optional<AskedSpan> askFetchSpanInDialog(QWidget* parent, const AskedSpan& initial) {
    // true: each end gets a check box and may be left open.
    return askSpan(parent, QStringLiteral("Fetch from SatNOGS DB"),
                   QStringLiteral("The frames that SatNOGS DB received in this span (UTC). "
                                  "Without a start, everything up to the end; without an end, "
                                  "everything up to now."),
                   initial, true);
}

QString chooseExportFolderInDialog(QWidget* parent) {
    // Cancelling gives an empty text, as FolderChooser expects.
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Export span as CSV"));
}

} // namespace takahe::view
