// A stand-in for the main window: the controls that the export commands find by name, laid out
// in a grid, so the export tests need nothing of the real window.
#pragma once

#include "decoding/channel_table.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>

namespace takahe::testing_support {

class ExportFakeWindow : public QMainWindow {
public:
    ExportFakeWindow() {
        auto* area = new QWidget(this); // owned through setCentralWidget
        setCentralWidget(area);
        auto* grid = new QGridLayout(area);
        for (int i = 0; i < decoding::ChannelCount; ++i) {
            const decoding::Channel& channel = decoding::ChannelTable[static_cast<std::size_t>(i)];
            const int row = i / 3;
            const int column = (i % 3) * 3;
            addNamed(grid, new QRadioButton(text(channel.caption), area),
                     QStringLiteral("Option1(%1)").arg(i), row, column);
            addNamed(grid, new QLineEdit(area), QStringLiteral("Text1(%1)").arg(i), row,
                     column + 1);
            addNamed(grid, new QLabel(text(channel.unit), area),
                     QStringLiteral("Label1(%1)").arg(i), row, column + 2);
        }
        const int bottomRow = decoding::ChannelCount / 3 + 1;
        addNamed(grid, new QPushButton(QStringLiteral("S"), area), QStringLiteral("Command1"),
                 bottomRow, 0);
        auto* statusLine = new QLineEdit(area);
        statusLine->setReadOnly(true);
        addNamed(grid, statusLine, QStringLiteral("Text4"), bottomRow, 1, 5);
        auto* barStyle = new QCheckBox(QStringLiteral("B"), area);
        barStyle->setChecked(true);
        addNamed(grid, barStyle, QStringLiteral("Check1"), bottomRow, 8);
    }

    template <class Control> [[nodiscard]] Control& control(const QString& name) {
        auto* found = findChild<Control*>(name);
        Q_ASSERT(found != nullptr);
        return *found;
    }
    [[nodiscard]] QLineEdit& valueBox(int channel) {
        return control<QLineEdit>(QStringLiteral("Text1(%1)").arg(channel));
    }
    [[nodiscard]] QRadioButton& option(int channel) {
        return control<QRadioButton>(QStringLiteral("Option1(%1)").arg(channel));
    }
    [[nodiscard]] QString statusText() {
        return control<QLineEdit>(QStringLiteral("Text4")).text();
    }

private:
    static QString text(std::string_view bytes) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    static void addNamed(QGridLayout* grid, QWidget* control, const QString& name, int row,
                         int column, int columnSpan = 1) {
        control->setObjectName(name);
        grid->addWidget(control, row, column, 1, columnSpan);
    }
};

} // namespace takahe::testing_support
