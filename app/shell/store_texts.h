// Texts of the store windows that have no entry in the numbered text tables: checks of the
// patient dialog, the quick find and the store list. Each is kept in the four languages and
// follows the current language of the text tables.
#pragma once

#include <QString>

enum class EStoreText {
    kFirstStoreStays,        // Remove on the first store
    kIdentifierInUse,        // %1: the patient who has the identifier
    kImpossibleBirthDate,    // day, month or year that is no date
    kFutureBirthDate,        // a birth date after today
    kHeightOutOfRange,       // %1, %2: the range in cm
    kWeightOutOfRange,       // %1, %2: the range in kg
    kNothingFound,           // the quick find matched no patient
    kStoreFolderUnreadable,  // %1: the folder of a store that could not be opened
    kScpFormat,              // Examination menu: Import and Export items
    kHesFormat,
    kExport  // Examination menu: the Export sub-menu
};

// The text in the current language.
QString StoreText(EStoreText text);
// The text in a given language (0 English, 1 Polish, 2 French, 3 Italian; others English).
QString StoreTextIn(int nLanguage, EStoreText text);
