// File names of PDF reports made from patient data. A name never leaves its folder and never
// holds a character a file system rejects.
#pragma once

#include <filesystem>
#include <string>

#include "vexacore/records.h"

// A text as one file-name component: letters of the language made plain ASCII, path separators,
// colons, the characters Windows rejects and control characters replaced by '_', leading dots
// and trailing blanks or dots replaced too, at most `maxLength` bytes. Never empty ("_").
std::string SafeFileNameComponent(const std::u16string& text, int language, size_t maxLength = 200);

// The default name: the patient identifier, the last name and, when the year is above 1890, the
// date as eight digits, joined by '_' (empty parts left out), followed by ".pdf".
std::string DefaultPdfFileName(const std::u16string& idNumber, const std::u16string& lastName,
                               const vexacore::ARBaseDate& examDate, int language);

// The path of a typed file name inside a folder: the name made safe, ".pdf" added when it has
// no extension. The result always lies directly in `folder`.
std::filesystem::path PdfPathInFolder(const std::filesystem::path& folder,
                                      const std::u16string& fileName, int language);
