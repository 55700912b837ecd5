#include "compose/recording_hooks.h"

#include <QAction>
#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

#include "link/communication_settings.h"
#include "link/forms/com_settings_form.h"
#include "link/qt/link_opener.h"
#include "platform/settings_store.h"
#include "record/recording_recovery.h"
#include "services/acquisition_service.h"
#include "shell/string_table.h"
#include "store/db_form.h"
#include "vexacore/exam_base.h"
#include "viewer/form1.h"
#include "viewer/online_view.h"
#include "viewer/viewer_state.h"

namespace {

// The window of the live ECG: closing it ends the online view as "Close" does.
class COnlineWindow : public QWidget {
  public:
    explicit COnlineWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
        setObjectName(QStringLiteral("OnlineWindow"));
    }
    std::function<void()> m_fnClosed;

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (m_fnClosed) {
            m_fnClosed();
        }
        event->accept();
    }
};

// Holds the online window for the main window's life and drives the acquisition service (the
// program's, or one of its own with its own opener when the main window is made without one);
// the communication thread is joined when the main window goes. The main window's closing tells
// the link to end and waits while it holds the port.
class CRecordingHost : public QObject {
  public:
    CRecordingHost(DBForm* main, CViewerOf viewerOf, CRecordingLink link)
        : QObject(main), m_pMain(main), m_fnViewerOf(std::move(viewerOf)) {
        if (link.pOpener == nullptr) {
            CCommunicationSettings settings;
            settings.Load(AppSettingsStore());
            m_pOwnedOpener = std::make_unique<CLinkOpener>();
            m_pOwnedOpener->SetSettings(settings);
            link.pOpener = m_pOwnedOpener.get();
        }
        if (link.pAcquisition == nullptr) {
            CLinkOpener* opener = link.pOpener;
            m_pOwnedAcquisition =
                std::make_unique<CAcquisitionService>([opener]() { return opener->Open(); });
            link.pAcquisition = m_pOwnedAcquisition.get();
        }
        m_pOpener = link.pOpener;
        m_pAcquisition = link.pAcquisition;
        main->m_hooks.fnEndLink = [this] { m_pAcquisition->RequestExit(); };
        main->m_hooks.fnLinkBusy = [this] { return m_pAcquisition->LinkBusy(); };
    }
    ~CRecordingHost() override {
        delete m_pWindow;  // the view first: it reads the acquisition service
        m_pAcquisition->Stop();
    }

    // The communication thread runs from the first use for the rest of the run.
    void EnsureStarted() {
        if (!m_bStarted) {
            m_pAcquisition->Start();
            m_bStarted = true;
        }
    }

    void NewExamination() {
        const int slot = m_pMain->CurrentSlot();
        vexacore::CExamDataBase* exams = m_pMain->ExamBase(slot);
        if (exams == nullptr) {
            return;
        }
        // A manual recording that a crash ended keeps the length its file reached.
        RecoverInterruptedRecordings(*exams);
        EnsureStarted();
        MakeWindow();
        m_nSlot = slot;
        m_pView->SetViewParams(g_nCurrSpeed, g_nCurrAmplitude, 12, 0);
        m_pWindow->showMaximized();
        m_pMain->hide();
        const int transport = m_pOpener->Settings().m_nConnectType == 1 ? 1 : 0;
        m_pView->StartCommunication(m_pMain->m_currPatient, exams, transport);
    }

    void CommunicationSettings() {
        ComSettingsForm form(AppSettingsStore(), *m_pOpener, m_bStarted ? m_pAcquisition : nullptr,
                             m_pMain);
        form.ShowConnSettingsForm();
    }

  private:
    void MakeWindow() {
        if (m_pWindow != nullptr) {
            return;
        }
        m_pWindow = new COnlineWindow(m_pMain);
        m_pWindow->setWindowTitle(QStringLiteral("QuorviPC"));
        m_pWindow->resize(1280, 800);
        m_pView = new COnlineView(*m_pAcquisition, m_pWindow);
        auto* layout = new QVBoxLayout(m_pWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_pView);
        m_pWindow->m_fnClosed = [this] { Leave(); };
        QObject::connect(m_pView, &COnlineView::closeRequested, this, [this] {
            Leave();
            m_pWindow->hide();
        });
        QObject::connect(m_pView, &COnlineView::reviewRequested, this,
                         [this](int patientId, int examId) { Review(patientId, examId); });
    }

    // Back to the main window with the view closed and the lists brought up to date.
    void Leave() {
        m_pView->CloseOnlineView();
        m_pMain->UpdatePatientList();
        m_pMain->show();
    }

    // "Examination Review": the examination just recorded opens in the viewer.
    void Review(int patientId, int examId) {
        m_pView->CloseOnlineView();
        m_pWindow->hide();
        m_pMain->UpdatePatientList();
        vexacore::CExamDataBase* exams = m_pMain->ExamBase(m_nSlot);
        const vexacore::ExamData* found = nullptr;
        if (exams != nullptr) {
            for (const vexacore::ExamData& exam : exams->Records()) {
                if (exam.nExamID == examId && exam.nPatientID == patientId) {
                    found = &exam;
                }
            }
        }
        if (found == nullptr) {
            m_pMain->show();
            return;
        }
        const vexacore::ExamData exam = *found;
        Form1Bis* viewer = m_fnViewerOf();
        viewer->m_bReviewMode = 1;
        viewer->SetFormStrings();
        viewer->SetTopPanel(true);
        viewer->showMaximized();
        if (viewer->OpenExamFile(exam, 1, &m_pMain->m_currPatient, m_pMain->PatientBase(m_nSlot),
                                 exams) != 1) {
            viewer->ClearExaminationData();
            viewer->CloseAndShowParent();
        }
    }

    DBForm* m_pMain;
    CViewerOf m_fnViewerOf;
    std::unique_ptr<CLinkOpener> m_pOwnedOpener;
    std::unique_ptr<CAcquisitionService> m_pOwnedAcquisition;
    CLinkOpener* m_pOpener = nullptr;
    CAcquisitionService* m_pAcquisition = nullptr;
    bool m_bStarted = false;
    COnlineWindow* m_pWindow = nullptr;
    COnlineView* m_pView = nullptr;
    int m_nSlot = 1;
};

}  // namespace

void InstallRecording(DBForm* main, CViewerOf viewerOf, QAction* communication,
                      CRecordingLink link) {
    // A manual recording that a crash ended shows the length its file reached from the start.
    for (int slot = 0; slot < main->StoreCount(); ++slot) {
        if (vexacore::CExamDataBase* exams = main->ExamBase(slot); exams != nullptr) {
            RecoverInterruptedRecordings(*exams);
        }
    }
    auto* host = new CRecordingHost(main, std::move(viewerOf), link);
    main->m_hooks.fnNewExamination = [host] { host->NewExamination(); };
    if (communication != nullptr) {
        QObject::connect(communication, &QAction::triggered, host,
                         [host] { host->CommunicationSettings(); });
    }
}
