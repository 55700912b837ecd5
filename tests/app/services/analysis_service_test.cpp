// The analysis service: analyses run off the calling thread, at once, and are reported on the
// service's thread with results equal to an analysis run in place.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <map>
#include <vector>

#include "core_app.h"
#include "quorvi_analysis/analysis.h"
#include "records/analysis_run.h"
#include "records/ecg_hes_file.h"
#include "services/analysis_service.h"
#include "synthetic_ecg.h"
#include "vexacore/leads.h"

namespace fs = std::filesystem;
namespace qa = quorvi_analysis;

namespace {

QCoreApplication& App() {
    return TestCoreApp();
}

// The analysis input of a synthetic ECG at a heart rate.
std::vector<uint8_t> InputAt(int rateBpm) {
    quorvi_test::CSyntheticEcg ecg;
    ecg.nRateBpm = rateBpm;
    const std::vector<int16_t> samples = ecg.Make();
    vexacore::CLeadStorage leads(ecg.nSamples, 12);
    for (int n = 0; n < ecg.nSamples; ++n) {
        for (int l = 0; l < qa::kInputLeads; ++l) {
            // The generator's samples are interleaved, kInputLeads values for each time step, so
            // sample 2 of lead 3 sits at 2 * kInputLeads + 3.
            leads.Group()->leads[l]->samples[n] = samples[n * qa::kInputLeads + l];
        }
    }
    vexacore::ExamData exam;
    // Rate and interval state the same thing twice and must agree: 500 samples a second are 2000
    // microseconds apart.
    exam.nSamplingRate = 500;
    exam.nSampleInterval = 2000;
    exam.nAmplitudeMultiplier = 1000;
    exam.nSamplesPerLead = ecg.nSamples;
    vexacore::ecg_scp_data scp;
    scp.SetBirthDate(1960, 3, 1);
    std::vector<uint8_t> input;
    EcgHesFile hes;
    hes.MakeAnalysisInput(leads.Group(), nullptr, &exam, 0, &scp, &input);
    return input;
}

// Copies the values out, so they stay usable after the analysis object is gone and two runs can be
// compared with a plain ==.
std::vector<int16_t> Measurements(const CHesAnalysis& a) {
    return {a.Out.pMeasurements, a.Out.pMeasurements + qa::kMeasurementValues};
}

// Three rates are first analysed in place for reference, then handed to the service one after
// another without waiting. Results are matched to rates by ticket, so the order in which they
// finish doesn't matter.
TEST(CAnalysisService, AnalysesRunAtOnceOffTheCallersThreadAndReportTheirOwnResults) {
    App();
    CAnalysisService service;
    service.SetAnalysisFileFolder(fs::path(QUORVI_SOURCE_DIR) / "assets/analysis");
    const int rates[] = {55, 75, 120};

    // Each input analysed in place first.
    std::map<int, std::vector<int16_t>> expected;
    for (int rate : rates) {
        auto a = service.NewAnalysis();
        ASSERT_TRUE(a);
        const std::vector<uint8_t> input = InputAt(rate);
        ASSERT_EQ(a->SetInput(input.data(), input.size()), 1);
        // Runs on this thread and is complete on return, so the result can be read on the next
        // line.
        a->RunHesAnalysis(0);
        ASSERT_EQ(a->m_nHesAnalysisResult, 0) << rate;
        expected[rate] = Measurements(*a);
    }

    // Filled after each Analyse call and read when a report arrives. The handler looks tickets up
    // with at(), which throws for an unknown one, so a report must not be delivered before its
    // ticket is entered here.
    std::map<quint64, int> rateOfTicket;
    std::map<int, std::vector<int16_t>> got;
    std::vector<QThread*> reportedOn;
    QEventLoop loop;
    // Connected without a receiver object, so the lambda runs directly on whichever thread emits
    // the signal. That makes currentThread() below a true record of the reporting thread. The
    // containers have no lock and rely on that thread being this one.
    QObject::connect(&service, &CAnalysisService::AnalysisFinished,
                     [&](quint64 ticket, std::shared_ptr<CHesAnalysis> a) {
                         reportedOn.push_back(QThread::currentThread());
                         EXPECT_EQ(a->m_nHesAnalysisResult, 0);
                         EXPECT_NE(a->m_pRepresentative, nullptr);
                         got[rateOfTicket.at(ticket)] = Measurements(*a);
                         // The map is keyed by rate, so a second report for one rate would not
                         // raise the count; the loop ends early only when all three rates are in.
                         if (got.size() == std::size(rates)) {
                             loop.quit();
                         }
                     });
    for (int rate : rates) {
        auto a = service.NewAnalysis();
        const std::vector<uint8_t> input = InputAt(rate);
        ASSERT_EQ(a->SetInput(input.data(), input.size()), 1);
        const quint64 ticket = service.Analyse(a, 0);
        // 0 is the answer for a refused request, as the null analysis at the end of the test
        // shows, so a real ticket has to be above it.
        ASSERT_GT(ticket, 0u);
        EXPECT_EQ(rateOfTicket.count(ticket), 0u);
        rateOfTicket[ticket] = rate;
    }
    // Upper limit of 30 seconds: if a report is missing, the loop still ends and the size check
    // below fails instead of the test hanging.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // Must come before the comparison, since got[rate] would quietly insert an empty result for a
    // missing rate.
    ASSERT_EQ(got.size(), std::size(rates));
    EXPECT_EQ(service.Pending(), 0);
    for (int rate : rates) {
        EXPECT_EQ(got[rate], expected[rate]) << rate;
    }
    for (QThread* t : reportedOn) {
        EXPECT_EQ(t, service.thread());
    }
    EXPECT_EQ(service.Analyse(nullptr, 0), 0u);
}

// The whole procedure of a window: prepared in place, run by the service, finished when it is
// reported; the record ends as MakeAnalysis leaves it.
TEST(CAnalysisService, PrepareRunFinishEqualsMakeAnalysis) {
    App();
    CAnalysisService service;
    service.SetAnalysisFileFolder(fs::path(QUORVI_SOURCE_DIR) / "assets/analysis");
    const std::vector<uint8_t> input = InputAt(66);
    CAnalysisHooks hooks;
    // Both paths draw the same bytes from this hook, so a difference in the records can only come
    // from the way the analysis was run.
    hooks.makeInput = [&](int, std::vector<uint8_t>* out) {
        *out = input;
        return 1;
    };

    // Each path gets its own exam and SCP data, so the results of one can't be mistaken for those
    // of the other.
    vexacore::ExamData examInPlace;
    vexacore::ecg_scp_data scpInPlace;
    auto inPlace = service.NewAnalysis();
    ASSERT_EQ(MakeAnalysis(*inPlace, nullptr, 0, 0, 0, 0, &examInPlace, &scpInPlace, hooks), 1);

    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    auto a = service.NewAnalysis();
    ASSERT_EQ(PrepareAnalysis(*a, nullptr, 0, 0, &exam, &scp, hooks), 1);
    // Stays -1 if no report arrives in time, which sets a timeout apart from a value returned by
    // FinishAnalysis.
    int finished = -1;
    QEventLoop loop;
    QObject::connect(&service, &CAnalysisService::AnalysisFinished,
                     [&](quint64, std::shared_ptr<CHesAnalysis> done) {
                         // Finishing uses the same exam, SCP data and hooks that PrepareAnalysis
                         // was given; they are captured by reference and must live until the loop
                         // has ended.
                         finished = FinishAnalysis(*done, 0, 0, &exam, &scp, hooks);
                         loop.quit();
                     });
    service.Analyse(a, 0);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(finished, 1);
    EXPECT_EQ(exam.nAnalysisState, 1);
    EXPECT_EQ(scp.globalMeasurements.averageRR, scpInPlace.globalMeasurements.averageRR);
    EXPECT_EQ(scp.globalMeasurements.QTc, scpInPlace.globalMeasurements.QTc);
    // Equal sizes are required first because the loop indexes both lists with one counter.
    ASSERT_EQ(scp.statements.statements.size(), scpInPlace.statements.statements.size());
    for (size_t k = 0; k < scp.statements.statements.size(); ++k) {
        EXPECT_EQ(scp.statements.statements[k].text, scpInPlace.statements.statements[k].text);
    }
}

}  // namespace
