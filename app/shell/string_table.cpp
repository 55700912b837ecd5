// Placeholder until the language tables land: every entry reads as its number.
#include "shell/string_table.h"

namespace {
int g_nTableLanguage = 0;
}

void SetStringTableLanguage(int language) {
    g_nTableLanguage = (language >= 1 && language <= 3) ? language : 0;
}

int CurrentStringTableLanguage() {
    return g_nTableLanguage;
}

QString Text(int entry) {
    return TextIn(g_nTableLanguage, entry);
}

QString TextIn(int /*language*/, int entry) {
    if (entry < 0 || entry >= kStringTableSize) {
        return {};
    }
    return QStringLiteral("#%1").arg(entry);
}
