/*
 * Shows the ECG analysis of one examination and lets the user renew, print and save it. Open
 * either shows the stored analysis or takes a new one through PrepareRun, RunHere and FinishRun,
 * and then fills the window. A reanalysis uses the same preparation and finish, but with a service
 * it runs in the background and comes back by its ticket. The steps share m_in, whose pointers
 * lead to the caller's data, and m_pRefBeats, the beats that belong to the analysis shown. Results
 * go straight into the caller's examination and SCP data; OnSave later writes them to the file and
 * the record.
 */
#include "viewer/diagnostic_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/app_paths.h"
#include "platform/settings_store.h"
#include "print/layout/print_manager.h"
#include "print/print_commands.h"
#include "records/analysis_converters.h"
#include "records/analysis_interface.h"
#include "records/analysis_run.h"
#include "records/analysis_store.h"
#include "records/ecg_hes_file.h"
#include "records/exam_records.h"
#include "render/qt/review_screen.h"
#include "services/analysis_service.h"
#include "shell/born_date_form.h"
#include "shell/string_table.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "vexacore/scp_reader.h"
#include "viewer/representative_form.h"

namespace {

const QString kDuration = QStringLiteral(" [ms]");
const QString kAmplitude = QStringLiteral("  [\u00b5V]");
const QString kIntegral = QStringLiteral("  [\u00b5V * ms * 0.01]");

// The lead columns in display order and the lead IDs of the records that fill them.
constexpr int kLeadIds[12] = {1, 2, 61, 62, 63, 64, 3, 4, 5, 6, 7, 8};
// No per-lead QRS configuration is measured: the row shows the same texts for every examination.
const char* const kQrsConfig[12] = {"QRS", "QRS", "*RS", "RSR", "QRS", "RS",
                                    "RS",  "RS",  "RS",  "RS",  "QRS", "QRS"};

constexpr int kMaxStatementsShown = 500;
// Size of the description buffer in UTF-16 units, one of them for the terminator.
constexpr int kDescriptionChars = 10000;

// Turns a lead ID into a column from 0 to 11: ID 61 gives 2, which is lead III, and ID 3 gives 6,
// which is V1. Other leads give -1 and are left out of the table.
int DisplayColumn(int leadId) {
    for (int c = 0; c < 12; ++c) {
        if (kLeadIds[c] == leadId) {
            return c;
        }
    }
    return -1;
}

// The mark for a missing value becomes an empty cell, so its number is never taken for a
// measurement.
QString Whole(int v) {
    return v == vexacore::kNotMeasured ? QString() : QString::number(v);
}

QString Ratio(int a, int b) {
    if (a == vexacore::kNotMeasured || b == vexacore::kNotMeasured || b == 0) {
        return QString();
    }
    // The waves compared can have opposite signs, so the size of the ratio is shown: -200 and 800
    // give "0.25". The cast comes before the division, as whole numbers would give 0.
    return QString::number(std::abs(static_cast<double>(a) / b), 'f', 2);
}

// A fiducial or interval the analysis gave (not negative, no mark).
bool Known(int v) {
    return v >= 0 && v < vexacore::kNotMeasured;
}

QString Axis(int v) {
    // Negative angles are valid axes, so Known cannot be used here. Just these three marks give an
    // empty text, and -30 is shown with its degree sign.
    if (v == vexacore::kNotComputed || v == 29998 || v == vexacore::kNotMeasured) {
        return QString();
    }
    return QString::number(v) + QChar(0x00b0);
}

// Sets columns, headers and behaviour but no rows; the fill methods set those.
void SetupList(QTableWidget* list, const QStringList& headers) {
    list->setColumnCount(static_cast<int>(headers.size()));
    list->setHorizontalHeaderLabels(headers);
    list->verticalHeader()->hide();
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->setDefaultSectionSize(20);
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Without the editable flag a cell stays read-only whatever edit triggers its table has.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The analysis error text of a result in the current language: the entry of the table whose
// English text it is.
QString ErrorText(int result) {
    const QString english = QString::fromStdString(AnalysisErrorText(result));
    // An empty text could match an empty table entry, so it is returned before the search.
    if (english.isEmpty()) {
        return english;
    }
    for (int n = 0; n < kStringTableSize; ++n) {
        // Table 0 holds the English texts, and an entry has the same number in each language. The
        // first match wins if a text occurs twice.
        if (TextIn(0, n) == english) {
            return Text(n);
        }
    }
    // A text the table does not hold is shown in English.
    return english;
}

bool InterpretationSetting() {
    bool found = false;
    const QString v = AppSettingsStore().ReadText(QStringLiteral("Settings"),
                                                  QStringLiteral("interpretation"), &found);
    // A fresh installation has no value yet: the interpretation is shown.
    return !found || v == QStringLiteral("1");
}

}  // namespace

std::filesystem::path AnalysisFileFolder() {
    // AssetPath finds files, not folders: the folder is the one of the English text file.
    return QFileInfo(AssetPath(QStringLiteral("analysis/english.bin")))
        .absolutePath()
        .toStdString();
}

// Runs the window modally. Open comes before exec, so a needed first analysis is done before the
// window appears. The result is that of the dialog, accepted after OnSave went through.
int ShowAnalysisWindow(QWidget* parent, CAnalysisWindowInput& input) {
    DiagnosticForm form(parent);
    form.Open(input);
    if (parent != nullptr) {
        form.move(parent->geometry().center() - form.rect().center());
    }
    return form.exec();
}

// The own beat buffer and lead storage serve when the caller gives none; NewBeats and the
// setRepresentative hook choose between them.
DiagnosticForm::DiagnosticForm(QWidget* parent)
    : QDialog(parent),
      m_refBuffer(EcgHesFile::kRefBeatValues, 0),
      m_pAnaLeads(std::make_unique<vexacore::CLeadStorage>(0, 0)) {
    setMinimumSize(800, 520);
    setMaximumSize(1400, 800);
    resize(1100, 700);

    m_pLeadList = new QTableWidget(this);
    m_pTextList = new QTableWidget(this);
    m_pGlobalList = new QTableWidget(this);
    m_pAxisList = new QTableWidget(this);
    m_pStartLabel = new QLabel(this);
    m_pDescriptionLabel = new QLabel(this);
    m_pDescription = new QPlainTextEdit(this);
    m_pInterpretation = new QCheckBox(this);
    m_pPrintReport = new QPushButton(this);
    m_pRepresentative = new QPushButton(this);
    m_pReanalysis = new QPushButton(this);
    m_pPrintDescription = new QPushButton(this);
    m_pSave = new QPushButton(this);
    m_pSave->setDefault(true);

    auto* pRight = new QVBoxLayout;
    pRight->addWidget(m_pTextList, 3);
    pRight->addWidget(m_pGlobalList, 2);
    pRight->addWidget(m_pAxisList, 1);
    auto* pLists = new QHBoxLayout;
    pLists->addWidget(m_pLeadList, 3);
    pLists->addLayout(pRight, 2);
    auto* pBottom = new QGridLayout;
    pBottom->addWidget(m_pStartLabel, 0, 0);
    pBottom->addWidget(m_pInterpretation, 0, 1, Qt::AlignRight);
    pBottom->addWidget(m_pDescriptionLabel, 1, 0, 1, 2);
    pBottom->addWidget(m_pDescription, 2, 0, 1, 2);
    m_pDescription->setMaximumHeight(90);
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pPrintReport);
    pButtons->addWidget(m_pRepresentative);
    pButtons->addWidget(m_pReanalysis);
    pButtons->addWidget(m_pPrintDescription);
    pButtons->addStretch();
    pButtons->addWidget(m_pSave);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pLists, 1);
    pLayout->addLayout(pBottom);
    pLayout->addLayout(pButtons);

    SetCaptions();
    // A click on a selected row edits it.
    m_pTextList->setEditTriggers(QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::EditKeyPressed);
    connect(m_pTextList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem*) {
        // Filling the list fires itemChanged as well, so changes made while m_bFilling is set do
        // not count as edits.
        if (!m_bFilling) {
            m_bEdited = true;
        }
    });
    connect(m_pInterpretation, &QCheckBox::toggled, this, [this](bool on) {
        m_pTextList->setVisible(on);
        // The list is shown or hidden on every toggle, but the setting is written only when the
        // toggle does not come from FillWindow.
        if (!m_bFilling) {
            AppSettingsStore().WriteText(QStringLiteral("Settings"),
                                         QStringLiteral("interpretation"),
                                         on ? QStringLiteral("1") : QStringLiteral("0"));
        }
    });
    connect(m_pSave, &QPushButton::clicked, this, &DiagnosticForm::OnSave);
    connect(m_pReanalysis, &QPushButton::clicked, this, &DiagnosticForm::OnReanalysis);
    connect(m_pRepresentative, &QPushButton::clicked, this, &DiagnosticForm::OnRepresentative);
    connect(m_pPrintReport, &QPushButton::clicked, this, &DiagnosticForm::OnPrintReport);
    connect(m_pPrintDescription, &QPushButton::clicked, this, &DiagnosticForm::OnPrintDescription);
}

DiagnosticForm::~DiagnosticForm() = default;

// Called by the constructor and again at each PrepareOpen, so a window that is opened again takes
// the current language.
void DiagnosticForm::SetCaptions() {
    setWindowTitle(Text(106));
    // Column 0 holds the row labels. The twelve leads after it stand in the order of kLeadIds, so
    // a lead's table column is its DisplayColumn plus 1.
    SetupList(m_pLeadList,
              {Text(58), QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III"),
               QStringLiteral("aVR"), QStringLiteral("aVL"), QStringLiteral("aVF"),
               QStringLiteral("V1"), QStringLiteral("V2"), QStringLiteral("V3"),
               QStringLiteral("V4"), QStringLiteral("V5"), QStringLiteral("V6")});
    m_pLeadList->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    SetupList(m_pTextList, {Text(238)});
    m_pTextList->horizontalHeader()->setStretchLastSection(true);
    SetupList(m_pGlobalList, {Text(60), Text(94), Text(95)});
    m_pGlobalList->horizontalHeader()->setStretchLastSection(true);
    SetupList(m_pAxisList, {Text(39), Text(53)});
    m_pAxisList->horizontalHeader()->setStretchLastSection(true);
    m_pDescriptionLabel->setText(Text(186));
    m_pInterpretation->setText(Text(59));
    m_pPrintReport->setText(Text(3));
    m_pRepresentative->setText(Text(198));
    m_pReanalysis->setText(Text(199));
    m_pPrintDescription->setText(Text(293));
}

// A set m_showMessage takes the place of the modal box, so messages can be received without a user
// closing it.
void DiagnosticForm::Message(const QString& text) {
    if (m_showMessage) {
        m_showMessage(text);
    } else {
        QMessageBox::information(this, windowTitle(), text);
    }
}

// Prepares, runs and shows an analysis in one blocking call. Returns 1 when a stored or new
// analysis is shown. bForce makes a new run even if the stored one is current.
int DiagnosticForm::Open(CAnalysisWindowInput& input, bool bForce) {
    int shown = 0;
    const std::shared_ptr<CHesAnalysis> pAnalysis = PrepareOpen(input, &shown, bForce);
    if (!pAnalysis) {
        return shown;
    }
    // The wait cursor covers only the run, because the preparation may still ask the user for a
    // birth date.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunHere(pAnalysis);
    QApplication::restoreOverrideCursor();
    return CompleteOpen(*pAnalysis);
}

// The first half of Open. A returned analysis is ready to run and must then go to CompleteOpen.
// Null means that nothing is left to run, and *pShown tells whether the stored analysis is on
// show.
std::shared_ptr<CHesAnalysis> DiagnosticForm::PrepareOpen(CAnalysisWindowInput& input, int* pShown,
                                                          bool bForce) {
    *pShown = 0;
    if (ReanalysisRunning()) {
        // A reanalysis of the examination shown before is not taken into this one.
        m_nReanalysisTicket = 0;
        SetReanalysisBusy(false);
    }
    m_in = input;
    // The window works on its copy but keeps the caller's address, because FinishRun sets
    // bNewBeats there too. The caller's input therefore has to outlive the window's work.
    m_pCaller = &input;
    m_bEdited = false;
    m_nAnalysesRun = 0;
    SetCaptions();
    m_pSave->setText(m_in.nSaveFlag == 1 ? Text(177) : QStringLiteral("Ok"));
    // Returns before anything is filled, because the tables read through pScp without checking it.
    if (m_in.pExam == nullptr || m_in.pScp == nullptr || Leads() == nullptr) {
        return nullptr;
    }
    // The stored analysis is shown with the beats that belong to it: the reader's when it came
    // from the file, the viewer's when it was made since; beats that are gone mean a new run.
    const bool bNewBeats = m_in.bNewBeats && m_in.pAnalysisBeats != nullptr && m_in.pRefBuffer;
    // When bNewBeats is set but the buffer is gone, both halves are false, so even a current
    // stored analysis is made anew.
    const bool bBeatsKnown = bNewBeats || (!m_in.bNewBeats && m_in.pReader != nullptr);
    if (!bForce && bBeatsKnown && HasCurrentAnalysis(*m_in.pScp)) {
        m_pRefBeats = bNewBeats ? m_in.pAnalysisBeats : m_in.pReader->AnaLeadGroup();
        *pShown = 1;
        FillWindow();
        return nullptr;
    }
    bool bReady = false;
    // There are three outcomes: ready to run; an analysis without input, which still carries its
    // error for FinishRun; or null for lack of memory, which PrepareRun has already reported.
    std::shared_ptr<CHesAnalysis> pAnalysis = PrepareRun(&bReady);
    if (pAnalysis && bReady) {
        return pAnalysis;
    }
    if (pAnalysis) {
        // No input could be made: the result says so (and is shown) without a run.
        FinishRun(*pAnalysis, true);
    }
    FillWindow();
    return nullptr;
}

int DiagnosticForm::CompleteOpen(CHesAnalysis& analysis) {
    // The result must be in the SCP data before the window is filled, because the tables read from
    // there.
    const int shown = FinishRun(analysis, true);
    FillWindow();
    return shown;
}

void DiagnosticForm::FillWindow() {
    // The description belongs to a stored patient, so without a patient number above 0 its field
    // is hidden. TakeDescription then leaves the text alone.
    const bool bPatient = m_in.pPatient != nullptr && m_in.pPatient->nPatientID > 0;
    m_pDescriptionLabel->setVisible(bPatient);
    m_pDescription->setVisible(bPatient);
    m_pDescription->setPlainText(
        m_in.pDescription != nullptr
            // A description that fills the whole buffer has no terminator.
            ? QString::fromUtf16(m_in.pDescription->szDescription,
                                 std::find(std::begin(m_in.pDescription->szDescription),
                                           std::end(m_in.pDescription->szDescription), u'\0') -
                                     std::begin(m_in.pDescription->szDescription))
            : QString());
    if (m_in.pExam != nullptr) {
        m_pStartLabel->setText(Text(264) + QStringLiteral("  ") +
                               CreateSignalPosStr(m_in.nStartMs, *m_in.pExam));
    }
    // setChecked fires the toggled handler, which would otherwise write the setting just read back
    // to the store.
    m_bFilling = true;
    m_pInterpretation->setChecked(InterpretationSetting());
    // toggled does not fire when the box already had this state, so the list's visibility is set
    // here as well.
    m_pTextList->setVisible(m_pInterpretation->isChecked());
    m_bFilling = false;
    FillDiagnosticTable1();
    FillDiagnosticTable2();
    FillDiagnosticTable3();
    FillDiagnosticTable4();
}

// Collects what the analysis functions need from this window: input, questions, messages and
// places for the results. The hooks hold this window and pHes by pointer, so they may not be used
// after either is gone. FinishRun passes null, which leaves out makeInput.
CAnalysisHooks DiagnosticForm::Hooks(EcgHesFile* pHes) {
    const int language = CurrentStringTableLanguage();
    CAnalysisHooks hooks;
    hooks.nUiLanguage = language;
    if (pHes != nullptr) {
        hooks.makeInput = [this, pHes](int startMs, std::vector<uint8_t>* input) {
            return pHes->MakeAnalysisInput(Leads(), m_in.pPatient, m_in.pExam, startMs, m_in.pScp,
                                           input);
        };
    }
    hooks.askBirthDate = [this](vexacore::ARBaseDate* date) {
        BornDateForm form(-1, -1, -1, this);
        // A cancelled question returns false and leaves the date untouched.
        if (form.exec() != QDialog::Accepted) {
            return false;
        }
        date->year = form.m_nYear;
        date->month = static_cast<int8_t>(form.m_nMonth);
        date->day = static_cast<int8_t>(form.m_nDay);
        return true;
    };
    hooks.updatePatient = [this](const vexacore::PatientData& patient) {
        if (m_in.pPatientBase != nullptr) {
            // UpdatePatient takes a pointer to changeable data, so it gets a copy of the constant
            // patient. Without a patient base nothing is stored.
            vexacore::PatientData copy = patient;
            m_in.pPatientBase->UpdatePatient(&copy);
            m_in.pPatientBase->UpdateDBFile();
        }
    };
    hooks.showError = [this](int result) { Message(Text(145) + ErrorText(result)); };
    hooks.clearInterpretation = [](vexacore::ecg_scp_data* scp) {
        ClearScpAnaData(scp, 0, nullptr);
    };
    hooks.setRepresentative = [this](CHesAnalysis& analysis, vexacore::ecg_scp_data* scp) {
        // Beats placed in the caller's buffer can outlive this window, while m_refBuffer ends with
        // it. The buffer's size is passed along as the limit.
        std::vector<int16_t>& buffer = m_in.pRefBuffer != nullptr ? *m_in.pRefBuffer : m_refBuffer;
        return SetRepresentativeData(analysis, buffer.data(), static_cast<int>(buffer.size()),
                                     NewBeats(), scp);
    };
    return hooks;
}

// Creates an analysis and makes its input. Null is returned only when no analysis could be
// created. With *pReady false the analysis is still returned, so that FinishRun can report why it
// has no input.
std::shared_ptr<CHesAnalysis> DiagnosticForm::PrepareRun(bool* pReady) {
    *pReady = false;
    std::shared_ptr<CHesAnalysis> pAnalysis;
    int failed = 0;
    // The service supplies its own analysis; without one it is built here with the folder of the
    // text files. In both cases failed holds the number that goes into the message.
    if (m_in.pService != nullptr) {
        pAnalysis = m_in.pService->NewAnalysis(&failed);
    } else {
        pAnalysis = std::make_shared<CHesAnalysis>();
        pAnalysis->SetAnalysisFileFolder(AnalysisFileFolder());
        failed = pAnalysis->AllocAnalysisMem();
        if (failed != 0) {
            pAnalysis.reset();
        }
    }
    if (!pAnalysis) {
        Message(Text(145) + QStringLiteral("memory %1").arg(failed));
        return nullptr;
    }
    // Kept before the preparation, which gets the examination and may change its state. FinishRun
    // compares the two to decide whether the record needs an update.
    m_nStateBefore = m_in.pExam->nAnalysisState;
    // The makeInput hook points to this local object, which lives until PrepareAnalysis has
    // returned.
    EcgHesFile hes;
    hes.SetLanguage(CurrentStringTableLanguage());
    *pReady = PrepareAnalysis(*pAnalysis, m_in.pPatient, m_in.nStartMs, m_in.nLongRecord,
                              m_in.pExam, m_in.pScp, Hooks(&hes)) == 1;
    return pAnalysis;
}

// Runs the analysis and returns when it is over, either directly or by waiting for the service.
void DiagnosticForm::RunHere(const std::shared_ptr<CHesAnalysis>& pAnalysis) {
    const int language = CurrentStringTableLanguage();
    CAnalysisService* pService = m_in.pService;
    if (pService == nullptr) {
        pAnalysis->RunHesAnalysis(language);
        return;
    }
    // The service's worker runs it; this window waits with its events going.
    QEventLoop loop;
    // The handler holds the ticket by reference, because the connection is made before Analyse
    // assigns it.
    quint64 nTicket = 0;
    bool bDone = false;
    const auto connection = QObject::connect(pService, &CAnalysisService::AnalysisFinished, &loop,
                                             [&](quint64 nDone, std::shared_ptr<CHesAnalysis>) {
                                                 // Signals with another ticket belong to other
                                                 // analyses and do not end this wait.
                                                 if (nDone == nTicket) {
                                                     bDone = true;
                                                     loop.quit();
                                                 }
                                             });
    nTicket = pService->Analyse(pAnalysis, language);
    // Ticket 0 is not waited for, as no signal would match it; the caller then goes straight on to
    // FinishRun.
    if (nTicket != 0 && !bDone) {
        loop.exec();
    }
    QObject::disconnect(connection);
}

// Takes a finished or failed analysis into the examination and SCP data and returns 1 if a result
// was made. It does not refill the tables; that is left to the caller.
int DiagnosticForm::FinishRun(CHesAnalysis& analysis, bool bShowErrors) {
    const int made =
        FinishAnalysis(analysis, bShowErrors ? 1 : 0, 0, m_in.pExam, m_in.pScp, Hooks(nullptr));
    ++m_nAnalysesRun;
    if (made == 1) {
        StampAnalysisVersion(m_in.pScp);
        // A new result counts as unconfirmed until OnSave confirms the statements.
        m_in.pScp->statements.reportType = kReportUnconfirmed;
        // From here on, saving, printing and the representative window use the beats of this run
        // instead of the stored ones.
        m_pRefBeats = NewBeats();
        m_in.bNewBeats = true;
        // The caller's flag is set too, so that a later opening with the same input shows these
        // beats and not the file's.
        if (m_pCaller != nullptr) {
            m_pCaller->bNewBeats = true;
        }
        // Keeps the signal position the analysis was made for with the examination.
        m_in.pExam->nAnalysisStart = m_in.nStartMs;
        m_bEdited = false;
    } else if (m_in.pExam->nAnalysisState != m_nStateBefore && m_in.pExamBase != nullptr) {
        // A refused analysis is remembered in the examination's record; the file is unchanged.
        UpdateExamRecord();
    }
    return made;
}

// The blocking run used when there is no service. Returns 0 if no analysis could be created,
// otherwise what FinishRun gives.
int DiagnosticForm::MakeAnalysis(bool bShowErrors) {
    bool bReady = false;
    const std::shared_ptr<CHesAnalysis> pAnalysis = PrepareRun(&bReady);
    if (!pAnalysis) {
        return 0;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Without input the run is left out, but FinishRun below still reports the error.
    if (bReady) {
        RunHere(pAnalysis);
    }
    QApplication::restoreOverrideCursor();
    return FinishRun(*pAnalysis, bShowErrors);
}

// The caller's lead group goes before the reader's. Null means that there is no signal, and
// PrepareOpen then stops.
vexacore::sig_lead_group* DiagnosticForm::Leads() const {
    if (m_in.pGroup != nullptr) {
        return m_in.pGroup;
    }
    return m_in.pReader != nullptr ? m_in.pReader->LeadGroup() : nullptr;
}

vexacore::sig_lead_group* DiagnosticForm::NewBeats() const {
    // The caller's group is used only together with the caller's buffer. Otherwise the window's
    // own group is returned, which is valid only as long as the window.
    return m_in.pAnalysisBeats != nullptr && m_in.pRefBuffer != nullptr ? m_in.pAnalysisBeats
                                                                        : m_pAnaLeads->Group();
}

// Writes the examination to its record in three steps, each of which runs only if the one before
// returned 1. A failure is shown as a message but not returned, so the caller goes on.
void DiagnosticForm::UpdateExamRecord() {
    if (m_in.pExamBase == nullptr || m_in.pExam == nullptr) {
        return;
    }
    // The record is found by its number, wherever the store's cursor stood.
    if (m_in.pExamBase->SetCurrent(m_in.pExam->nExamID) != 1 ||
        m_in.pExamBase->UpdateExamData(m_in.pExam) != 1 || m_in.pExamBase->UpdateDBFile() != 1) {
        Message(Text(149));
    }
}

// Works in two passes: first it builds all rows with empty cells, then it fills one column for
// each measured lead. Leads without measurements therefore keep empty cells.
void DiagnosticForm::FillDiagnosticTable1() {
    struct Row {
        QString label;
        int value;  // section-10 index; -1 label only, -2 Q/R, -3 R/S, -4 QRS configuration
    };
    // A value of 0 or more is read directly from a lead's measurements; the negative codes choose
    // headings, ratios and the fixed QRS texts. A new row only needs a new entry here.
    const std::vector<Row> rows = {
        {Text(24), -1},
        {Text(66), -4},
        {Text(27) + kDuration, 4},
        {Text(28) + kAmplitude, 9},
        {Text(29) + kDuration, 5},
        {Text(30) + kAmplitude, 10},
        {Text(31) + kDuration, 6},
        {Text(32) + kAmplitude, 11},
        {Text(33), -2},
        {Text(34), -3},
        {Text(153) + kIntegral, 50},
        {QString(), -1},
        {Text(25), -1},
        {Text(151), 28},
        {Text(35) + kAmplitude, 17},
        {Text(36) + kAmplitude, 18},
        {Text(153) + kIntegral, 51},
        {QString(), -1},
        {Text(26), -1},
        {Text(37) + kAmplitude, 15},
        {Text(38) + kAmplitude, 16},
        {Text(153) + kIntegral, 52},
    };
    m_pLeadList->setRowCount(static_cast<int>(rows.size()));
    const vexacore::lead_measurement_table& t = m_in.pScp->leadMeasurements;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        m_pLeadList->setItem(r, 0, Cell(rows[r].label));
        for (int c = 0; c < 12; ++c) {
            // Every cell gets an item, because the second pass writes to it through item without
            // checking for null.
            m_pLeadList->setItem(r, c + 1, Cell(QString()));
        }
        if (rows[r].value == -4) {
            for (int c = 0; c < 12; ++c) {
                m_pLeadList->item(r, c + 1)->setText(QString::fromLatin1(kQrsConfig[c]));
            }
        }
    }
    for (const vexacore::measurement_field& f : t.fields) {
        const int c = DisplayColumn(f.leadId);
        if (c < 0) {
            continue;
        }
        // The values take two bytes each, and a length of 0 stands for the full count. A field of
        // 40 bytes holds 20 values, so index 28 counts as not measured and its cell stays empty.
        const int held =
            f.byteLength == 0 ? vexacore::measurement_field::kValueCount : f.byteLength / 2;
        auto value = [&](int index) {
            return index < held ? f.values[index] : vexacore::kNotMeasured;
        };
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            QString text;
            switch (rows[r].value) {
                case -1:
                case -4:
                    // This continues the row loop, not just the switch. A break would reach
                    // setText and wipe out the QRS texts of the first pass.
                    continue;
                case -2:
                    // Indexes 9 and 10 are the amplitudes that the rows above show, so the ratio
                    // fits the values displayed.
                    text = Ratio(value(9), value(10));
                    break;
                case -3:
                    text = Ratio(value(10), value(11));
                    break;
                default:
                    text = Whole(value(rows[r].value));
                    break;
            }
            m_pLeadList->item(r, c + 1)->setText(text);
        }
    }
}

void DiagnosticForm::FillDiagnosticTable2() {
    // Keeps the new items from being counted as edits by the itemChanged handler.
    m_bFilling = true;
    const vexacore::textual_diagnostic& d = m_in.pScp->statements;
    const int language = CurrentStringTableLanguage();
    m_pTextList->setRowCount(0);
    if (d.statements.size() <= static_cast<std::size_t>(kMaxStatementsShown)) {
        m_pTextList->setRowCount(static_cast<int>(d.statements.size()));
        for (int r = 0; r < static_cast<int>(d.statements.size()); ++r) {
            // The conversion rewrites the text in place, so it works on a copy and the stored
            // statement stays as it is.
            std::string text = d.statements[static_cast<std::size_t>(r)].text;
            vexacore::ConvertTo28592(text.data(), static_cast<int>(text.size()), language);
            const char16_t* wide = vexacore::ConvertToWChar(text.c_str(), language);
            // A text that cannot be converted still gets an empty row, so the row numbers match
            // the statement numbers.
            auto* item =
                new QTableWidgetItem(wide != nullptr ? QString::fromUtf16(wide) : QString());
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            m_pTextList->setItem(r, 0, item);
        }
    }
    m_bFilling = false;
}

void DiagnosticForm::FillDiagnosticTable3() {
    m_pGlobalList->setRowCount(0);
    const vexacore::section7& g = m_in.pScp->globalMeasurements;
    // Without a counted QRS complex the list stays empty.
    if (g.qrsCount == 0) {
        return;
    }
    auto add = [this](const QString& name, const QString& value, const QString& unit) {
        const int r = m_pGlobalList->rowCount();
        m_pGlobalList->insertRow(r);
        m_pGlobalList->setItem(r, 0, Cell(name));
        m_pGlobalList->setItem(r, 1, Cell(value));
        m_pGlobalList->setItem(r, 2, Cell(unit));
    };
    // The rate comes from the mean RR interval in milliseconds: 800 gives 60000 / 800 = 75, and
    // 850 gives 70, as the fraction is dropped. An interval of 0 or less leaves the cell empty and
    // avoids a division by zero.
    add(Text(213), g.averageRR > 0 ? QString::number(60000 / g.averageRR) : QString(),
        QStringLiteral("/min"));
    // Without a measured complex only the heart rate is listed.
    if (g.qrs.empty()) {
        return;
    }
    const vexacore::qrsMeasurement& q = g.qrs.front();
    const QString ms = QStringLiteral("ms");
    auto span = [](int from, int to) {
        // The length is given only if both points are known and in order: 120 to 210 gives "90",
        // while 210 to 120 or a missing point gives an empty text.
        return Known(from) && Known(to) && to >= from ? QString::number(to - from) : QString();
    };
    add(QStringLiteral("P"), span(q.pOnset, q.pOffset), ms);
    QString pr;
    // A measured PR interval is preferred. Otherwise it is taken from the P onset to the QRS
    // onset, so 100 and 260 give 160.
    if (q.prInterval >= 0 && q.prInterval < vexacore::kNotMeasured) {
        pr = QString::number(q.prInterval);
    } else {
        pr = span(q.pOnset, q.qrsOnset);
    }
    add(QStringLiteral("PR"), pr, ms);
    add(QStringLiteral("*QRS"), span(q.qrsOnset, q.qrsOffset), ms);
    // The QT, QTc and QTr rows are left out when there is no value, unlike P, PR and QRS, which
    // stay with an empty cell.
    if (q.qtInterval > 0 && q.qtInterval != vexacore::kNotComputed) {
        add(QStringLiteral("QT"), QString::number(q.qtInterval), ms);
    }
    if (g.QTc != vexacore::kNotComputed) {
        add(QStringLiteral("QTc"), QString::number(g.QTc), ms);
    }
    if (g.QTr != vexacore::kNotComputed) {
        add(QStringLiteral("QTr"), QString::number(g.QTr), QStringLiteral("%"));
    }
}

void DiagnosticForm::FillDiagnosticTable4() {
    m_pAxisList->setRowCount(3);
    const vexacore::section7& g = m_in.pScp->globalMeasurements;
    const vexacore::qrsMeasurement* q = g.qrs.empty() ? nullptr : &g.qrs.front();
    const char* const names[3] = {"P", "QRS", "T"};
    // Without a complex all three axes carry the mark that Axis turns into an empty text, so the
    // three rows are there in any case.
    const int axes[3] = {q ? q->pAxis : vexacore::kNotComputed,
                         q ? q->qrsAxis : vexacore::kNotComputed,
                         q ? q->tAxis : vexacore::kNotComputed};
    for (int r = 0; r < 3; ++r) {
        m_pAxisList->setItem(r, 0, Cell(QString::fromLatin1(names[r])));
        m_pAxisList->setItem(r, 1, Cell(Axis(axes[r])));
    }
}

void DiagnosticForm::TakeDescription() {
    // A hidden field must not overwrite the stored description. isVisible is also false while the
    // window itself is not shown, so nothing is taken then either.
    if (m_in.pDescription == nullptr || !m_pDescription->isVisible()) {
        return;
    }
    // Cut to 9999 units so that one of the 10000 is left for the terminator.
    const QString text = m_pDescription->toPlainText().left(kDescriptionChars - 1);
    const std::u16string wide = text.toStdU16String();
    vexacore::CopyArrayToBuff(wide.c_str(), static_cast<int>(wide.size()),
                              m_in.pDescription->szDescription, kDescriptionChars);
}

// Rebuilds the SCP statements from the rows of the list, which works even while the list is
// hidden. Returns false if any row could not be converted exactly; the statements are rebuilt all
// the same.
bool DiagnosticForm::TakeStatements() {
    const int language = CurrentStringTableLanguage();
    std::vector<std::string> rows;
    bool exact = true;
    for (int r = 0; r < m_pTextList->rowCount(); ++r) {
        const QTableWidgetItem* item = m_pTextList->item(r, 0);
        const QString text = item != nullptr ? item->text() : QString();
        std::string converted;
        // The conversion stands before the && so that it still runs for the rows after an inexact
        // one.
        exact = ConvertStatementText(text.toStdU16String(), language, &converted) && exact;
        rows.push_back(converted);
    }
    RebuildStatements(rows, std::time(nullptr), m_in.pScp);
    return exact;
}

// Takes the window's texts into the caller's data and, if nSaveFlag is 1, saves them. The order
// matters: texts first, then the confirmation, then the file, and the examination record last.
void DiagnosticForm::OnSave() {
    if (m_in.pScp == nullptr || m_in.pExam == nullptr) {
        reject();
        return;
    }
    TakeDescription();
    if (!TakeStatements()) {
        // An inexact conversion is only reported, and the save goes on.
        Message(QStringLiteral("error 3298"));
    }
    // Without reference beats no analysis belongs to the window, so nothing is confirmed, written
    // or recorded.
    if (m_in.nSaveFlag == 1 && m_pRefBeats != nullptr) {
        // What the physician saves is the confirmed report: the closing note gives way.
        ConfirmStatements(m_in.pScp,
                          UnconfirmedNoteText(AnalysisFileFolder(), CurrentStringTableLanguage()));
    }
    // For a long record the file is not written, but the examination's state is still updated
    // further down.
    if (m_in.nSaveFlag == 1 && m_in.nLongRecord == 0 && m_pRefBeats != nullptr) {
        vexacore::PatientData fromFile;
        const vexacore::PatientData* pPatient = m_in.pPatient;
        // Without a stored patient the file's own patient data are used. fromFile is declared
        // outside this block because pPatient points to it during the save.
        if (pPatient == nullptr || pPatient->nPatientID <= 0) {
            PatientFromScp(*m_in.pScp, CurrentStringTableLanguage(), &fromFile);
            pPatient = &fromFile;
        }
        if (SaveAnalysisToScpFile(m_in.scpPath, m_in.pExam, pPatient, Leads(), m_in.pScp,
                                  m_pRefBeats, CurrentStringTableLanguage(), true) != 1) {
            Message(Text(149));
            // The window stays open after a failed write, and the examination record is not
            // touched, so it does not claim an analysis the file lacks.
            return;
        }
    }
    if (m_in.nSaveFlag == 1 && m_pRefBeats != nullptr) {
        m_in.pExam->nAnalysisState = 1;
        m_in.pExam->nAnalysisStart = m_in.nStartMs;
        UpdateExamRecord();
    }
    accept();
}

// Makes a new analysis of the same examination. With a service it returns at once and
// OnReanalysisFinished takes the result; without one it blocks until the tables are filled.
void DiagnosticForm::OnReanalysis() {
    if (ReanalysisRunning()) {
        return;  // one at a time: the button is disabled until it comes back
    }
    // A successful run replaces the statements, so the user is asked before edits are lost. A set
    // m_confirmReplace answers in place of the question box.
    if (m_bEdited) {
        const bool replace =
            m_confirmReplace ? m_confirmReplace()
                             : QMessageBox::question(this, windowTitle(),
                                                     Text(238) + QStringLiteral(": ") + Text(199) +
                                                         QStringLiteral("?")) == QMessageBox::Yes;
        if (!replace) {
            return;
        }
    }
    if (m_in.pService == nullptr) {
        // No service: the analysis runs here, the window waits.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        MakeAnalysis(true);
        FillTables();
        QApplication::restoreOverrideCursor();
        return;
    }
    bool bReady = false;
    const std::shared_ptr<CHesAnalysis> pAnalysis = PrepareRun(&bReady);
    if (!pAnalysis) {
        return;
    }
    if (!bReady) {
        // No input could be made: the result says so without a run.
        FinishRun(*pAnalysis, true);
        FillTables();
        return;
    }
    // The service's worker runs it; the window stays live and takes the result when the
    // service reports this ticket.
    connect(m_in.pService, &CAnalysisService::AnalysisFinished, this,
            &DiagnosticForm::OnReanalysisFinished, Qt::UniqueConnection);
    // The unique connection above keeps repeated runs from adding the slot again, which would call
    // it several times per signal.
    m_nReanalysisTicket = m_in.pService->Analyse(pAnalysis, CurrentStringTableLanguage());
    // With ticket 0 no result will come, so the buttons stay enabled.
    if (m_nReanalysisTicket != 0) {
        SetReanalysisBusy(true);
    }
}

void DiagnosticForm::OnReanalysisFinished(quint64 nTicket,
                                          std::shared_ptr<CHesAnalysis> pAnalysis) {
    if (nTicket == 0 || nTicket != m_nReanalysisTicket || !pAnalysis) {
        return;  // another window's, or one this window dropped
    }
    // The ticket is cleared first, so the same result cannot be taken twice, even if an error
    // message below lets further events in.
    m_nReanalysisTicket = 0;
    SetReanalysisBusy(false);
    FinishRun(*pAnalysis, true);
    FillTables();
    // Sent last, so that a listener finds the new values already in the tables.
    Q_EMIT reanalysisShown();
}

// Locks the buttons that use the statements or beats which the running analysis is about to
// replace. Printing the description stays possible.
void DiagnosticForm::SetReanalysisBusy(bool bBusy) {
    for (QPushButton* button : {m_pReanalysis, m_pSave, m_pPrintReport, m_pRepresentative}) {
        button->setEnabled(!bBusy);
    }
    if (bBusy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

// accept and reject both end here, so each way of closing the dialog drops the ticket. The run
// itself is not stopped; its result is ignored when it arrives.
void DiagnosticForm::done(int result) {
    if (ReanalysisRunning()) {
        m_nReanalysisTicket = 0;
        SetReanalysisBusy(false);
    }
    QDialog::done(result);
}

// Unlike FillWindow, this leaves the description field alone, so text typed there survives a
// reanalysis.
void DiagnosticForm::FillTables() {
    FillDiagnosticTable1();
    FillDiagnosticTable2();
    FillDiagnosticTable3();
    FillDiagnosticTable4();
}

void DiagnosticForm::OnRepresentative() {
    // Created at first use and kept as a child of this window. The data are set before each
    // showing, because a reanalysis may have changed the beats.
    if (m_pRepresentativeForm == nullptr) {
        m_pRepresentativeForm = new Representative(this);
    }
    m_pRepresentativeForm->SetData(m_in.pExam, m_in.pScp, m_pRefBeats);
    m_pRepresentativeForm->exec();
}

// Gathers the print data. Apart from the copied practice address and the plain values, it holds
// pointers to the caller's and this window's data, so it should be used at once.
PrintSource DiagnosticForm::Source() const {
    PrintSource source;
    source.exam = m_in.pExam;
    source.patient = m_in.pPatient;
    source.scp = m_in.pScp;
    source.leads = Leads();
    // The long record is passed on only when this examination is one; otherwise the print commands
    // get null.
    source.longRecord = m_in.nLongRecord == 1 ? m_in.pLongRecord : nullptr;
    source.beats = m_pRefBeats;
    source.description = m_in.pDescription;
    if (m_in.pHospital != nullptr) {
        source.hospital = *m_in.pHospital;
    }
    source.currentPositionMs = m_in.nStartMs;
    source.language = CurrentStringTableLanguage();
    return source;
}

void DiagnosticForm::OnPrintReport() {
    CPrintCommands commands(this, AppSettingsStore());
    commands.showMessage = [this](const QString& text) { Message(text); };
    // Without a printer hook the command object keeps its own way of choosing one.
    if (m_choosePrinter) {
        commands.choosePrinter = m_choosePrinter;
    }
    commands.PrintAnalysisReportCommand(Source());
}

void DiagnosticForm::OnPrintDescription() {
    // The typed text is taken first, so the printout matches the field. This changes the caller's
    // description even if the window is later closed without saving.
    TakeDescription();
    CPrintCommands commands(this, AppSettingsStore());
    commands.showMessage = [this](const QString& text) { Message(text); };
    if (m_choosePrinter) {
        commands.choosePrinter = m_choosePrinter;
    }
    commands.PrintDescriptionCommand(Source());
}
