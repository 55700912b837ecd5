/*
 * Keeps the language number as given but chooses the text table by the effective one: 7 stays 7 in
 * g_nLanguage and selects English.
 */
#include "shell/language.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "platform/shared_flags.h"
#include "shell/string_table.h"

int EffectiveLanguage(int nLanguage) {
    return (nLanguage >= kLanguagePolish && nLanguage <= kLanguageItalian) ? nLanguage
                                                                           : kLanguageEnglish;
}

void SetLanguage(int nLanguage) {
    g_nLanguage = nLanguage;
    SetStringTableLanguage(EffectiveLanguage(nLanguage));
    if (QApplication::instance() == nullptr) {
        return;
    }
    // QWidget passes this event on to its children, so top-level widgets suffice.
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        QEvent event(QEvent::LanguageChange);
        QApplication::sendEvent(pWidget, &event);
    }
}
