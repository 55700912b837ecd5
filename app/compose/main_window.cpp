#include "compose/main_window.h"

#include "compose/recording_hooks.h"
#include "compose/viewer_hooks.h"
#include "platform/app_paths.h"
#include "platform/shared_flags.h"

DBFormBis::DBFormBis(QWidget* pParent) : DBForm(pParent) {
    StartParts(nullptr, {});
}

DBFormBis::DBFormBis(CStoreService& store, CAnalysisService* pAnalysis, CRecordingLink link,
                     QWidget* pParent)
    : DBForm(store, pParent) {
    StartParts(pAnalysis, link);
}

void DBFormBis::StartParts(CAnalysisService* pAnalysis, CRecordingLink link) {
    setObjectName(QStringLiteral("DBFormBis"));
    // The Communication settings item; the recording part connects it to its dialog.
    m_pCommunication = AddItem(m_pSettingsMenu, 12);
    // The viewer window, made when an examination is first opened; it fills the viewer seams.
    // New Examination and the Communication settings item: the link and the online view.
    InstallRecording(this, InstallViewer(this, pAnalysis), m_pCommunication, link);
    SetTexts();
    // The message server runs on its own thread from 1 s after start for the whole run. The
    // communication thread is started by the link code.
    m_pServer = std::make_unique<CAppMessageServer>();
    m_pServer->Start(ApplicationMessagePort(), &g_nExternFileOpen, &g_nShowMaximalizeWindow);
}

DBFormBis::~DBFormBis() {
    g_nAppExit = 1;
    if (m_pServer) {
        m_pServer->Stop();
    }
}

void DBFormBis::SetTexts() {
    DBForm::SetTexts();
}
