// SPDX-License-Identifier: MIT
#include "widgets/messagebox.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace widgets {

// Builds the box on the stack and runs it in a nested event loop, so timers and other events are
// still handled while the caller waits.
void showMessage(QWidget* parent, const QString& text, const QString& informativeText)
{
    QMessageBox box(parent);
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

}  // namespace widgets
