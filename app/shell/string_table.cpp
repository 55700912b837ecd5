/*
 * Parses numbered texts from files into one table per language and serves them by entry number.
 * The first call of Text, TextIn or SetStringTableLanguage loads the built-in files, English first
 * because it fills the gaps of the others. The current table is a copy of one language's table, so
 * a change to that table or to the chosen language must be followed by RefreshCurrentTable.
 */
#include "shell/string_table.h"

#include <QFile>
#include <QStringDecoder>
#include <QtDebug>

StringTable g_CurrStringTable;

namespace {

const char* const kLanguageFileNames[kStringTableLanguages] = {"english", "polish", "french",
                                                               "italian"};

std::array<StringTable, kStringTableLanguages> g_aLanguageTables;
bool g_bTablesLoaded = false;
int g_nTableLanguage = 0;

int ValidLanguage(int language) {
    return (language >= 1 && language <= 3) ? language : 0;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Parses one line that is neither blank nor a comment: `<number> "<text>"`, blanks around.
// Returns kTextFileOk with *entry and *text set, or the fault.
int ParseEntryLine(QStringView line, int* entry, QString* text, QString* why) {
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && IsBlank(line[i])) {
        ++i;
    }
    const qsizetype digitsStart = i;
    int value = 0;
    // isDigit() also accepts digits of other scripts; the limit to ASCII keeps the subtraction of
    // '0' below correct.
    while (i < n && line[i].isDigit() && line[i].unicode() < 128) {
        // Six digits keep the value at 999999 or less, so it cannot overflow. Leading zeros count:
        // "000012" is entry 12, but "0000012" is refused.
        if (i - digitsStart >= 6) {
            *why = QStringLiteral("entry number too long");
            return kTextFileOutOfRange;
        }
        value = value * 10 + (line[i].unicode() - u'0');
        ++i;
    }
    if (i == digitsStart) {
        *why = QStringLiteral("no entry number");
        return kTextFileDamaged;
    }
    const qsizetype afterDigits = i;
    while (i < n && IsBlank(line[i])) {
        ++i;
    }
    // At least one blank must part the number from the text: 12 "Open" passes, 12"Open" does not.
    if (i == afterDigits || i >= n || line[i] != u'"') {
        *why = QStringLiteral("no quoted text after the entry number");
        return kTextFileDamaged;
    }
    ++i;
    QString result;
    bool closed = false;
    while (i < n) {
        const QChar c = line[i++];
        if (c == u'"') {
            closed = true;
            break;
        }
        if (c != u'\\') {
            result.append(c);
            continue;
        }
        // A backslash at the very end of the line has nothing to escape; the text then counts as
        // not closed.
        if (i >= n) {
            break;
        }
        const QChar e = line[i++];
        if (e == u'n') {
            result.append(u'\n');
        } else if (e == u'"' || e == u'\\') {
            result.append(e);
        } else {
            *why = QStringLiteral("unknown escape \\%1").arg(e);
            return kTextFileDamaged;
        }
    }
    if (!closed) {
        *why = QStringLiteral("text not closed by a double quote");
        return kTextFileDamaged;
    }
    while (i < n && IsBlank(line[i])) {
        ++i;
    }
    if (i != n) {
        *why = QStringLiteral("characters after the closing quote");
        return kTextFileDamaged;
    }
    // The range is tested last, so a malformed line is reported as damaged even when its number is
    // too high: 400 "x" is out of range, but 400 "x without the closing quote is damaged. The
    // outputs are written only after this test, which lets the caller use the entry as an index
    // unchecked.
    if (value >= kStringTableSize) {
        *why = QStringLiteral("entry number %1 outside 0-%2").arg(value).arg(kStringTableSize - 1);
        return kTextFileOutOfRange;
    }
    *entry = value;
    *text = result;
    return kTextFileOk;
}

void RefreshCurrentTable() {
    // QString shares its data, so this copies 384 handles and not the characters.
    g_CurrStringTable = g_aLanguageTables[g_nTableLanguage];
}

void EnsureTablesLoaded() {
    if (!g_bTablesLoaded) {
        ReloadStringTables();
    }
}

}  // namespace

// The resource file is compiled into the layer's static library; nothing else refers to it, so
// it is registered by hand before the first read.
static void RegisterStringTableResources() {
    // The macro declares a function of the global namespace, so this wrapper has to stay outside
    // the unnamed one.
    Q_INIT_RESOURCE(string_tables);
}

int ParseStringTableFile(const QByteArray& bytes, StringTableFile* out) {
    *out = StringTableFile{};
    // Stateless makes a character cut off at the end of the bytes an error instead of keeping it
    // for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString all = decoder.decode(bytes);
    if (decoder.hasError()) {
        out->error = QStringLiteral("the file is not valid UTF-8");
        return kTextFileDamaged;
    }
    QStringView rest(all);
    if (rest.startsWith(QChar(0xFEFF))) {
        rest = rest.mid(1);
    }
    int lineNumber = 0;
    while (!rest.isEmpty()) {
        ++lineNumber;
        const qsizetype end = rest.indexOf(u'\n');
        QStringView line = end < 0 ? rest : rest.left(end);
        // A last line without a line break is still parsed; the empty rest then ends the loop.
        rest = end < 0 ? QStringView() : rest.mid(end + 1);
        // Files with CR LF line ends are accepted; a CR left in place would count as a character
        // after the closing quote.
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        // Trimming serves only to find blank lines and comments. The parser gets the untrimmed
        // line and itself skips just spaces and tabs.
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            continue;
        }
        int entry = 0;
        QString text;
        QString why;
        const int result = ParseEntryLine(line, &entry, &text, &why);
        if (result != kTextFileOk) {
            out->error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
            return result;
        }
        if (out->listed[entry]) {
            out->error =
                QStringLiteral("line %1: entry %2 listed twice").arg(lineNumber).arg(entry);
            return kTextFileDuplicate;
        }
        out->listed[entry] = true;
        out->texts[entry] = text;
    }
    QStringList missing;
    for (int n = 0; n < kStringTableSize; ++n) {
        if (!out->listed[n]) {
            missing.append(QString::number(n));
        }
    }
    // The entries read so far stay in *out, so the caller can use them and fill only the gaps.
    // With 5 and 9 absent the error reads "entries not listed: 5 9".
    if (!missing.isEmpty()) {
        out->error = QStringLiteral("entries not listed: %1").arg(missing.join(u' '));
        return kTextFileIncomplete;
    }
    return kTextFileOk;
}

QString StringTableResourcePath(int language) {
    return QStringLiteral(":/texts/%1.txt")
        .arg(QLatin1StringView(kLanguageFileNames[ValidLanguage(language)]));
}

int LoadStringTableFile(int language, const QString& path) {
    if (language < 0 || language >= kStringTableLanguages) {
        qWarning("string table: no language %d", language);
        return kTextFileMissing;
    }
    // For language 0 both references name the same table, so an unlisted English entry is assigned
    // to itself and keeps its earlier text.
    const StringTable& english = g_aLanguageTables[0];
    StringTable& table = g_aLanguageTables[language];
    QFile file(path);
    int result = kTextFileMissing;
    StringTableFile parsed;
    if (file.open(QIODevice::ReadOnly)) {
        result = ParseStringTableFile(file.readAll(), &parsed);
    } else {
        parsed.error = file.errorString();
    }
    if (result == kTextFileOk || result == kTextFileIncomplete) {
        for (int n = 0; n < kStringTableSize; ++n) {
            table[n] = parsed.listed[n] ? parsed.texts[n] : english[n];
        }
        if (result == kTextFileIncomplete) {
            qWarning("string table %s: %s; those take the English texts", qUtf8Printable(path),
                     qUtf8Printable(parsed.error));
        }
    } else if (language != 0) {
        // The whole table is replaced, so no texts from an earlier load remain among the English
        // ones.
        table = english;
        qWarning("string table %s cannot be used (%s); language %d shows the English texts",
                 qUtf8Printable(path), qUtf8Printable(parsed.error), language);
    } else {
        qWarning("string table %s cannot be used (%s); the English texts are unchanged",
                 qUtf8Printable(path), qUtf8Printable(parsed.error));
    }
    // The current table is a separate copy and would go on showing the old texts.
    if (language == g_nTableLanguage) {
        RefreshCurrentTable();
    }
    return result;
}

void ReloadStringTables() {
    // Set whatever the outcome, so files that fail to load are not tried again at each lookup.
    g_bTablesLoaded = true;
    RegisterStringTableResources();
    // English first: the translations fall back to it.
    for (int language = 0; language < kStringTableLanguages; ++language) {
        LoadStringTableFile(language, StringTableResourcePath(language));
    }
    RefreshCurrentTable();
}

void SetStringTableLanguage(int language) {
    EnsureTablesLoaded();
    g_nTableLanguage = ValidLanguage(language);
    RefreshCurrentTable();
}

int CurrentStringTableLanguage() {
    return g_nTableLanguage;
}

QString Text(int entry) {
    EnsureTablesLoaded();
    if (entry < 0 || entry >= kStringTableSize) {
        return {};
    }
    // The copy already follows the chosen language, so only the entry number needs a check.
    return g_CurrStringTable[entry];
}

QString TextIn(int language, int entry) {
    EnsureTablesLoaded();
    if (entry < 0 || entry >= kStringTableSize) {
        return {};
    }
    // Both indexes are bounded by now: language 7 with entry 12 reads English entry 12.
    return g_aLanguageTables[ValidLanguage(language)][entry];
}
