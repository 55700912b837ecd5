/*
 * Hands each analysis to a pool of two threads and reports it with a signal on the service's own
 * thread. A caller takes an analysis from NewAnalysis, sets its input and passes it to Analyse;
 * the worker runs it and queues the report, which needs the event loop of the service's thread to
 * arrive.
 */
#include "services/analysis_service.h"

#include <QMetaObject>
#include <QMetaType>
#include <cstdlib>
#include <utility>

namespace {

std::filesystem::path DefaultFileFolder() {
    if (const char* share = std::getenv("QUORVI_SHARE_DIR"); share != nullptr && *share) {
        return std::filesystem::path(share) / "analysis";
    }
    return std::filesystem::path(".") / "analysis";
}

}  // namespace

CAnalysisService::CAnalysisService(QObject* pParent)
    : QObject(pParent), m_fileFolder(DefaultFileFolder()) {
    // Lets the shared pointer travel through queued signal connections.
    qRegisterMetaType<std::shared_ptr<CHesAnalysis>>("std::shared_ptr<CHesAnalysis>");
    // Analyses are short (well under a second each) and hold about 0.3 MB: a few at a time.
    m_pool.setMaxThreadCount(2);
}

CAnalysisService::~CAnalysisService() {
    // The workers use this object, so they must end before its members go.
    m_pool.waitForDone();
}

void CAnalysisService::SetAnalysisFileFolder(const std::filesystem::path& folder) {
    m_fileFolder = folder;
}

std::shared_ptr<CHesAnalysis> CAnalysisService::NewAnalysis(int* pFailed) const {
    auto analysis = std::make_shared<CHesAnalysis>();
    analysis->SetAnalysisFileFolder(m_fileFolder);
    const int failed = analysis->AllocAnalysisMem();
    if (pFailed != nullptr) {
        *pFailed = failed;
    }
    return failed == 0 ? analysis : nullptr;
}

quint64 CAnalysisService::Analyse(std::shared_ptr<CHesAnalysis> pAnalysis, int nUiLanguage) {
    if (!pAnalysis) {
        return 0;
    }
    const quint64 ticket = m_nNextTicket.fetch_add(1);
    // Counted before the start so that Pending covers an analysis still waiting in the pool's
    // queue.
    m_nPending.fetch_add(1);
    m_pool.start([this, ticket, pAnalysis = std::move(pAnalysis), nUiLanguage]() mutable {
        pAnalysis->RunHesAnalysis(nUiLanguage);
        // Reported on the service's own thread; dropped when the service is gone.
        QMetaObject::invokeMethod(
            this,
            [this, ticket, pAnalysis = std::move(pAnalysis)]() {
                m_nPending.fetch_sub(1);
                Q_EMIT AnalysisFinished(ticket, pAnalysis);
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

void CAnalysisService::WaitForDone() {
    // Pending can stay above 0 after this, since it falls only when the queued reports run.
    m_pool.waitForDone();
}
