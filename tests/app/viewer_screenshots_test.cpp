// Renders the viewer offscreen on the demo's own store. With QUORVI_WRITE_SCREENSHOTS=1 the
// pictures go to docs/screenshots (regenerate them that way after a layout change); otherwise
// to a temporary folder, and the test checks that the texts of the toolbar are not cut.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "services/demo_store.h"
#include "shell/string_table.h"
#include "shell/user_settings.h"
#include "store_test_helpers.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "viewer/form1.h"
#include "viewer/viewer_state.h"

namespace {

// Drives one viewer window through its layouts, tools, backgrounds and languages and grabs
// pictures of it. initTestCase fills the store, opens both bases and shows the window; the slots
// then load an examination, set the toolbar boxes with Choose and take pictures with Shoot, which
// also checks the texts. Qt Test runs the slots in their order of declaration and they share the
// window, so backgroundsAndLanguages draws with the box selections that longRecordAtItsMiddle
// left.
QString OutputFolder(QTemporaryDir& temporary) {
    if (qEnvironmentVariableIntValue("QUORVI_WRITE_SCREENSHOTS") == 1) {
        const QString folder = QStringLiteral(QUORVI_SOURCE_DIR "/docs/screenshots");
        QDir().mkpath(folder);
        return folder;
    }
    return temporary.path();
}

// Hidden widgets are skipped, since their width says nothing about what the user sees. A failed
// QVERIFY2 returns from this function only, so Shoot goes on and still saves the picture that
// shows the cut text.
void CheckTextsFit(QWidget* window) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty()) {
            QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()),
                     qPrintable(button->text()));
        }
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(label->text()));
        }
    }
}

}  // namespace

class ViewerScreenshotsTest : public QObject {
    Q_OBJECT

  private:
    // Declared first and so destroyed last: the bases, whose files lie in this folder, are gone
    // before the folder is deleted.
    QTemporaryDir m_dir;
    QString m_out;
    std::unique_ptr<vexacore::CPatientBaseLocal> m_pPatients;
    std::unique_ptr<vexacore::CExamBaseLocal> m_pExams;
    std::unique_ptr<Form1Bis> m_pViewer;
    std::unique_ptr<CMessageRecorder> m_pMessages;

    vexacore::ExamData Exam(int number) {
        vexacore::ExamData exam;
        m_pExams->SetCurrent(number);
        m_pExams->GetCurrent(&exam, number);
        return exam;
    }
    void Open(int number) {
        m_pViewer->ClearExaminationData();
        const vexacore::ExamData exam = Exam(number);
        QCOMPARE(m_pViewer->OpenExamFile(exam, 1, nullptr, m_pPatients.get(), m_pExams.get()), 1);
    }
    // Stands in for a user's pick: setCurrentIndex alone does not emit activated, which QComboBox
    // sends only for a choice made by the user.
    void Choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
    void Shoot(const QString& name) {
        m_pViewer->Screen()->repaint();
        // Lets pending layout and paint events run, so that the width check and the grab see the
        // settled window.
        QTest::qWait(20);
        CheckTextsFit(m_pViewer.get());
        QVERIFY(m_pViewer->grab().save(m_out + QLatin1Char('/') + name));
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_out = OutputFolder(m_dir);
        const std::filesystem::path location =
            m_dir.filePath(QStringLiteral("DataBase")).toStdString();
        std::string error;
        // The 20 minutes belong together with longRecordAtItsMiddle, which pages to 600,000 ms,
        // half of them.
        QCOMPARE(FillDemoStore(location, 20 * 60, &error), 7);
        m_pPatients = std::make_unique<vexacore::CPatientBaseLocal>(nullptr, false);
        m_pExams = std::make_unique<vexacore::CExamBaseLocal>(nullptr);
        QCOMPARE(m_pPatients->OpenDB(location.u16string(), 0), 1);
        QCOMPARE(m_pExams->OpenDB(location.u16string(), 0), 1);
        m_pMessages = std::make_unique<CMessageRecorder>();
        m_pViewer = std::make_unique<Form1Bis>();
        m_pViewer->resize(1600, 900);
        m_pViewer->SetTopPanel(true);
        m_pViewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pViewer.get()));
    }

    // Runs after a failed slot too, so the saved background ends as 0 even when
    // backgroundsAndLanguages stopped at blue or pink. The window goes before the bases because it
    // was given bare pointers to them.
    void cleanupTestCase() {
        SaveUserSettings(kSettingBackground, 0);
        m_pViewer.reset();
    }

    void layouts() {
        Open(1);
        Choose(m_pViewer->CanalNumberBox(), 3);
        Choose(m_pViewer->CanalGroupBox(), 0);
        Shoot(QStringLiteral("viewer_12_two_columns.png"));
        Choose(m_pViewer->CanalGroupBox(), 1);
        Shoot(QStringLiteral("viewer_12_one_column.png"));
        Choose(m_pViewer->CanalNumberBox(), 2);
        Shoot(QStringLiteral("viewer_6.png"));
        Choose(m_pViewer->CanalNumberBox(), 1);
        Shoot(QStringLiteral("viewer_3.png"));
        Choose(m_pViewer->CanalNumberBox(), 0);
        Choose(m_pViewer->CanalGroupBox(), 1);
        Choose(m_pViewer->AmplitudeBox(), 2);
        Choose(m_pViewer->TimeScaleBox(), 4);
        Shoot(QStringLiteral("viewer_1_50mm_20mm.png"));
        // Back to 10 mm/mV and 25 mm/s, the scales at which the next slot measures.
        Choose(m_pViewer->AmplitudeBox(), 1);
        Choose(m_pViewer->TimeScaleBox(), 3);
        QVERIFY(m_pMessages->messages.isEmpty());
    }

    void comparisonAndMeasuring() {
        m_pViewer->ClearExaminationData();
        Choose(m_pViewer->CanalNumberBox(), 2);
        QCOMPARE(m_pViewer->CompareExamFiles(Exam(1), Exam(2), m_pPatients.get(), m_pExams.get()),
                 1);
        Shoot(QStringLiteral("viewer_comparison.png"));
        Open(4);  // premature ventricular beats
        Choose(m_pViewer->CanalNumberBox(), 1);
        // Straight up by 80 px, so the arrow measures amplitude: 2.00 mV at 40 px per mV. The
        // second drag goes 200 px across and only 10 px down, so it measures time: 2000.0 ms at
        // 100 px per second.
        m_pViewer->Form1_MouseDown(400, 300);
        m_pViewer->Form1_MouseMove(400, 220);
        m_pViewer->Form1_MouseUp();
        Shoot(QStringLiteral("viewer_measuring_amplitude.png"));
        m_pViewer->Form1_MouseDown(300, 420);
        m_pViewer->Form1_MouseMove(500, 430);
        m_pViewer->Form1_MouseUp();
        Shoot(QStringLiteral("viewer_measuring_time.png"));
        m_pViewer->Form1_MouseDown(0, 0);
        m_pViewer->Form1_MouseUp();
    }

    void longRecordAtItsMiddle() {
        Open(7);
        QVERIFY(m_pViewer->Exam(1).IsLong());
        Choose(m_pViewer->CanalNumberBox(), 3);
        Choose(m_pViewer->CanalGroupBox(), 0);
        // The loop ends only if the record reaches past 600,000 ms, because paging stops moving at
        // the end of the data. The IsLong check above keeps a short examination from getting here.
        while (g_nCurrSigPos < 600000) {
            m_pViewer->OnNextPage();
        }
        Shoot(QStringLiteral("viewer_long_middle.png"));
    }

    void backgroundsAndLanguages() {
        Open(3);
        const char* names[] = {"yellow", "blue", "pink"};
        for (int b = 0; b < 3; ++b) {
            m_pViewer->OnBackground(b);
            Shoot(QStringLiteral("viewer_background_%1.png").arg(QLatin1String(names[b])));
        }
        m_pViewer->OnBackground(0);
        const char* languages[] = {"en", "pl", "fr", "it"};
        for (int l = 0; l < 4; ++l) {
            SetStringTableLanguage(l);
            m_pViewer->SetFormStrings();
            m_pViewer->SetTopPanel(true);
            Shoot(QStringLiteral("viewer_%1.png").arg(QLatin1String(languages[l])));
        }
        SetStringTableLanguage(0);
        m_pViewer->SetFormStrings();
    }

    // At the smallest width the toolbar takes two rows; at 1280 px too; wide, one. In every
    // language no label or control is cut or runs into its neighbour, and the screen starts
    // below the toolbar.
    void toolbarAtEveryWidth() {
        Open(1);
        Choose(m_pViewer->CanalNumberBox(), 3);
        Choose(m_pViewer->CanalGroupBox(), 0);
        auto* toolbar = m_pViewer->findChild<QWidget*>(QStringLiteral("toolbar"));
        QVERIFY(toolbar != nullptr);
        for (const int width : {Form1::kMinimumWidth, 1280, 1600}) {
            m_pViewer->resize(width, 760);
            for (int l = 0; l < 4; ++l) {
                SetStringTableLanguage(l);
                m_pViewer->SetFormStrings();
                m_pViewer->SetTopPanel(true);
                QTest::qWait(20);
                // Qt does not shrink a window below its minimum size, so this fails when the texts
                // of some language need more room than the width asked for.
                QCOMPARE(m_pViewer->width(), width);
                QList<QRect> taken;
                // Direct children only: the inner parts of a combo box lie within the box and
                // would count as overlapping it.
                for (QWidget* w : toolbar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    if (!w->isVisible()) {
                        continue;
                    }
                    QVERIFY2(toolbar->rect().contains(w->geometry()), qPrintable(w->objectName()));
                    for (const QRect& other : taken) {
                        // Each widget is compared with those accepted before it, so each pair is
                        // checked once. Touching is allowed: a widget 100 px wide at x = 0 covers
                        // pixels 0 to 99, and a neighbour at 100 does not intersect it.
                        QVERIFY2(!other.intersects(w->geometry()),
                                 qPrintable(QStringLiteral("%1 at %2").arg(width).arg(l)));
                    }
                    taken.append(w->geometry());
                }
                QVERIFY(m_pViewer->Screen()->geometry().top() >= toolbar->geometry().bottom());
                // Only the first language at the two narrower widths gets a picture. Shoot checks
                // the texts itself, so the other branch does it for the remaining ten of the
                // twelve combinations.
                if (l == 0 && width != 1600) {
                    Shoot(QStringLiteral("viewer_toolbar_%1.png").arg(width));
                } else {
                    CheckTextsFit(m_pViewer.get());
                }
            }
        }
        SetStringTableLanguage(0);
        m_pViewer->SetFormStrings();
        m_pViewer->resize(1600, 900);
    }
};

QTEST_MAIN(ViewerScreenshotsTest)
#include "viewer_screenshots_test.moc"
