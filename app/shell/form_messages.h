// Message boxes and Yes/No questions of the windows. They go through two hooks so that
// window tests can answer them; by default they are plain modal message boxes.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Shows an information box with an OK button.
using CMessageHook =
    std::function<void(QWidget* parent, const QString& text, const QString& caption)>;
// Asks a Yes/No question; true for Yes.
using CQuestionHook =
    std::function<bool(QWidget* parent, const QString& text, const QString& caption)>;

void FormMessage(QWidget* parent, const QString& text, const QString& caption = QString());
bool FormQuestion(QWidget* parent, const QString& text, const QString& caption = QString());

// An empty function restores the message box.
void SetFormMessageHook(CMessageHook hook);
void SetFormQuestionHook(CQuestionHook hook);
