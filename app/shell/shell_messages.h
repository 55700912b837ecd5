// Message boxes of the shell. Every text shown also goes to the debug output as a trace line
// ("quorvi: message: ..."), and when the environment variable QUORVI_MESSAGE_TIMEOUT_MS is set
// (tests only) a box closes itself after that many milliseconds with its escape button.
#pragma once

#include <QMessageBox>
#include <QString>

// Shows a modal box and returns the button pressed.
QMessageBox::StandardButton ShowShellMessage(
    QWidget* pParent, const QString& text, const QString& caption,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
    QMessageBox::Icon icon = QMessageBox::Information);

// Milliseconds after which shell dialogs close themselves; -1 when they wait for the user.
int ShellDialogTimeoutMs();

// A trace line on the debug output.
void ShellTrace(const QString& line);
