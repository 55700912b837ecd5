// The acquisition service over the simulated unit in-process: the communication thread opens the
// link, polls the unit while the online view is closed, streams when it opens, goes back to
// polling when it closes, and answers a connection test and a filter change; the window's side
// is what the signals tell. A link that cannot be opened shows as -101.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "core_app.h"
#include "link/simulated_unit_stream.h"
#include "services/acquisition_service.h"

namespace {

QCoreApplication& App() {
    return TestCoreApp();
}

// Runs the event loop (the service's signals) until condition() or timeoutMs.
bool Spin(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

bool Saw(const QSignalSpy& spy, int value) {
    for (const QList<QVariant>& args : spy) {
        if (args.at(0).toInt() == value) {
            return true;
        }
    }
    return false;
}

class AcquisitionServiceTest : public testing::Test {
  protected:
    void SetUp() override { App(); }

    // The service over a simulated unit at four times its pace; the unit made for the last
    // connection stays reachable through m_pUnit.
    std::unique_ptr<CAcquisitionService> MakeService(bool unitAnswers = true) {
        auto service = std::make_unique<CAcquisitionService>([this, unitAnswers]() {
            recsim::SimOptions options;
            options.dSpeed = 4.0;
            recsim::FaultOptions faults;
            faults.bIgnoreCommands = !unitAnswers;
            auto unit = CSimulatedUnitStream::Start(
                options, faults, std::make_unique<recsim::CSyntheticEcg>(recsim::SignalOptions{}));
            m_pUnit.store(unit.get());
            return std::unique_ptr<CByteStream>(std::move(unit));
        });
        service->SetTiming(CLinkTiming{5, 20000, 60}, CCycleTiming{30, 20, 5});
        return service;
    }

    std::atomic<CSimulatedUnitStream*> m_pUnit{nullptr};
};

TEST_F(AcquisitionServiceTest, ConnectionCycleSeenThroughTheSignals) {
    auto service = MakeService();
    QSignalSpy states(service.get(), &CAcquisitionService::connectionStateChanged);
    QSignalSpy open(service.get(), &CAcquisitionService::linkOpenChanged);
    QSignalSpy rate(service.get(), &CAcquisitionService::heartRateChanged);
    QSignalSpy filters(service.get(), &CAcquisitionService::filtersConfirmed);
    QSignalSpy test(service.get(), &CAcquisitionService::connectionTestFinished);
    service->Start();

    // The view is closed: the unit is polled and answers (state 9).
    ASSERT_TRUE(Spin([&]() { return Saw(states, 9); }, 5000));
    EXPECT_TRUE(Saw(open, 1));
    EXPECT_EQ(service->RoundBufferPosition(), 0);

    // The view opens: set-up, then streaming, samples in the round buffer, a heart rate.
    service->RequestConnection();
    ASSERT_TRUE(Spin([&]() { return Saw(states, 10); }, 5000));
    ASSERT_TRUE(Spin([&]() { return Saw(rate, 75); }, 20000));
    EXPECT_GT(service->RoundBufferPosition(), 0);
    EXPECT_EQ(service->RoundBufferPosition() % 13, 0);

    service->RequestFilterChange(vexacore::online_sig_filters{12, 150, 60});
    ASSERT_TRUE(Spin([&]() { return filters.count() == 1; }, 5000));
    EXPECT_EQ(m_pUnit.load()->Sim().Stats().nLastLowPass.load(), 150);

    // The view closes: the loop sends its stop command and the unit is polled again.
    states.clear();
    service->CloseOnlineView();
    ASSERT_TRUE(Spin([&]() { return Saw(states, 9); }, 5000));
    EXPECT_EQ(m_pUnit.load()->Sim().Stats().nStopCommands.load(), 1);

    service->RequestConnectionTest();
    ASSERT_TRUE(Spin([&]() { return test.count() == 1; }, 5000));
    EXPECT_EQ(test.at(0).at(0).toInt(), 1);

    // The program closes: told to end, the cycle lets the port go before anyone joins it.
    EXPECT_TRUE(service->LinkBusy());
    service->RequestExit();
    ASSERT_TRUE(Spin([&]() { return !service->LinkBusy(); }, 3000));
    EXPECT_TRUE(service->IsRunning());
    service->Stop();
    EXPECT_FALSE(service->IsRunning());
    EXPECT_EQ(service->Flags().g_nCOMBusy.load(), 0);
    EXPECT_EQ(service->Flags().g_nOpenComPort.load(), 0);
    EXPECT_TRUE(Saw(open, 0));
}

TEST_F(AcquisitionServiceTest, UnitThatDoesNotAnswerAndALinkThatCannotOpen) {
    // Silent unit: presence queries unanswered, the cycle gives up with -112 and closes.
    auto silent = MakeService(false);
    QSignalSpy silentStates(silent.get(), &CAcquisitionService::connectionStateChanged);
    silent->Start();
    ASSERT_TRUE(Spin([&]() { return Saw(silentStates, -112); }, 10000));
    ASSERT_TRUE(Spin([&]() { return silent->Flags().g_nOpenComPort.load() == 0; }, 2000));
    EXPECT_EQ(silent->ConnectionState(), -112);  // closing keeps the reason
    silent->Stop();

    // No transport: -101, and a later request tries again.
    std::atomic<int> attempts{0};
    CAcquisitionService none([&attempts]() {
        ++attempts;
        return std::unique_ptr<CByteStream>();
    });
    none.SetTiming(CLinkTiming{}, CCycleTiming{30, 20, 5});
    QSignalSpy states(&none, &CAcquisitionService::connectionStateChanged);
    none.Start();
    ASSERT_TRUE(Spin([&]() { return Saw(states, -101); }, 3000));
    none.RequestConnection();
    ASSERT_TRUE(Spin([&]() { return attempts >= 2; }, 3000));
    none.Stop();
    EXPECT_EQ(none.ConnectionState(), -101);
}

// Two services, each with its own link and flags: closing the view of one leaves the other
// streaming.
TEST_F(AcquisitionServiceTest, TwoServicesKeepTheirOwnState) {
    auto a = MakeService();
    auto b = MakeService();
    a->Start();
    b->Start();
    a->RequestConnection();
    b->RequestConnection();
    ASSERT_TRUE(
        Spin([&]() { return a->ConnectionState() == 10 && b->ConnectionState() == 10; }, 8000));
    a->CloseOnlineView();
    ASSERT_TRUE(Spin([&]() { return a->ConnectionState() == 9; }, 5000));
    const int32_t before = b->RoundBufferPosition();
    ASSERT_TRUE(Spin([&]() { return b->RoundBufferPosition() > before + 13 * 100; }, 5000));
    EXPECT_EQ(b->ConnectionState(), 10);
    EXPECT_EQ(b->Flags().g_nShowOnline.load(), 1);
    a->Stop();
    b->Stop();
}

}  // namespace
