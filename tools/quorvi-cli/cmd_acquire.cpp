// quorvi-cli acquire: a service run of the recorder link. Opens the link (serial port, local
// socket, or an in-process simulated unit), sets the unit's parameters, runs the acquisition loop
// for the given time, ends it as closing the online view does (the stop command is sent), writes
// every slot written to the round buffer as a CSV row and prints a JSON summary.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json.h"
#include "recorder_sim/sim_options.h"
#include "records/online_com.h"
#include "records/round_buffer.h"
#include "records/shared_flags.h"
#include "serial_termios.h"
#include "vexacore/socket_io.h"

namespace cli {

namespace {

int Usage(const char* message) {
    std::fprintf(stderr,
                 "quorvi-cli acquire: %s\nUsage: quorvi-cli acquire (--port PATH | --socket PATH | "
                 "--sim [simulator options]) --seconds S --csv OUT\nSimulator options:\n%s",
                 message, recsim::SimOptionsHelp());
    return 2;
}

// Writes every slot the loop completes as one CSV row (status word unsigned).
class CSlotWriter {
  public:
    CSlotWriter(const COnlineCom& link, std::ofstream& out) : m_reader(link), m_out(out) {}

    void Drain() {
        m_reader.ForEachNewSlot([this](const int16_t* slot) {
            bool zero = true;
            for (int i = 0; i < COnlineCom::kSlotWords; ++i) {
                if (i > 0) {
                    m_out << ',';
                }
                if (i == 12) {
                    m_out << static_cast<uint16_t>(slot[i]);
                } else {
                    m_out << slot[i];
                }
                zero = zero && slot[i] == 0;
            }
            m_out << '\n';
            ++m_nWritten;
            if (zero) {
                ++m_nFilled;
            }
        });
    }
    int64_t Written() const { return m_nWritten; }
    int64_t Filled() const { return m_nFilled; }

  private:
    CRoundBufferReader m_reader;
    std::ofstream& m_out;
    int64_t m_nWritten = 0;
    int64_t m_nFilled = 0;
};

}  // namespace

int RunAcquire(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    recsim::SimCommandLine simOptions;
    std::string error;
    std::string port;
    std::string socketPath;
    std::string csv;
    bool useSim = false;
    double seconds = -1;
    bool simOptionsGiven = false;
    {
        std::vector<std::string> rest;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if ((a == "--port" || a == "--socket" || a == "--csv" || a == "--seconds") &&
                i + 1 >= args.size()) {
                return Usage(("option " + a + " needs a value").c_str());
            }
            if (a == "--port") {
                port = args[++i];
            } else if (a == "--socket") {
                socketPath = args[++i];
            } else if (a == "--csv") {
                csv = args[++i];
            } else if (a == "--seconds") {
                char* end = nullptr;
                seconds = std::strtod(args[i + 1].c_str(), &end);
                if (end == args[i + 1].c_str() || *end != '\0' || seconds <= 0 || seconds > 86400) {
                    return Usage(("bad value '" + args[i + 1] + "' for --seconds").c_str());
                }
                ++i;
            } else if (a == "--sim") {
                useSim = true;
            } else {
                rest.push_back(a);
            }
        }
        args = rest;
    }
    const size_t before = args.size();
    if (!recsim::ParseSimOptions(args, &simOptions, &error)) {
        return Usage(error.c_str());
    }
    simOptionsGiven = args.size() != before;
    if (!args.empty()) {
        return Usage(("unknown argument '" + args[0] + "'").c_str());
    }
    if (simOptionsGiven && !useSim) {
        return Usage("simulator options need --sim");
    }
    if ((port.empty() ? 0 : 1) + (socketPath.empty() ? 0 : 1) + (useSim ? 1 : 0) != 1) {
        return Usage("give exactly one of --port, --socket and --sim");
    }
    if (seconds <= 0 || csv.empty()) {
        return Usage("--seconds and --csv are needed");
    }

    std::ofstream out(csv, std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "quorvi-cli acquire: cannot write %s\n", csv.c_str());
        return 1;
    }
    out << "I,II,V1,V2,V3,V4,V5,V6,III,aVR,aVL,aVF,status\n";

    g_nAppExit.store(0);
    g_nShowOnline.store(1);
    g_nResetConn.store(0);
    g_nChangeFilters.store(0);
    g_nBreakSave.store(0);
    g_nGetExamState.store(1);

    CRoundBuffer buffer;
    online_sig_filters filters{25, 35, 50};  // the program's default settings
    COnlineCom link(buffer.Data(), &filters);
    CTermiosSerialPort serial;
    int transport = 0;
    int socket = -1;
    int simFds[2] = {-1, -1};
    std::unique_ptr<recsim::CRecorderSim> sim;
    std::thread simThread;
    const char* transportName = "socket";

    if (!port.empty()) {
        if (serial.Open(port) != 1) {
            std::fprintf(stderr, "quorvi-cli acquire: %s\n", serial.ErrorText().c_str());
            return 1;
        }
        link.AttachSerialPort(&serial);
        transport = 1;
        transportName = "serial";
    } else if (!socketPath.empty()) {
        socket = recsim::ConnectLocal(socketPath);
        if (socket < 0) {
            std::fprintf(stderr, "quorvi-cli acquire: cannot connect to %s\n", socketPath.c_str());
            return 1;
        }
        link.AttachSocket(socket);
    } else {
        std::unique_ptr<recsim::CEcgSource> source = recsim::MakeSource(simOptions, &error);
        if (!source) {
            std::fprintf(stderr, "quorvi-cli acquire: %s\n", error.c_str());
            return 1;
        }
        if (vexacore::SocketPair(simFds) != 1) {
            std::fprintf(stderr, "quorvi-cli acquire: cannot create a socket pair\n");
            return 1;
        }
        simOptions.sim.dMaxSeconds = seconds + 30.0;
        sim = std::make_unique<recsim::CRecorderSim>(simOptions.sim, simOptions.faults,
                                                     std::move(source));
        simThread = std::thread([&]() { sim->Serve(simFds[1]); });
        link.AttachSocket(simFds[0]);
        transportName = "simulator";
        if (simOptions.sim.dSpeed > 1.0) {
            link.SetTiming(CLinkTiming{2, 20000, 400});  // keep up with a faster unit
        }
    }
    link.SetTransport(transport);

    const int32_t presence = link.WaitForShow(transport);
    const int32_t setUp = link.SetParameters();
    CSlotWriter writer(link, out);
    if (setUp == 1) {
        std::atomic<bool> loopDone{false};
        std::thread loop([&]() {
            link.MainLoop(transport);
            loopDone.store(true);
        });
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        while (!loopDone.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            writer.Drain();
        }
        g_nShowOnline.store(0);  // the online view closes
        loop.join();
        writer.Drain();
    }
    const int32_t state = g_nGetExamState.load();
    link.CloseComPort(transport);
    if (!port.empty()) {
        serial.Close();
    }
    if (sim) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sim->Stop();
        simThread.join();
        vexacore::SocketClose(simFds[1]);
    }
    out.close();

    JsonWriter json;
    json.BeginObject()
        .Field("transport", transportName)
        .Field("presence", presence)
        .Field("parameters_set", setUp)
        .Field("slots_written", writer.Written())
        .Field("filled_slots", writer.Filled())
        .Field("g_nBreakSave", g_nBreakSave.load())
        .Field("g_nGetExamState", state)
        .Field("heart_rate", link.HeartRate())
        .Field("csv", csv);
    if (sim) {
        const recsim::SimStats& s = sim->Stats();
        json.Key("simulator")
            .BeginObject()
            .Field("frames_generated", s.nFramesGenerated.load())
            .Field("frames_sent", s.nFramesSent.load())
            .Field("acknowledgements", s.nAcks.load())
            .Field("start_commands", s.nStartCommands.load())
            .Field("stop_commands", s.nStopCommands.load())
            .EndObject();
    }
    json.EndObject();
    std::printf("%s\n", json.Text().c_str());
    return setUp == 1 ? 0 : 1;
}

}  // namespace cli
