// The user's settings of the subkey Settings (and the practice-software switch of Telvora), read
// and written as decimal texts, the install path and the practice address.
#pragma once

#include <QString>
#include <cstdint>

#include "vexacore/records.h"

// Value kinds of ReadUserSettings and SaveUserSettings.
enum : int {
    kSettingLanguage = 1,     // Settings/language
    kSettingBackground = 2,   // Settings/background
    kSettingLogins = 5,       // Settings/logins
    kSettingDBCopyTime = 12,  // Settings/dbcopytime
    kSettingDBFontSize = 32,  // Settings/db_font_size
    kSettingDBFontType = 33,  // Settings/db_font_type
    kSettingTelvoraOn = 110,  // Telvora/on (read only)
};

// One value as an integer: 0 when the value is missing, not a number or negative, or for a kind
// that is not listed above.
int ReadUserSettings(int nKind);
// Stores the value as its decimal text (kinds 1, 2, 5, 12, 32, 33; other kinds write nothing).
// Always 1: write failures are swallowed.
int SaveUserSettings(int nKind, int nValue);

// Clears the buffer of nSize UTF-16 units and copies Settings/install_path into it; the value is
// cut to the registry's byte size (nSize bytes with the terminator), so at most nSize / 2 - 1
// characters arrive. 1 when the value holds at least one character, else 0.
int ReadInstallPath(char16_t* pBuffer, int nSize);
// The same value whole; empty when missing.
QString ReadInstallPath();

// The practice address of the subkey Hospital: name, street, zip_code, city (each at most 100
// bytes of text, 50 UTF-16 units). A missing value leaves its field as it was. 1 when the
// subkey exists, else 0.
int ReadRegUserData(vexacore::UserAddressData* pData);

// The weekly backup of the store tables: due when dbcopytime is missing (0 or less) or more than
// 604,800 seconds before nNow. When due, stores nNow as dbcopytime, sets g_nDBCopy to 1 and
// returns 1; else returns 0 and leaves g_nDBCopy alone.
int CheckWeeklyBackup(int64_t nNow);
