// The language tables: the built-in files are complete and well formed, every text the program
// uses exists in every language with the blanks and line breaks of the English text, language
// numbers map as they should, and a damaged or missing table falls back to English.
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

#include "shell/string_table.h"

using namespace Qt::StringLiterals;

namespace {

// Entries the program does not use: empty in every language. Every other entry is used.
const QSet<int> kUnusedEntries = {43, 57, 64, 65, 129, 130, 181, 184, 203, 204, 222, 336};

// Where a translation needs padding that the English text does not have: language, entry.
const QSet<QPair<int, int>> kBlankExceptions = {
    {3, 89},  // Italian "Annullare " is the button caption with its trailing blank
};

// Counts U+0020 only, so a tab, a line break or a no-break space ends the run. "  HR: " gives 2;
// an empty text gives 0, and a text made of blanks alone gives its full length.
int LeadingBlanks(const QString& s) {
    int n = 0;
    while (n < s.size() && s[n] == u' ') {
        ++n;
    }
    return n;
}

// Walks back from the last character. The size test comes first, so an empty text is never
// indexed; "to " gives 1.
int TrailingBlanks(const QString& s) {
    int n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == u' ') {
        ++n;
    }
    return n;
}

// Writes the bytes unchanged, with no line-end translation, and returns the full path. An empty
// path means that the file could not be opened or was written short. The file is closed on return,
// so the caller can load it at once.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

// Builds a table that lists each entry once, so a test can add a single fault to it. Entry n reads
// "tn", for example 17 "t17". The text of entry 0 goes between the quotes as it is, so quotes,
// backslashes and line breaks in it must already be escaped the way the file format wants them.
QByteArray FullTable(const QByteArray& textOfEntry0) {
    QByteArray bytes = "# test table\n0 \"" + textOfEntry0 + "\"\n";
    // Starts at 1 because entry 0 is already written above; a second line for it would make the
    // table a duplicate.
    for (int n = 1; n < kStringTableSize; ++n) {
        bytes += QByteArray::number(n) + " \"t" + QByteArray::number(n) + "\"\n";
    }
    return bytes;
}

}  // namespace

// The tables and the chosen language are global to the process, so a test that loads a file or
// switches language would affect the next one. Qt Test calls init() before each test and each data
// row, which lets the tests leave that state changed. The _data slots run before init() and
// therefore only list values, without reading the tables.
class StringTableTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // The reload drops any file that an earlier test loaded over a built-in table. It keeps the
    // chosen language, so English has to be selected separately.
    void init() {
        ReloadStringTables();
        SetStringTableLanguage(0);
    }
    // init() runs before a test, not after it, so the changes of the last test are undone here.
    void cleanupTestCase() {
        ReloadStringTables();
        SetStringTableLanguage(0);
    }

    // These numbers are the language numbers used throughout: 0 is the reference and fallback
    // language, 1 to 3 are the translations.
    void builtInFilesAreComplete_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 0;
        QTest::newRow("Polish") << 1;
        QTest::newRow("French") << 2;
        QTest::newRow("Italian") << 3;
    }
    // Parses the built-in file directly and compares it with what TextIn() serves. Checking
    // TextIn() alone would not be enough: a table that cannot be used is filled with English
    // texts, which would hide the damage.
    void builtInFilesAreComplete() {
        QFETCH(int, language);
        QFile file(StringTableResourcePath(language));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        StringTableFile parsed;
        const int result = ParseStringTableFile(file.readAll(), &parsed);
        QVERIFY2(result == kTextFileOk, qPrintable(parsed.error));
        for (int n = 0; n < kStringTableSize; ++n) {
            QCOMPARE(TextIn(language, n), parsed.texts[n]);
        }
    }

    void usedEntriesPresentUnusedEmpty_data() { builtInFilesAreComplete_data(); }
    // The list of unused entries works both ways: a text added to an unused entry fails just as a
    // used entry left empty does. As for the decoding check, "ó" is the bytes C3 B3 in UTF-8 and
    // "ł" is C5 82; read as Latin-1 they begin with U+00C3 and U+00C5, letters that none of the
    // four languages needs.
    void usedEntriesPresentUnusedEmpty() {
        QFETCH(int, language);
        for (int n = 0; n < kStringTableSize; ++n) {
            const QString text = TextIn(language, n);
            if (kUnusedEntries.contains(n)) {
                QVERIFY2(text.isEmpty(), qPrintable(QStringLiteral("entry %1").arg(n)));
                continue;
            }
            // Trimmed first, so that an entry holding nothing but blanks counts as missing.
            QVERIFY2(!text.trimmed().isEmpty(), qPrintable(QStringLiteral("entry %1").arg(n)));
            // Mis-decoded UTF-8 or a lost character shows as these.
            QVERIFY2(!text.contains(QChar(0xFFFD)) && !text.contains(u'\u00C3') &&
                         !text.contains(u'\u00C5'),
                     qPrintable(QStringLiteral("entry %1: %2").arg(n).arg(text)));
        }
    }

    // English is left out because it is the text the others are measured against.
    void translationsKeepBlanksAndLineBreaks_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("Polish") << 1;
        QTest::newRow("French") << 2;
        QTest::newRow("Italian") << 3;
    }
    void translationsKeepBlanksAndLineBreaks() {
        QFETCH(int, language);
        for (int n = 0; n < kStringTableSize; ++n) {
            const QString english = TextIn(0, n);
            const QString text = TextIn(language, n);
            const QString where = QStringLiteral("entry %1: \"%2\"").arg(n).arg(text);
            // Must come before the comparison by line below: equal counts of breaks guarantee that
            // both splits have the same number of lines, so englishLines[i] stays in range.
            QVERIFY2(text.count(u'\n') == english.count(u'\n'), qPrintable(where));
            // An exception skips the blank checks, including those at inner line ends, but not the
            // count of line breaks. Italian entry 89 has one trailing blank where "Cancel" has
            // none.
            if (kBlankExceptions.contains({language, n})) {
                continue;
            }
            QVERIFY2(LeadingBlanks(text) == LeadingBlanks(english), qPrintable(where));
            QVERIFY2(TrailingBlanks(text) == TrailingBlanks(english), qPrintable(where));
            // The blank that ends a line before a break stays with its line.
            const QStringList englishLines = english.split(u'\n');
            const QStringList lines = text.split(u'\n');
            // Leaves out the last line, whose trailing blanks were compared above as those of the
            // whole text. "a \nb" splits into "a " and "b", and only "a " is checked here; a text
            // without a break never enters the loop.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                QVERIFY2(TrailingBlanks(lines[i]) == TrailingBlanks(englishLines[i]),
                         qPrintable(where));
            }
        }
    }

    // File names and units that the program or the user looks for stay as they are.
    void translationsKeepNamesAndUnits_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("kept");
        QTest::newRow("150 µV") << 150 << QStringLiteral("µV");
        QTest::newRow("246 Patient.xml") << 246 << QStringLiteral("Patient.xml");
        // The quotes are part of the text looked for, so a translation must keep the name in
        // straight double quotes; entry 246 asks for the bare name only.
        QTest::newRow("258 Patient.xml") << 258 << QStringLiteral("\"Patient.xml\"");
        QTest::newRow("259 cardiaque.xml") << 259 << QStringLiteral("\"cardiaque.xml\"");
        QTest::newRow("170 SMTP") << 170 << QStringLiteral("SMTP");
        QTest::newRow("133 50 Hz") << 133 << QStringLiteral("50 Hz");
        QTest::newRow("270 50") << 270 << QStringLiteral("50");
        QTest::newRow("338 8") << 338 << QStringLiteral("8");
        QTest::newRow("279 20") << 279 << QStringLiteral("20");
        QTest::newRow("280 6") << 280 << QStringLiteral("6");
        QTest::newRow("237 10 s") << 237 << QStringLiteral("10 s");
        QTest::newRow("271 24") << 271 << QStringLiteral("24");
        QTest::newRow("268 60") << 268 << QStringLiteral("60");
        QTest::newRow("256 Telvora") << 256 << QStringLiteral("Telvora");
        QTest::newRow("283 RT77") << 283 << QStringLiteral("RT77");
        QTest::newRow("378 Solvane") << 378 << QStringLiteral("Solvane");
    }
    void translationsKeepNamesAndUnits() {
        QFETCH(int, entry);
        QFETCH(QString, kept);
        // Starts at 0, so the English text has to contain the name or unit too.
        for (int language = 0; language < kStringTableLanguages; ++language) {
            QVERIFY2(
                TextIn(language, entry).contains(kept),
                qPrintable(
                    QStringLiteral("language %1: %2").arg(language).arg(TextIn(language, entry))));
        }
    }

    // Literal texts for each language. The comparison of tables with their files would still pass
    // if two languages had changed places; these rows would not.
    void sampleRows_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("italian");
        // clang-format off
        QTest::newRow("0")   << 0   << u"Open"_s                    << u"Otwórz"_s
                             << u"Ouvrir"_s                         << u"Apri"_s;
        QTest::newRow("89")  << 89  << u"Cancel"_s                  << u"Anuluj"_s
                             << u"Annuler"_s                        << u"Annullare "_s;
        QTest::newRow("123") << 123 << u"Do you want to exit?"_s
                             << u"Czy chcesz zakończyć pracę z aplikacją?"_s
                             << u"Voulez-vous quitter ?"_s          << u"Vuoi uscire dall'applicazione?"_s;
        QTest::newRow("233") << 233 << u"Program is already open"_s
                             << u"Aplikacja jest już uruchomiona"_s
                             << u"Le programme est déjà ouvert"_s   << u"L'applicazione è già in esecuzione"_s;
        // clang-format on
    }
    void sampleRows() {
        QFETCH(int, entry);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        QFETCH(QString, french);
        QFETCH(QString, italian);
        QCOMPARE(TextIn(0, entry), english);
        QCOMPARE(TextIn(1, entry), polish);
        QCOMPARE(TextIn(2, entry), french);
        QCOMPARE(TextIn(3, entry), italian);
    }

    // The texts are pinned character by character, including blanks, the typographic apostrophe
    // and the spellings "analisis" and "Settigns". Changing any of them in the English table means
    // changing the row here as well.
    void englishTextsAsTheSystemHasThem_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("22 trailing blank")  << 22  << u"to "_s;
        QTest::newRow("213 heart rate")     << 213 << u"  HR: "_s;
        QTest::newRow("242 padded label")   << 242 << u"Bluetooth devices:     "_s;
        QTest::newRow("236 quotes")         << 236 << u"Choose patient or check \"New patient\""_s;
        QTest::newRow("193 apostrophe")     << 193 << u"Chosen store doesn’t exist or it is invalid."_s;
        QTest::newRow("150 micro sign")     << 150 << u"durations in ms, amplitudes in µV, areas in µV * ms * 0.01"_s;
        QTest::newRow("23 own spelling")    << 23  << u"Print analisis and interpretation result"_s;
        QTest::newRow("380 own spelling")   << 380 << u"Patient List Settigns"_s;
        QTest::newRow("70 line breaks")     << 70  << u"Open COM error. Make sure that: \n-your ECG device is connected to the computer\n-you have chosen the right COM port: Settings -> Communication settings"_s;
        // The blank follows the break and so opens the second line. The translation test compares
        // blanks before a break and at the two ends of the text, not this one.
        QTest::newRow("335 break, blank")   << 335 << u"This option enables reanalysis of the examination\n and presenting and printing analysis data."_s;
        QTest::newRow("383 last")           << 383 << u"Edit network store settings"_s;
        // clang-format on
    }
    void englishTextsAsTheSystemHasThem() {
        QFETCH(int, entry);
        QFETCH(QString, text);
        QCOMPARE(TextIn(0, entry), text);
        // Text() reads the current language, which init() has set to English, so both calls must
        // agree.
        QCOMPARE(Text(entry), text);
    }

    void heartRateLabelKeepsItsBlanks() {
        for (int language = 0; language < kStringTableLanguages; ++language) {
            SetStringTableLanguage(language);
            const QString hr = Text(213);
            // Exactly two leading blanks, at least one trailing blank, and a colon as the last
            // visible character, as in "  HR: ".
            QVERIFY2(hr.startsWith(u"  ") && !hr.startsWith(u"   ") && hr.endsWith(u' ') &&
                         hr.trimmed().endsWith(u':'),
                     qPrintable(hr));
        }
    }

    // Numbers from 0 to 3 stand for themselves; anything else, negative or too large, means
    // English.
    void languageNumbers_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("language");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("7") << 7 << 0;
        QTest::newRow("9") << 9 << 0;
        QTest::newRow("-1") << -1 << 0;
        QTest::newRow("min") << std::numeric_limits<int>::min() << 0;
    }
    // Checks that Text(), g_CurrStringTable and TextIn() agree, and that TextIn() maps an unknown
    // number the same way as the setter: for 7 the current language becomes 0 and TextIn(7, n)
    // equals TextIn(0, n). Without the first switch to 2, a setter that ignored unknown numbers
    // would pass, since init() already chose 0.
    void languageNumbers() {
        QFETCH(int, stored);
        QFETCH(int, language);
        SetStringTableLanguage(2);  // start away from the expected table
        SetStringTableLanguage(stored);
        QCOMPARE(CurrentStringTableLanguage(), language);
        for (int n = 0; n < kStringTableSize; ++n) {
            QCOMPARE(Text(n), TextIn(language, n));
            QCOMPARE(g_CurrStringTable[n], TextIn(language, n));
            QCOMPARE(TextIn(stored, n), TextIn(language, n));
        }
    }

    void switchingAndBackRestoresEnglish() {
        StringTable english;
        for (int n = 0; n < kStringTableSize; ++n) {
            english[n] = Text(n);
        }
        QCOMPARE(Text(0), u"Open"_s);
        SetStringTableLanguage(2);
        QCOMPARE(Text(123), u"Voulez-vous quitter ?"_s);
        SetStringTableLanguage(1);
        QCOMPARE(Text(0), u"Otwórz"_s);
        SetStringTableLanguage(0);
        for (int n = 0; n < kStringTableSize; ++n) {
            QCOMPARE(Text(n), english[n]);
        }
    }

    // -1 and kStringTableSize are the nearest numbers outside the table on either side.
    void entriesOutsideTheTableAreEmpty() {
        for (int entry : {-1, kStringTableSize, 100000}) {
            QVERIFY(Text(entry).isEmpty());
            QVERIFY(TextIn(1, entry).isEmpty());
        }
    }

    void parserReadsEscapesAndBlanks() {
        StringTableFile parsed;
        QByteArray bytes = FullTable("  a \\\"b\\\" \\\\ \\n c  ");
        bytes += "   # an indented comment\r\n\r\n";
        // The three bytes in front are the UTF-8 byte order mark, which must be skipped and not
        // taken for part of the first line. The comment and the empty line added above, with CRLF
        // ends, must be ignored too.
        QCOMPARE(ParseStringTableFile("\xEF\xBB\xBF" + bytes, &parsed), kTextFileOk);
        QCOMPARE(parsed.texts[0], u"  a \"b\" \\ \n c  "_s);
        QCOMPARE(parsed.texts[383], u"t383"_s);
    }

    void damagedTablesAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        // Complete by itself, so the line added in a row is the only fault. Entry 5 is already
        // listed, yet the malformed lines for it expect kTextFileDamaged: bad syntax is reported
        // ahead of the duplicate.
        const QByteArray good = FullTable("x");
        // clang-format off
        QTest::newRow("no quotes")       << QByteArray(good + "5 text\n")            << kTextFileDamaged;
        QTest::newRow("not closed")      << QByteArray(good + "5 \"text\n")          << kTextFileDamaged;
        QTest::newRow("after quote")     << QByteArray(good + "5 \"a\" b\n")         << kTextFileDamaged;
        QTest::newRow("bad escape")      << QByteArray(good + "5 \"a\\t\"\n")        << kTextFileDamaged;
        QTest::newRow("no number")       << QByteArray(good + "\"a\"\n")             << kTextFileDamaged;
        QTest::newRow("no blank")        << QByteArray(good + "5\"a\"\n")            << kTextFileDamaged;
        // C3 opens a two-byte sequence, but 28 is not a continuation byte. In the next row the
        // file ends right after the opening byte C5.
        QTest::newRow("bad UTF-8")       << QByteArray(FullTable("\xC3\x28"))        << kTextFileDamaged;
        QTest::newRow("truncated UTF-8") << QByteArray(good + "5 \"\xC5")            << kTextFileDamaged;
        QTest::newRow("twice")           << QByteArray(good + "17 \"again\"\n")      << kTextFileDuplicate;
        // The last entry is 383, so 384 is the first number out of range.
        QTest::newRow("384")             << QByteArray(good + "384 \"x\"\n")         << kTextFileOutOfRange;
        // Does not fit a 32-bit int; it must still be reported as out of range, not as a malformed
        // or wrapped number.
        QTest::newRow("huge number")     << QByteArray(good + "99999999999 \"x\"\n") << kTextFileOutOfRange;
        QTest::newRow("missing")         << QByteArray("0 \"a\"\n1 \"b\"\n")         << kTextFileIncomplete;
        QTest::newRow("empty")           << QByteArray()                             << kTextFileIncomplete;
        // clang-format on
    }
    void damagedTablesAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        StringTableFile parsed;
        QCOMPARE(ParseStringTableFile(bytes, &parsed), result);
        QVERIFY(!parsed.error.isEmpty());
    }

    void damagedOrMissingFileFallsBackToEnglish_data() {
        QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("damaged line") << QByteArray(FullTable("x") + "12 broken\n");
        QTest::newRow("bad UTF-8") << QByteArray(FullTable("\xFF\xFE"));
        QTest::newRow("duplicate") << QByteArray(FullTable("x") + "0 \"again\"\n");
    }
    void damagedOrMissingFileFallsBackToEnglish() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = bytes.isEmpty() ? dir.filePath(u"absent.txt"_s)
                                             : WriteFile(dir, u"polish.txt"_s, bytes);
        QVERIFY(!path.isEmpty());
        // Polish is chosen before the load, so the test covers replacing the table that is in use.
        SetStringTableLanguage(1);
        // Has to be set before the call that warns. It also makes the warning compulsory: the test
        // fails if no matching message arrives.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"string table .* cannot be used .*English"_s));
        QVERIFY(LoadStringTableFile(1, path) != kTextFileOk);
        // The language number stays 1 although its texts are now the English ones.
        QCOMPARE(CurrentStringTableLanguage(), 1);
        for (int n = 0; n < kStringTableSize; ++n) {
            QCOMPARE(Text(n), TextIn(0, n));
        }
        QCOMPARE(TextIn(2, 0), u"Ouvrir"_s);  // the other languages are untouched
        // Brings the built-in Polish texts back without choosing the language again.
        ReloadStringTables();
        QCOMPARE(Text(0), u"Otwórz"_s);
    }

    // Unlike a damaged file, an incomplete one is used: entries 0 and 89 come from it and entry
    // 123 is filled from English, while the result still reports kTextFileIncomplete. The blank
    // before 89 shows that an entry line may be indented.
    void incompleteTranslationTakesEnglishForTheRest() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = WriteFile(dir, u"french.txt"_s, "0 \"Ouvre\"\n 89 \"Non\"\n");
        QVERIFY(!path.isEmpty());
        SetStringTableLanguage(2);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"string table .*not listed.*English"_s));
        QCOMPARE(LoadStringTableFile(2, path), kTextFileIncomplete);
        QCOMPARE(Text(0), u"Ouvre"_s);
        QCOMPARE(Text(89), u"Non"_s);
        QCOMPARE(Text(123), u"Do you want to exit?"_s);
    }

    // English has no other table to fall back on, so a failed load must leave its present texts in
    // place.
    void damagedEnglishKeepsItsTexts() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = WriteFile(dir, u"english.txt"_s, "0 \"unfinished\n");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"string table .* English texts are unchanged"_s));
        QCOMPARE(LoadStringTableFile(0, path), kTextFileDamaged);
        QCOMPARE(Text(0), u"Open"_s);
        // Loading does not map unknown languages to English as SetStringTableLanguage() does:
        // number 4 is refused with kTextFileMissing, so it cannot overwrite the English table.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no language 4"_s));
        QCOMPARE(LoadStringTableFile(4, path), kTextFileMissing);
    }
};

// Supplies main(), which creates the application object and runs the private slots in the order of
// their declaration. The .moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(StringTableTest)
#include "string_table_test.moc"
