/*
 * Shows modal message boxes and writes each text and its answer to stderr. With a timeout set in
 * the environment, a box is answered by clicking its own button, so the caller gets a normal
 * answer without a user.
 */
#include "shell/shell_messages.h"

#include <QPushButton>
#include <QTimer>
#include <cstdio>

int ShellDialogTimeoutMs() {
    bool bOk = false;
    const int ms = qEnvironmentVariableIntValue("QUORVI_MESSAGE_TIMEOUT_MS", &bOk);
    // An unset variable, one that is no number and a negative one all end as -1: "250" gives 250,
    // "0" gives 0, "abc" and "-5" give -1.
    return bOk && ms >= 0 ? ms : -1;
}

void ShellTrace(const QString& line) {
    const QByteArray text = QStringLiteral("quorvi: %1\n").arg(line).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    std::fflush(stderr);
}

QMessageBox::StandardButton ShowShellMessage(QWidget* pParent, const QString& text,
                                             const QString& caption,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton,
                                             QMessageBox::Icon icon) {
    ShellTrace(QStringLiteral("message: %1").arg(text));
    QMessageBox box(icon, caption, text, buttons, pParent);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    // Escape answers Cancel, else No, else OK.
    for (const auto escape : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok}) {
        if (buttons.testFlag(escape)) {
            // The first match wins: a box with Yes and No has no Cancel, so Escape answers No.
            box.setEscapeButton(escape);
            break;
        }
    }
    const int timeout = ShellDialogTimeoutMs();
    if (timeout >= 0) {
        // The box is the timer's context object, so a timer still pending when the user answers
        // first dies with the box and never touches the dead stack object.
        QTimer::singleShot(timeout, &box, [&box] {
            QAbstractButton* pButton = box.escapeButton();
            if (pButton == nullptr) {
                pButton = box.defaultButton();
            }
            if (pButton != nullptr) {
                // Clicking, rather than just closing, lets clickedButton() report this button
                // below.
                pButton->click();
            } else {
                box.reject();
            }
        });
    }
    box.exec();
    QAbstractButton* pClicked = box.clickedButton();
    const auto answer = pClicked != nullptr ? box.standardButton(pClicked) : QMessageBox::NoButton;
    ShellTrace(QStringLiteral("answer: %1").arg(static_cast<int>(answer)));
    return answer;
}
