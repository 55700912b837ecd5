// The shell's settings, read and written through a temporary profile: the value kinds, the
// install path and practice address, the weekly backup boundary, the stored language, and the
// hand-over file between two copies.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <thread>

#include "platform/app_messages.h"
#include "platform/app_paths.h"
#include "platform/hand_over_file.h"
#include "platform/settings_store.h"
#include "platform/shared_flags.h"
#include "shell/language.h"
#include "shell/start_up.h"
#include "shell/string_table.h"
#include "shell/user_settings.h"

// Runs the settings code against an INI file in a temporary profile. Qt Test calls initTestCase
// once and init before each test function and data row, so a row starts without stored values.
// Tests store text with Put, call the shell function, and compare its result with the expected
// number or the raw file. Some also change globals such as the language and the exit flag, and set
// them back at their end.
class ShellSettingsTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_dir;

    // Writes through the application's own store. QVERIFY returns from this helper alone, so after
    // a failed write the test is marked as failed but its calling function runs on.
    void Put(const QString& subkey, const QString& name, const QString& value) {
        QVERIFY(AppSettingsStore().WriteText(subkey, name, value));
    }
    // Reads the file with QSettings directly, so a check of what was saved does not depend on the
    // code that saved it. The subkey is the INI group, and a missing value reads as an empty
    // string.
    QString RawValue(const QString& subkey, const QString& name) {
        QSettings raw(SettingsFilePath(), QSettings::IniFormat);
        return raw.value(subkey + QLatin1Char('/') + name).toString();
    }
    // The backup flag is cleared along with the file because CheckWeeklyBackup sets it. Removing a
    // file that does not exist merely returns false.
    void ClearSettings() {
        QFile::remove(SettingsFilePath());
        g_nDBCopy = 0;
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The paths are pointed into the temporary folder before any test touches the settings, so
        // the user's own profile is not used.
        QCOMPARE(InitAppPaths(m_dir.filePath(QStringLiteral("profile")), false), 1);
    }
    void init() { ClearSettings(); }

    void readUserSettings_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("subkey");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");  // "<missing>": no value at all
        QTest::addColumn<int>("expected");
        // clang-format off
        QTest::newRow("language")        << 1   << "Settings" << "language"     << "3"         << 3;
        QTest::newRow("missing")         << 1   << "Settings" << "language"     << "<missing>" << 0;
        QTest::newRow("not a number")    << 2   << "Settings" << "background"   << "blue"      << 0;
        QTest::newRow("empty")           << 2   << "Settings" << "background"   << ""          << 0;
        QTest::newRow("negative")        << 5   << "Settings" << "logins"       << "-1"        << 0;
        // Text has to be a number as a whole: "10pt" gives 0, not 10.
        QTest::newRow("trailing text")   << 32  << "Settings" << "db_font_size" << "10pt"      << 0;
        QTest::newRow("font type")       << 33  << "Settings" << "db_font_type" << "1"         << 1;
        // 1797000000 still fits a 32-bit int, whose maximum is 2147483647; the 99999999999 of the
        // next row does not and reads as 0 instead of a cut-off number.
        QTest::newRow("backup time")     << 12  << "Settings" << "dbcopytime"   << "1797000000" << 1797000000;
        QTest::newRow("too large")       << 12  << "Settings" << "dbcopytime"   << "99999999999" << 0;
        QTest::newRow("telvora on")      << 110 << "Telvora"  << "on"           << "2"         << 2;
        // The value exists but under another subkey, so the kind does not find it. In the next row
        // the value is in the right place and the kind 7 is the unknown part.
        QTest::newRow("other subkey")    << 1   << "Filters"  << "language"     << "2"         << 0;
        QTest::newRow("unknown kind")    << 7   << "Settings" << "language"     << "2"         << 0;
        // clang-format on
    }
    void readUserSettings() {
        QFETCH(int, kind);
        QFETCH(QString, subkey);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, expected);
        // Skipping the write keeps "missing" apart from the "empty" row, which stores a value
        // without text.
        if (text != QStringLiteral("<missing>")) {
            Put(subkey, name, text);
        }
        QCOMPARE(ReadUserSettings(kind), expected);
    }

    void saveUserSettingsWritesDecimalTextOfItsKindsOnly() {
        const struct {
            int kind;
            const char* name;
        } kinds[] = {{1, "language"},    {2, "background"},    {5, "logins"},
                     {12, "dbcopytime"}, {32, "db_font_size"}, {33, "db_font_type"}};
        // The value rises from 41 to 46 over the six kinds, so no two of them store the same
        // number.
        int value = 41;
        for (const auto& k : kinds) {
            QCOMPARE(SaveUserSettings(k.kind, value), 1);
            QCOMPARE(RawValue(QStringLiteral("Settings"), QLatin1String(k.name)),
                     QString::number(value));
            QCOMPARE(ReadUserSettings(k.kind), value);
            ++value;
        }
        // The practice-software switch and unknown kinds are not written here.
        QCOMPARE(SaveUserSettings(110, 1), 1);
        QCOMPARE(SaveUserSettings(99, 1), 1);
        QVERIFY(!AppSettingsStore().HasSubkey(u"Telvora"));
        QCOMPARE(ReadUserSettings(110), 0);
    }

    void storedLanguageOutsideTheFourGivesEnglish() {
        // Valid languages run from 0 to 3; 4 is the first number past them and -2 lies below.
        const int stored[] = {7, 9, -2, 4};
        for (const int language : stored) {
            // Italian is set first, so that English has to come from the rejected number and
            // cannot be left over from the round before.
            SetLanguage(3);
            SetLanguage(language);
            QCOMPARE(CurrentStringTableLanguage(), 0);
            QCOMPARE(EffectiveLanguage(language), kLanguageEnglish);
            QCOMPARE(Text(0), TextIn(0, 0));
            QCOMPARE(Text(123), TextIn(0, 123));
        }
        // A valid number is taken as it is, which shows that the fallback is not applied to all of
        // them.
        SetLanguage(2);
        QCOMPARE(CurrentStringTableLanguage(), 2);
        QCOMPARE(Text(123), TextIn(2, 123));
        SetLanguage(0);
    }

    void weeklyBackup_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("due");
        const qint64 now = 1800000000;
        // 604800 seconds are 7 * 24 * 3600. A backup is due when more than that has passed, so
        // exactly a week is not yet enough.
        QTest::newRow("exactly a week") << QString::number(now - 604800) << 0;
        QTest::newRow("a week and a second") << QString::number(now - 604801) << 1;
        QTest::newRow("yesterday") << QString::number(now - 86400) << 0;
        // A null string marks the row without a stored value; the test asks isNull and then writes
        // nothing.
        QTest::newRow("missing") << QString() << 1;
        QTest::newRow("zero") << QStringLiteral("0") << 1;
        QTest::newRow("garbage") << QStringLiteral("last week") << 1;
    }
    void weeklyBackup() {
        QFETCH(QString, stored);
        QFETCH(int, due);
        const qint64 now = 1800000000;
        if (!stored.isNull()) {
            Put(QStringLiteral("Settings"), QStringLiteral("dbcopytime"), stored);
        }
        QCOMPARE(CheckWeeklyBackup(now), due);
        QCOMPARE(g_nDBCopy.load(), due);
        // A due check stores the current time at once, so the next week counts from this check.
        // When it is not due the stored text stays untouched.
        const QString expected = due == 1 ? QString::number(now) : stored;
        QCOMPARE(RawValue(QStringLiteral("Settings"), QStringLiteral("dbcopytime")), expected);
    }

    void installPathIsClearedAndCutToTheRegistryByteSize() {
        char16_t buffer[16];
        // Filled with a visible character, so the loop below can tell that the whole buffer was
        // cleared even though no path is stored.
        std::fill(std::begin(buffer), std::end(buffer), u'x');
        QCOMPARE(ReadInstallPath(buffer, 16), 0);
        for (const char16_t c : buffer) {
            QCOMPARE(c, u'\0');
        }
        Put(QStringLiteral("Settings"), QStringLiteral("install_path"),
            QStringLiteral("/opt/quorvi/"));
        QCOMPARE(ReadInstallPath(buffer, 16), 1);
        // 16 bytes with the terminator: seven characters.
        QCOMPARE(QString::fromUtf16(buffer), QStringLiteral("/opt/qu"));
        char16_t large[500];
        // The size counts bytes, so 500 stands for 250 UTF-16 units, and the twelve characters of
        // the path fit uncut.
        QCOMPARE(ReadInstallPath(large, 500), 1);
        QCOMPARE(QString::fromUtf16(large), QStringLiteral("/opt/quorvi/"));
        // A null buffer gives 0 even though a path is stored.
        QCOMPARE(ReadInstallPath(nullptr, 500), 0);
    }

    void practiceAddressLeavesMissingValuesAlone() {
        vexacore::UserAddressData data;
        data.name = u"old name";
        data.city = u"old city";
        // With nothing stored the result is 0 and the fields keep what the caller put in.
        QCOMPARE(ReadRegUserData(&data), 0);
        QVERIFY(data.name == u"old name");

        Put(QStringLiteral("Hospital"), QStringLiteral("name"),
            QStringLiteral("Przychodnia Zdrój"));
        Put(QStringLiteral("Hospital"), QStringLiteral("zip_code"), QStringLiteral("00-950"));
        // 80 characters take 160 bytes in UTF-16; the limit of 100 bytes leaves 50 of them. The
        // city is not stored at all and must keep its old text.
        Put(QStringLiteral("Hospital"), QStringLiteral("street"), QString(80, QLatin1Char('s')));
        QCOMPARE(ReadRegUserData(&data), 1);
        QVERIFY(data.name == u"Przychodnia Zdrój");
        QVERIFY(data.postalCode == u"00-950");
        QVERIFY(data.city == u"old city");
        // 100 bytes of text at most.
        QCOMPARE(data.street.size(), std::size_t{50});
        QCOMPARE(ReadRegUserData(nullptr), 0);
    }

    void handOverBodyIsUtf16WithoutMarkAndArrivesCutTo250() {
        QString name = QStringLiteral("/home/dr/Badania/Żółć-");
        // The added letter is one UTF-16 unit, so the name grows to exactly 300 units, which
        // encode to 600 bytes.
        while (name.size() < 300) {
            name += QStringLiteral("é");
        }
        // The view points into the QString without copying, so it is valid only while that string
        // lives. The temporary passed in further down lasts until its full expression ends, which
        // is long enough for the encoding.
        const auto units = [](const QString& text) {
            return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                       static_cast<std::size_t>(text.size()));
        };
        const std::vector<uint8_t> bytes = EncodeHandOverText(units(name));
        QCOMPARE(bytes.size(), std::size_t{600});
        // Little-endian, no byte-order mark, no terminator.
        QCOMPARE(bytes[0], uint8_t{'/'});
        QCOMPARE(bytes[1], uint8_t{0});
        // Posting keeps the first 250 characters. Taking the name also empties it, so the second
        // call returns nothing.
        PostHandedOverFile(name);
        QCOMPARE(TakeHandedOverFile(), name.left(250));
        QVERIFY(TakeHandedOverFile().isEmpty());
        const std::u16string decoded = DecodeHandOverText(bytes);
        QCOMPARE(QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size())),
                 name.left(250));

        // A second copy sends at most 1,000 characters; the text ends at a zero unit.
        QCOMPARE(EncodeHandOverText(units(QString(1500, QLatin1Char('a')))).size(),
                 std::size_t{2000});
        // The units are a, b, zero, c: decoding stops at the zero and drops the c.
        const uint8_t zero[] = {'a', 0, 'b', 0, 0, 0, 'c', 0};
        QVERIFY(DecodeHandOverText(zero) == u"ab");
    }

    void firstCopyRunsAndKeepsItsArgumentAsAnAbsolutePath() {
        SaveUserSettings(kSettingLanguage, 3);
        // Of the two arguments the first is kept, made absolute against the current directory. The
        // call also loads the stored language 3 into g_nLanguage.
        QCOMPARE(CheckFirstAndArg({QStringLiteral("exams/a.scp"), QStringLiteral("b.scp")}), 1);
        QCOMPARE(g_strAppArgument, QDir::current().absoluteFilePath(QStringLiteral("exams/a.scp")));
        QCOMPARE(g_nLanguage.load(), 3);
        // The instance is released so that the next call can count as the first copy again. That
        // call has no argument and must clear the one kept before.
        ReleaseSingleInstance();
        QCOMPARE(CheckFirstAndArg({}), 1);
        QVERIFY(g_strAppArgument.isEmpty());
        ReleaseSingleInstance();
        g_nLanguage = 0;
    }

    void alreadyOpenTextByLanguage() {
        QCOMPARE(AlreadyOpenText(0),
                 QStringLiteral("Program QuorviPC Base or Ostrel II is already open"));
        QCOMPARE(AlreadyOpenText(1),
                 QStringLiteral("Aplikacja QuorviPC Base lub Ostrel II jest już uruchomiona"));
        QCOMPARE(AlreadyOpenText(2),
                 QStringLiteral("Le programme (QuorviPC Base, Ostrel II) est déjà ouvert"));
        QCOMPARE(AlreadyOpenText(3),
                 QStringLiteral("L'applicazione (QuorviPC Base, Ostrel II) è già in esecuzione"));
        // A language outside the four falls back to the English text.
        QCOMPARE(AlreadyOpenText(7), AlreadyOpenText(0));
    }
    // A wait ends once its condition holds (at once when it holds already) and gives up when
    // the time runs out; the shutdown returns once the communication thread has let the port go.
    void waitsEndWhenTheirConditionHolds() {
        int nCalls = 0;
        // The condition is tried once even with no time to wait, so one that already holds
        // succeeds at once.
        QCOMPARE(WaitUntil([&nCalls] { return ++nCalls >= 1; }, 0), 1);
        QCOMPARE(nCalls, 1);
        nCalls = 0;
        // The wait ends at the fourth call, long before its time is up.
        QCOMPARE(WaitUntil([&nCalls] { return ++nCalls >= 4; }, 60000), 1);
        QCOMPARE(nCalls, 4);
        nCalls = 0;
        // The counter is never negative, so the wait has to run out of time. It must have asked at
        // least twice by then, which shows that it polls.
        QCOMPARE(WaitUntil([&nCalls] { return ++nCalls < 0; }, 20), 0);
        QVERIFY(nCalls >= 2);

        std::atomic<int32_t> busy{1};
        std::thread port([&busy] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            busy = 0;
        });
        // The thread clears the flag after about 20 ms. FinishShutdown asks the callback whether
        // the port is still busy, so the flag must read 0 once it returns.
        FinishShutdown(0, [&busy] { return busy.load() != 0; });
        QCOMPARE(busy.load(), 0);
        QCOMPARE(g_nAppExit.load(), 1);
        // Joined before the flag and the thread object go out of scope: the thread writes to the
        // flag, and destroying a std::thread that is still joinable ends the program.
        port.join();
        g_nAppExit = 0;
    }
};

QTEST_MAIN(ShellSettingsTest)
#include "shell_settings_test.moc"
