// The analysis service: runs ECG analyses off the user-interface thread and reports each one
// with a Qt signal. An analysis is one CHesAnalysis (records/analysis_interface.h): its input
// record in, its result record out, all in memory, so that any number of analyses may run at
// once without touching a file or the current folder.
//
// How a window analyses an examination (records/analysis_run.h):
//   1. on the user-interface thread: analysis = service.NewAnalysis(); PrepareAnalysis(...)
//      (it may ask for the birth date);
//   2. service.Analyse(analysis, language) returns a ticket at once;
//   3. AnalysisFinished(ticket, analysis) arrives on the service's thread: FinishAnalysis(...)
//      takes the results into the examination's record.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <filesystem>
#include <memory>

#include "records/analysis_interface.h"

class CAnalysisService : public QObject {
    Q_OBJECT
  public:
    explicit CAnalysisService(QObject* pParent = nullptr);
    // Waits for the analyses still running; their signals are not sent any more.
    ~CAnalysisService() override;
    CAnalysisService(const CAnalysisService&) = delete;
    CAnalysisService& operator=(const CAnalysisService&) = delete;

    // The folder of the analysis text and norm files given to every new analysis (the
    // installed share folder's analysis/ by default).
    void SetAnalysisFileFolder(const std::filesystem::path& folder);
    std::filesystem::path AnalysisFileFolder() const { return m_fileFolder; }

    // A new analysis with its memory and the file folder; null when the memory could not be
    // had (the number of the allocation that failed in *pFailed).
    std::shared_ptr<CHesAnalysis> NewAnalysis(int* pFailed = nullptr) const;

    // Runs a prepared analysis (its input set) on a worker thread. Returns the ticket that
    // AnalysisFinished will carry (above 0), or 0 when there is no analysis. The analysis
    // must not be touched until it is reported.
    quint64 Analyse(std::shared_ptr<CHesAnalysis> pAnalysis, int nUiLanguage);

    // Analyses handed over and not yet reported.
    int Pending() const { return m_nPending.load(); }
    // Blocks until every analysis handed over has run (their signals follow on this object's
    // thread).
    void WaitForDone();

  Q_SIGNALS:
    // One analysis has run: its result code is pAnalysis->m_nHesAnalysisResult.
    void AnalysisFinished(quint64 nTicket, std::shared_ptr<CHesAnalysis> pAnalysis);

  private:
    QThreadPool m_pool;
    std::filesystem::path m_fileFolder;
    std::atomic<quint64> m_nNextTicket{1};
    std::atomic<int> m_nPending{0};
};
