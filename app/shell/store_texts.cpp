/*
 * Looks up a fixed message by its identifier and a language number and returns it as a QString.
 * StoreText asks the string table for its current language and passes it to StoreTextIn, which
 * takes the four translations from TextsOf and picks one. Nothing is cached, so a language change
 * shows in the next call, while strings already handed out keep their language. Placeholders such
 * as %1 come back unfilled, and the caller has to supply them.
 */
#include "shell/store_texts.h"

#include <array>

#include "shell/string_table.h"

namespace {
using CTexts = std::array<const char*, 4>;  // English, Polish, French, Italian

// The row holds pointers to string literals, which live for the whole run, so returning it by
// value is cheap and leaves nothing to free.
CTexts TextsOf(EStoreText text) {
    switch (text) {
        case EStoreText::kFirstStoreStays:
            return {"The first store is the default store and cannot be removed.",
                    "Pierwsza baza jest bazą domyślną i nie można jej usunąć.",
                    "La première base est la base par défaut et ne peut pas être supprimée.",
                    "Il primo archivio è l'archivio predefinito e non può essere rimosso."};
        case EStoreText::kIdentifierInUse:
            // Adjacent literals join, so these eight pieces make four texts. A comma left out
            // between two languages would merge them, move the later ones up a place and leave the
            // last pointer null.
            return {
                "This identifier is already used in this store by:\n%1\nAdd another patient "
                "with the same identifier?",
                "Ten identyfikator jest już użyty w tej bazie przez:\n%1\nDodać kolejnego "
                "pacjenta z tym samym identyfikatorem?",
                "Cet identifiant est déjà utilisé dans cette base par :\n%1\nAjouter un autre "
                "patient avec le même identifiant ?",
                "Questo identificativo è già usato in questo archivio da:\n%1\nAggiungere un "
                "altro paziente con lo stesso identificativo?"};
        case EStoreText::kImpossibleBirthDate:
            return {"The birth date is not a valid date.", "Data urodzenia nie jest poprawną datą.",
                    "La date de naissance n'est pas une date valide.",
                    "La data di nascita non è una data valida."};
        case EStoreText::kFutureBirthDate:
            return {"The birth date lies in the future.", "Data urodzenia jest datą przyszłą.",
                    "La date de naissance est dans le futur.", "La data di nascita è nel futuro."};
        case EStoreText::kHeightOutOfRange:
            // Each translation has to keep both placeholders, since callers fill them without
            // knowing the language: .arg(30).arg(250) gives "from 30 to 250 (cm)" in English.
            return {"The height must be a whole number from %1 to %2 (cm).",
                    "Wzrost musi być liczbą całkowitą od %1 do %2 (cm).",
                    "La taille doit être un nombre entier de %1 à %2 (cm).",
                    "L'altezza deve essere un numero intero da %1 a %2 (cm)."};
        case EStoreText::kWeightOutOfRange:
            return {"The weight must be a whole number from %1 to %2 (kg).",
                    "Waga musi być liczbą całkowitą od %1 do %2 (kg).",
                    "Le poids doit être un nombre entier de %1 à %2 (kg).",
                    "Il peso deve essere un numero intero da %1 a %2 (kg)."};
        case EStoreText::kNothingFound:
            return {"No patient found", "Nie znaleziono pacjenta", "Aucun patient trouvé",
                    "Nessun paziente trovato"};
        case EStoreText::kStoreFolderUnreadable:
            return {"The store folder cannot be opened:\n%1",
                    "Nie można otworzyć folderu bazy:\n%1",
                    "Le dossier de la base ne peut pas être ouvert :\n%1",
                    "Impossibile aprire la cartella dell'archivio:\n%1"};
        case EStoreText::kScpFormat:
            return {"SCP format", "Format SCP", "Format SCP", "Formato SCP"};
        case EStoreText::kHesFormat:
            return {"HES format", "Format HES", "Format HES", "Formato HES"};
        case EStoreText::kExport:
            return {"Export", "Eksport", "Exporter", "Esporta"};
    }
    // Reached only by a value that is no enumerator, such as a cast integer, because each
    // enumerator returns above.
    return {"", "", "", ""};
}
}  // namespace

QString StoreTextIn(int nLanguage, EStoreText text) {
    const CTexts texts = TextsOf(text);
    // Keeps the index inside the four texts: 3 picks Italian, while 4 and -1 pick English.
    const int nIndex = nLanguage >= 1 && nLanguage <= 3 ? nLanguage : 0;
    // The literals hold accented letters, so they must reach this call as UTF-8 bytes.
    return QString::fromUtf8(texts[static_cast<std::size_t>(nIndex)]);
}

QString StoreText(EStoreText text) {
    // The language is 0 until SetStringTableLanguage is called, so these texts are English before
    // that.
    return StoreTextIn(CurrentStringTableLanguage(), text);
}
