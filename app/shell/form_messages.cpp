/*
 * Sends each message or question to its installed hook if there is one, otherwise to a modal
 * QMessageBox. The hooks are function-local statics shared by the whole process, so one stays in
 * force until it is replaced.
 */
#include "shell/form_messages.h"

#include <QMessageBox>

namespace {
CMessageHook& MessageHook() {
    static CMessageHook s_hook;
    return s_hook;
}
CQuestionHook& QuestionHook() {
    static CQuestionHook s_hook;
    return s_hook;
}
}  // namespace

void FormMessage(QWidget* parent, const QString& text, const QString& caption) {
    if (MessageHook()) {
        MessageHook()(parent, text, caption);
        return;
    }
    QMessageBox::information(parent, caption, text);
}

bool FormQuestion(QWidget* parent, const QString& text, const QString& caption) {
    if (QuestionHook()) {
        return QuestionHook()(parent, text, caption);
    }
    // Escape gives false, as only Yes compares equal.
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void SetFormMessageHook(CMessageHook hook) {
    MessageHook() = std::move(hook);
}
void SetFormQuestionHook(CQuestionHook hook) {
    QuestionHook() = std::move(hook);
}
