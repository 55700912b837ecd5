/*
 * Builds file names for PDF reports from patient data or typed text. Both DefaultPdfFileName and
 * PdfPathInFolder pass text through SafeFileNameComponent and add the extension afterwards, so its
 * dot is not touched by the replacements.
 */
#include "print/layout/pdf_file_name.h"

#include <cstdio>

#include "vexacore/conversions.h"

std::string SafeFileNameComponent(const std::u16string& text, int language, size_t maxLength) {
    // Plain letters first: the conversion keeps every unit below 128 and turns the language's
    // letters into their plain forms, anything else into 'x'.
    std::string name;
    if (!text.empty()) {
        const std::u16string limited = text.substr(0, vexacore::kConversionBufferSize - 1);
        const char* plain = vexacore::ConvertNameToFileName(limited.c_str(), language);
        name = plain != nullptr ? plain : "";
    }
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Working on unsigned values keeps bytes above 127 from counting as negative.
        if (u < 32 || u >= 127 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
            c == '"' || c == '<' || c == '>' || c == '|') {
            c = '_';
        }
    }
    // Replacing instead of deleting keeps the length: ".." becomes "__" and can no longer mean the
    // parent folder.
    for (size_t i = 0; i < name.size() && name[i] == '.'; ++i) {
        name[i] = '_';
    }
    for (size_t i = name.size(); i > 0 && (name[i - 1] == ' ' || name[i - 1] == '.'); --i) {
        name[i - 1] = '_';
    }
    if (name.size() > maxLength) {
        name.resize(maxLength);
    }
    if (name.empty()) {
        name = "_";
    }
    return name;
}

std::string DefaultPdfFileName(const std::u16string& idNumber, const std::u16string& lastName,
                               const vexacore::ARBaseDate& examDate, int language) {
    std::string name;
    auto add = [&name](const std::string& part) {
        if (!part.empty()) {
            // The separator goes only between parts, so a missing identifier leaves no leading
            // '_'.
            name += name.empty() ? part : "_" + part;
        }
    };
    // Empty fields are skipped here because SafeFileNameComponent would turn them into "_".
    if (!idNumber.empty()) {
        add(SafeFileNameComponent(idNumber, language, 60));
    }
    if (!lastName.empty()) {
        add(SafeFileNameComponent(lastName, language, 60));
    }
    if (examDate.year > 1890 && examDate.year < 10000) {
        char buffer[16];
        // A month or day out of range is written as 00. Identifier 123, name Smith and 5 March
        // 2024 give "123_Smith_20240305.pdf".
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", examDate.year,
                      examDate.month >= 1 && examDate.month <= 12 ? examDate.month : 0,
                      examDate.day >= 1 && examDate.day <= 31 ? examDate.day : 0);
        add(buffer);
    }
    if (name.empty()) {
        name = "ecg";
    }
    return name + ".pdf";
}

std::filesystem::path PdfPathInFolder(const std::filesystem::path& folder,
                                      const std::u16string& fileName, int language) {
    // Separators are replaced before the path is joined, so "a/b" becomes "a_b.pdf" in the folder
    // itself.
    std::string name = SafeFileNameComponent(fileName, language);
    // An extension already typed is kept: "report.txt" stays as it is. A bare ".pdf" has become
    // "_pdf" by now and ends as "_pdf.pdf".
    if (std::filesystem::path(name).extension().empty()) {
        name += ".pdf";
    }
    return folder / name;
}
