// The window the program builds at start: the main window (store/db_form.h) with the window
// features joined to its hooks — the communication settings item, the viewer window — and the
// message server's thread. This folder is where the features meet; none of them sees another.
#pragma once

#include <QAction>
#include <memory>

#include "compose/recording_hooks.h"
#include "platform/app_messages.h"
#include "store/db_form.h"

class CAnalysisService;

class DBFormBis : public DBForm {
    Q_OBJECT
  public:
    explicit DBFormBis(QWidget* pParent = nullptr);
    // Over the program's store, analysis and acquisition services (which outlive the window);
    // a null analysis service or an empty link: the window makes its own.
    explicit DBFormBis(CStoreService& store, CAnalysisService* pAnalysis = nullptr,
                       CRecordingLink link = {}, QWidget* pParent = nullptr);
    ~DBFormBis() override;

    void SetTexts() override;
    CAppMessageServer* MessageServer() const { return m_pServer.get(); }

  private:
    void StartParts(CAnalysisService* pAnalysis, CRecordingLink link);

    QAction* m_pCommunication = nullptr;
    std::unique_ptr<CAppMessageServer> m_pServer;
};
