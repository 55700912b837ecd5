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

#include "cli_common.h"
#include "json.h"
#include "link/online_com.h"
#include "link/round_buffer.h"
#include "link/simulated_unit_stream.h"
#include "link/socket_stream.h"
#include "link/termios_stream.h"
#include "recorder_sim/sim_options.h"

namespace cli {

namespace {

std::string UsageText() {
    return std::string(
               "usage: quorvi-cli acquire (--port PATH | --socket PATH | --sim [simulator "
               "options]) --seconds S --csv OUT\n"
               "  Runs the recorder link for S seconds, writes every slot as a CSV row "
               "and prints a summary (JSON).\nSimulator options:\n") +
           recsim::SimOptionsHelp();
}

int Usage(const char* message) {
    // The temporary usage string lives until UsageError has returned, so the pointer into it stays
    // valid for the whole call.
    return UsageError("acquire", message, UsageText().c_str());
}

// Writes every slot the loop completes as one CSV row (status word unsigned).
class CSlotWriter {
  public:
    CSlotWriter(const COnlineCom& link, std::ofstream& out) : m_reader(link), m_out(out) {}

    // Picks up the slots completed since the previous call, so it has to be called repeatedly
    // during a run and once more after the loop has ended. The rows go out in the order the reader
    // delivers them.
    void Drain() {
        m_reader.ForEachNewSlot([this](const int16_t* slot) {
            bool zero = true;
            for (int i = 0; i < COnlineCom::kSlotWords; ++i) {
                if (i > 0) {
                    m_out << ',';
                }
                // Word 12 is the thirteenth column, headed status. Printed as signed, a word with
                // its top bit set would come out negative: 0x8001 would read -32767 instead of
                // 32769.
                if (i == 12) {
                    m_out << static_cast<uint16_t>(slot[i]);
                } else {
                    m_out << slot[i];
                }
                // A slot counts as filled only when all its words are 0, the status included; a
                // flat signal with a nonzero status does not count. Such rows are still written
                // and are part of Written() too.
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

// Argument problems return kExitUsage before the CSV is touched or a link is opened. After that,
// kExitFailed means that the CSV, the transport or the set-up of the unit's parameters failed.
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
            // Checked ahead of the branches, so that each args[i + 1] and args[++i] below stays
            // inside the vector.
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
                // Text without a number and trailing characters, as in "10s", are refused, and so
                // is 0. The upper limit of 86400 seconds, one day, is itself accepted.
                if (end == args[i + 1].c_str() || *end != '\0' || seconds <= 0 || seconds > 86400) {
                    return Usage(("bad value '" + args[i + 1] + "' for --seconds").c_str());
                }
                ++i;
            } else if (a == "--sim") {
                useSim = true;
            } else {
                // Whatever is not known here is kept in order for the simulator's parser, which
                // gets the next say before an argument is called unknown.
                rest.push_back(a);
            }
        }
        args = rest;
    }
    // ParseSimOptions works on args itself, so a changed count shows that it took something, and
    // whatever is left over belongs to nobody.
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
    // Each transport given adds 1. With none the sum is 0, with --port and --sim together it is 2,
    // and both are refused.
    if ((port.empty() ? 0 : 1) + (socketPath.empty() ? 0 : 1) + (useSim ? 1 : 0) != 1) {
        return Usage("give exactly one of --port, --socket and --sim");
    }
    // An omitted --seconds is still at its starting value of -1 and is caught here.
    if (seconds <= 0 || csv.empty()) {
        return Usage("--seconds and --csv are needed");
    }

    // Opened before the transport, so an unwritable path ends the run before the unit is
    // contacted. An existing file is emptied at this point, even if connecting then fails.
    std::ofstream out(csv, std::ios::trunc);
    if (!out) {
        return Fail("acquire", "cannot write " + csv);
    }
    out << "I,II,V1,V2,V3,V4,V5,V6,III,aVR,aVL,aVF,status\n";

    // The link is given pointers to this buffer and to the filters, so both are declared before it
    // and outlive it.
    CRoundBuffer buffer;
    vexacore::online_sig_filters filters{25, 35, 50};  // the program's default settings
    COnlineCom link(buffer.Data(), &filters);
    CLinkFlags& flags = link.Flags();
    link.ResetFlags();
    // Set after ResetFlags so that the run starts with these values. g_nShowOnline stays 1 for as
    // long as the acquisition loop is meant to run.
    flags.g_nShowOnline.store(1);
    flags.g_nGetExamState.store(1);

    std::unique_ptr<CByteStream> stream;
    // A second, non-owning view of the object that stream owns. It stays null for the serial port
    // and the socket, which is how the later steps recognise a simulated run.
    CSimulatedUnitStream* sim = nullptr;
    const char* transportName = "socket";
    if (!port.empty()) {
        auto serial = std::make_unique<CTermiosStream>();
        if (serial->Open(port) != 1) {
            return Fail("acquire", serial->ErrorText());
        }
        stream = std::move(serial);
        transportName = "serial";
    } else if (!socketPath.empty()) {
        const int socket = recsim::ConnectLocal(socketPath);
        if (socket < 0) {
            return Fail("acquire", "cannot connect to " + socketPath);
        }
        stream = std::make_unique<CSocketStream>(socket);
    } else {
        std::unique_ptr<recsim::CEcgSource> source = recsim::MakeSource(simOptions, &error);
        if (!source) {
            return Fail("acquire", error);
        }
        // Replaces any value the options left here. The unit gets 30 seconds more than the run, so
        // --seconds 10 gives 40 and the set-up and the closing still fit in.
        simOptions.sim.dMaxSeconds = seconds + 30.0;
        auto unit =
            CSimulatedUnitStream::Start(simOptions.sim, simOptions.faults, std::move(source));
        if (!unit) {
            return Fail("acquire", "cannot create a socket pair");
        }
        // Taken before the move, because unit is null afterwards.
        sim = unit.get();
        stream = std::move(unit);
        transportName = "simulator";
        if (simOptions.sim.dSpeed > 1.0) {
            link.SetTiming(CLinkTiming{2, 20000, 400});  // keep up with a faster unit
        }
    }
    // The link gets a plain pointer while stream keeps the ownership, so stream must stay alive
    // until CloseComPort below.
    link.AttachStream(stream.get());
    const int32_t transport = stream->ConnectType();

    // The result is only reported as unit_answered. Whether the loop runs depends on SetParameters
    // alone.
    const int32_t presence = link.WaitForShow(transport);
    const int32_t setUp = link.SetParameters();
    // Created even when the set-up fails, because the summary reads its counters, which are then
    // 0.
    CSlotWriter writer(link, out);
    if (setUp == 1) {
        std::atomic<bool> loopDone{false};
        // MainLoop occupies its own thread while this one empties the round buffer. The lambda
        // refers to loopDone, so the thread must be joined before this block ends.
        std::thread loop([&]() {
            link.MainLoop(transport);
            loopDone.store(true);
        });
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        // The wait ends when the time is up or, through loopDone, when MainLoop returns early.
        // Draining about every 20 ms keeps the reader close behind the writer in the round buffer.
        while (!loopDone.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            writer.Drain();
        }
        flags.g_nShowOnline.store(0);  // the online view closes
        // Relies on MainLoop returning once the flag is 0. Leaving the block with the thread
        // unjoined would terminate the program.
        loop.join();
        // Fetches the slots written between the last pass above and the end of the loop; nothing
        // is running in the loop thread any more.
        writer.Drain();
    }
    // Read before the port is closed, so the summary tells how the run ended and not what closing
    // does to the flag.
    const int32_t state = flags.g_nGetExamState.load();
    if (sim != nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sim->StopUnit();
    }
    link.CloseComPort(transport);
    out.close();

    // The summary: the record of a run whose unit took its parameters, else the error's detail.
    const auto summary = [&](CJsonWriter& json) {
        // Runs after the stream and the CSV are closed. It adds to an object that the caller has
        // already opened, either Fail or the success path below, so it closes only the nested
        // objects it begins.
        json.Field("transport", transportName)
            .Field("unit_answered", presence == 1)
            .Field("parameters_set", setUp == 1)
            .Field("slots_written", writer.Written())
            .Field("filled_slots", writer.Filled())
            .Field("connection_state", ConnectionStateText(state))
            .Field("too_many_frames_lost", flags.g_nBreakSave.load() == 1)
            .Field("heart_rate", link.HeartRate())
            .Field("csv", csv);
        if (sim != nullptr) {
            const recsim::SimStats& s = sim->Sim().Stats();
            json.Key("simulator")
                .BeginObject()
                .Field("frames_generated", s.nFramesGenerated.load())
                .Field("frames_sent", s.nFramesSent.load())
                .Field("acknowledgements", s.nAcks.load())
                .Field("start_commands", s.nStartCommands.load())
                .Field("stop_commands", s.nStopCommands.load())
                .EndObject();
        }
        // The link's own flags under their internal names, for whoever debugs the link.
        json.Key("debug")
            .BeginObject()
            .Field("WaitForShow", presence)
            .Field("SetParameters", setUp)
            .Field("g_nGetExamState", state)
            .Field("g_nBreakSave", flags.g_nBreakSave.load())
            .Field("g_bShowInop", flags.g_bShowInop.load())
            .Field("g_nChangeFilters", flags.g_nChangeFilters.load())
            .EndObject();
    };
    // Only a failed set-up makes the command fail. A run that lost its stream later still exits
    // with 0, and connection_state tells of the loss. After a failed set-up the CSV holds just its
    // heading.
    if (setUp != 1) {
        return Fail("acquire", "the unit's parameters could not be set", kExitFailed, summary);
    }
    CJsonWriter json = BeginRecord();
    summary(json);
    json.EndObject();
    PrintRecord(json);
    return kExitOk;
}

const char* AcquireHelp() {
    // Static, so the returned pointer stays valid after the call; the text is put together once,
    // on first use.
    static const std::string text = UsageText();
    return text.c_str();
}

}  // namespace cli
