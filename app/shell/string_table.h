// The user-interface texts: one numbered table per language (0 English, 1 Polish, 2 French,
// 3 Italian). The same entry number is the same message in every language. Texts may hold
// line breaks, and leading or trailing blanks belong to the text.
//
// The tables are text files built into the program as Qt resources (":/texts/<language>.txt",
// format in docs/texts.md). They are read once, at the first use of any function below.
// A table that cannot be read, or is damaged, is replaced by the English table and a warning
// is traced; an entry missing from a translation takes the English text.
//
// REQUIRES: the user-interface thread; the tables are not guarded by a lock.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

constexpr int kStringTableSize = 384;  // entries 0-383
constexpr int kStringTableLanguages = 4;

using StringTable = std::array<QString, kStringTableSize>;

// The current table: entries 0-383 of the chosen language, copied by SetStringTableLanguage.
// It holds the English table from the first use of any function here until a language is set.
// Read it through Text().
extern StringTable g_CurrStringTable;

// Makes the language's table the current one; any number other than 1, 2 or 3 selects English.
// Callers then re-set the captions of every open window.
void SetStringTableLanguage(int language);
// The language of the current table (0-3).
int CurrentStringTableLanguage();
// Entry n (0-383) of the current table; an empty string for any other n.
QString Text(int entry);
// Entry n of a given language's table, without changing the current one; any language number
// other than 1, 2 or 3 reads English.
QString TextIn(int language, int entry);

// --- The table files -------------------------------------------------------------------------

// Results of ParseStringTableFile and LoadStringTableFile.
constexpr int kTextFileOk = 1;           // every entry 0-383 listed exactly once
constexpr int kTextFileMissing = 0;      // the file cannot be opened
constexpr int kTextFileDamaged = -1;     // a line that is not `<number> "<text>"`, or bad UTF-8
constexpr int kTextFileDuplicate = -2;   // an entry listed twice
constexpr int kTextFileOutOfRange = -3;  // an entry number outside 0-383
constexpr int kTextFileIncomplete = -4;  // well formed, but some entries are not listed

struct StringTableFile {
    StringTable texts;                            // unlisted entries stay empty
    std::array<bool, kStringTableSize> listed{};  // entry n appears in the file
    QString error;                                // the first fault, naming its line
};

// Parses the bytes of one table file into *out. Stops at the first fault other than
// kTextFileIncomplete, which is reported after the whole file has been read.
int ParseStringTableFile(const QByteArray& bytes, StringTableFile* out);

// The resource path of a language's built-in table (language 0-3).
QString StringTableResourcePath(int language);

// Replaces one language's table (0-3) by the file at path; the current table follows when it is
// that language. A file that is missing or damaged leaves the language with the English table
// (English itself keeps its previous texts); missing entries take the English text. Both cases
// are traced as warnings. Returns the parse result.
int LoadStringTableFile(int language, const QString& path);

// Reads all four tables again from the built-in resources and refreshes the current table.
void ReloadStringTables();
