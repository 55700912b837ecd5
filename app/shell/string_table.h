// The user-interface texts: one numbered table per language (0 English, 1 Polish, 2 French,
// 3 Italian). The same entry number is the same message in every language. Texts may hold
// line breaks, and leading or trailing blanks belong to the text.
#pragma once

#include <QString>

constexpr int kStringTableSize = 384;  // entries 0-383

// Makes the language's table the current one; any number other than 1, 2 or 3 selects English.
// Callers then re-set the captions of every open window.
void SetStringTableLanguage(int language);
// The language of the current table (0-3).
int CurrentStringTableLanguage();
// Entry n (0-383) of the current table; an empty string for any other n.
QString Text(int entry);
// Entry n of a given language's table, without changing the current one.
QString TextIn(int language, int entry);
