// Conversions between the program's UTF-16 text and the 8-bit text of SCP-ECG, HES, e-mail and
// the analysis; patient names to plain ASCII file names; durations, times and dates to display
// texts; the list of files that make up an examination.
//
// Languages: 0 English, 1 Polish, 2 French, 3 Italian. Polish letters use ISO 8859-2 codes;
// every other character keeps the low byte of its UTF-16 unit.
//
// The routines without a destination return a buffer of their own, cleared at every call and
// valid until the next call of the same routine on the same thread; copy the result at once.
#pragma once

#include <cstdint>

#include "vexacore/records.h"

namespace vexacore {

constexpr int kConversionBufferSize = 1000;  // results hold at most 999 characters

// UTF-16 -> 8-bit. Without a destination the limit is 999 characters and the result is the
// routine's buffer; with one, the limit is destinationSize - 1 and the result is the
// destination (an empty text leaves a given destination untouched).
char* ConvertToChar(const char16_t* text, int language, char* destination = nullptr,
                    int destinationSize = 0);
// 8-bit -> UTF-16, at most 999 characters.
const char16_t* ConvertToWChar(const char* text, int language);
// For Polish only: byte 156 (the Windows code page's s-acute) becomes 182 in the first
// min(length, 999) bytes, in place.
int ConvertTo28592(char* buffer, int length, int language);
// A name as a plain ASCII file name of the same length: units below 128 stay, Polish (language
// 1) and French (language 2) letters become plain letters, every other unit "x".
const char* ConvertNameToFileName(const char16_t* text, int language);

// "%d s", "%d m  %d s" or "%d h  %d m  %d s" for whole seconds of the duration.
int CreateTimeLenStr(int durationMs, char16_t* buffer, int bufferSizeBytes);
// "hh:mm:ss"; 0 when the buffer holds fewer than 9 units.
int ConvertARTimeToStr(char16_t* buffer, int size, const ARBaseTime* time);
// "dd:mm:yyyy"; 0 when the buffer holds fewer than 11 units.
int ConvertARDateToStr(char16_t* buffer, int size, const ARBaseDate* date);

// File type numbers of an examination's files.
constexpr int kFileTypeScp = 1;          // ecgdata.scp
constexpr int kFileTypeDescription = 2;  // examdesc.dat
constexpr int kFileTypeScp2 = 5;         // ecgdata2.scp
constexpr int kFileTypeHes = 11;         // ecgdata.hes
// Names the examination's files by their type numbers: ecgdata.scp and examdesc.dat for a
// standard examination (at most 60,000 ms), ecgdata.hes, examdesc.dat and ecgdata2.scp for a
// long record.
int SetFileTypeArray(int* fileTypes, int16_t count, int unused, int* fileCount, int durationMs);

}  // namespace vexacore
