// The user-interface language. Setting it makes its text table the current one and sends a
// LanguageChange event to every widget; each window re-sets its captions when it receives one
// (its changeEvent calls its SetTexts).
#pragma once

// Languages: 0 English, 1 Polish, 2 French, 3 Italian; any other number means English.
constexpr int kLanguageEnglish = 0;
constexpr int kLanguagePolish = 1;
constexpr int kLanguageFrench = 2;
constexpr int kLanguageItalian = 3;

// The language a stored number stands for (0-3).
int EffectiveLanguage(int nLanguage);

// g_nLanguage = nLanguage; the text table of the language becomes current; every open window
// re-sets its captions.
void SetLanguage(int nLanguage);
