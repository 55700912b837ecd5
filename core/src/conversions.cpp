/*
 * Converts text between UTF-16 and one-byte characters, reduces names to plain letters for file
 * names, and formats durations, times and dates. Both code-page directions and the Polish file
 * names draw on kPolishLetters, so a changed row there affects all three. ConvertToChar,
 * ConvertToWChar and ConvertNameToFileName can each return a thread_local buffer of their own,
 * which the next call of the same function on that thread overwrites, so a result must be copied
 * before calling again. The formatters build narrow text first and hand it to WriteWide, which
 * cuts and terminates it.
 */
#include "vexacore/conversions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace vexacore {

namespace {

constexpr int kLanguagePolish = 1;
constexpr int kLanguageFrench = 2;
// One less than the buffers hold, so the terminator still fits after the longest text.
constexpr int kMaxChars = kConversionBufferSize - 1;

struct PolishLetter {
    char16_t unit;
    uint8_t code;  // ISO 8859-2
    char plain;    // file-name letter
};

// Frozen: these codes are written into SCP-ECG and HES files.
constexpr PolishLetter kPolishLetters[] = {
    {260, 161, 'A'}, {261, 177, 'a'}, {262, 198, 'C'}, {263, 230, 'c'}, {280, 202, 'E'},
    {281, 234, 'e'}, {321, 163, 'L'}, {322, 179, 'l'}, {323, 209, 'N'}, {324, 241, 'n'},
    {211, 211, 'O'}, {243, 243, 'o'}, {346, 166, 'S'}, {347, 182, 's'}, {377, 172, 'Z'},
    {378, 188, 'z'}, {379, 175, 'Z'}, {380, 191, 'z'},
};

struct FrenchLetter {
    char16_t unit;
    char plain;
};

// Units 281, 271, 369 and 729 are what the Latin-1 bytes 234, 239, 251 and 255 turn into when read
// as ISO 8859-2. Both readings have a row, so either gives the same plain letter.
constexpr FrenchLetter kFrenchLetters[] = {
    {194, 'A'}, {226, 'a'}, {234, 'e'}, {235, 'e'}, {281, 'e'}, {238, 'i'}, {239, 'i'},
    {271, 'i'}, {244, 'o'}, {251, 'u'}, {252, 'u'}, {369, 'u'}, {255, 'y'}, {729, 'y'},
};

int TextLength(const char16_t* text) {
    int n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

char ToCodePage(char16_t unit, int language) {
    if (language == kLanguagePolish) {
        for (const auto& letter : kPolishLetters) {
            if (letter.unit == unit) {
                return static_cast<char>(letter.code);
            }
        }
    }
    // Without a table row the low byte is kept: 281 gives 234 for Polish, but 281 - 256 = 25 for
    // another language.
    return static_cast<char>(unit & 0xFF);
}

// Writes the text into a UTF-16 buffer of the given size in units, cut to fit, terminated.
void WriteWide(char16_t* buffer, int sizeUnits, const std::string& text) {
    std::fill(buffer, buffer + sizeUnits, u'\0');
    const int n = std::min(static_cast<int>(text.size()), sizeUnits - 1);
    for (int i = 0; i < n; ++i) {
        // The cast keeps bytes above 127 from being sign-extended into units such as 0xFFB1.
        buffer[i] = static_cast<unsigned char>(text[i]);
    }
}

}  // namespace

// Null or empty text is answered with the thread's own buffer even when a destination was given,
// so callers must read through the returned pointer. Otherwise the text is cut to destinationSize
// - 1 characters, or to kMaxChars in the own buffer.
char* ConvertToChar(const char16_t* text, int language, char* destination, int destinationSize) {
    thread_local char buffer[kConversionBufferSize];
    int limit = kMaxChars;
    char* out = buffer;
    if (destination == nullptr) {
        std::memset(buffer, 0, sizeof(buffer));
    }
    const int n = text == nullptr ? 0 : TextLength(text);
    if (n == 0) {
        buffer[0] = 0;
        return buffer;
    }
    if (destination != nullptr) {
        if (destinationSize <= 0) {
            return destination;
        }
        out = destination;
        limit = destinationSize - 1;
    }
    const int count = std::min(n, limit);
    for (int i = 0; i < count; ++i) {
        out[i] = ToCodePage(text[i], language);
    }
    out[count] = 0;
    return out;
}

const char16_t* ConvertToWChar(const char* text, int language) {
    thread_local char16_t buffer[kConversionBufferSize];
    std::fill(std::begin(buffer), std::end(buffer), u'\0');
    if (text == nullptr) {
        return buffer;
    }
    // The buffer was zeroed above, so stopping at kMaxChars leaves a terminator. Byte 177 becomes
    // unit 261 for Polish and stays 177 for other languages.
    for (int i = 0; i < kMaxChars && text[i] != 0; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char16_t unit = byte;
        if (language == kLanguagePolish) {
            for (const auto& letter : kPolishLetters) {
                if (letter.code == byte) {
                    unit = letter.unit;
                    break;
                }
            }
        }
        buffer[i] = unit;
    }
    return buffer;
}

// Works in place and changes byte 156 to 182, the code kPolishLetters gives unit 347. It runs by
// length, not to a terminator, and leaves bytes from kMaxChars on as they are.
int ConvertTo28592(char* buffer, int length, int language) {
    if (language != kLanguagePolish || buffer == nullptr) {
        return 1;
    }
    const int n = std::min(length, kMaxChars);
    for (int i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(buffer[i]) == 156) {
            buffer[i] = static_cast<char>(182);
        }
    }
    return 1;
}

const char* ConvertNameToFileName(const char16_t* text, int language) {
    thread_local char buffer[kConversionBufferSize];
    std::memset(buffer, 0, sizeof(buffer));
    if (text == nullptr) {
        return buffer;
    }
    for (int i = 0; i < kMaxChars && text[i] != 0; ++i) {
        const char16_t unit = text[i];
        // Stays 'x' for a non-ASCII unit that the language's table lacks, and for each non-ASCII
        // unit when the language has no table, so the name keeps its length.
        char plain = 'x';
        if (unit < 128) {
            plain = static_cast<char>(unit);
        } else if (language == kLanguagePolish) {
            for (const auto& letter : kPolishLetters) {
                if (letter.unit == unit) {
                    plain = letter.plain;
                }
            }
        } else if (language == kLanguageFrench) {
            for (const auto& letter : kFrenchLetters) {
                if (letter.unit == unit) {
                    plain = letter.plain;
                }
            }
        }
        buffer[i] = plain;
    }
    return buffer;
}

// The size is in bytes here, while the time and date functions below take units. Fractions of a
// second are dropped: 3723900 ms gives s = 3723 and the text "1 h  2 m  3 s".
int CreateTimeLenStr(int durationMs, char16_t* buffer, int bufferSizeBytes) {
    const int units = bufferSizeBytes / 2;
    if (buffer == nullptr || units <= 0) {
        return 1;
    }
    const int s = durationMs / 1000;
    char text[64];
    if (s < 60) {
        std::snprintf(text, sizeof(text), "%d s", s);
    } else if (s < 3600) {
        std::snprintf(text, sizeof(text), "%d m  %d s", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof(text), "%d h  %d m  %d s", s / 3600, (s % 3600) / 60, s % 60);
    }
    WriteWide(buffer, units, text);
    return 1;
}

// Nine units are the eight characters of "07:05:09" plus the terminator; a smaller buffer is
// refused rather than given a cut time.
int ConvertARTimeToStr(char16_t* buffer, int size, const ARBaseTime* time) {
    if (buffer == nullptr || time == nullptr || size < 9) {
        return 0;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.2d:%.2d:%.2d", time->hour, time->minute, time->second);
    WriteWide(buffer, size, text);
    return 1;
}

// Eleven units hold "05:03:2024" and its terminator; a longer year is cut by WriteWide.
int ConvertARDateToStr(char16_t* buffer, int size, const ARBaseDate* date) {
    if (buffer == nullptr || date == nullptr || size < 11) {
        return 0;
    }
    char text[48];
    std::snprintf(text, sizeof(text), "%.2d:%.2d:%d", date->day, date->month, date->year);
    WriteWide(buffer, size, text);
    return 1;
}

// fileTypes must have room for ten entries whatever count is, since all ten are preset to 1. With
// count 3, a 60000 ms recording gets kFileTypeScp first and *fileCount 2, while 60001 ms gets
// kFileTypeHes and *fileCount 3.
int SetFileTypeArray(int* fileTypes, int16_t count, int /*unused*/, int* fileCount,
                     int durationMs) {
    for (int i = 0; i < 10; ++i) {
        fileTypes[i] = 1;
    }
    *fileCount = 3;
    const int n = std::min<int>(count, 3);
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            fileTypes[0] = durationMs <= 60000 ? kFileTypeScp : kFileTypeHes;
        } else if (i == 1) {
            fileTypes[1] = kFileTypeDescription;
        } else {
            fileTypes[2] = kFileTypeScp2;
        }
    }
    // Only *fileCount drops to 2; an entry already written at index 2 stays in the array.
    if (fileTypes[0] == kFileTypeScp) {
        *fileCount = 2;
    }
    return 1;
}

}  // namespace vexacore
