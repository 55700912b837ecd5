// quorvi-cli record: records one examination into a folder store through the same acquisition
// core and recording code as the program's online view. Auto takes the 10 s after the start;
// Manual records S seconds (kept as a resting examination up to 60 s, else as a long one with
// its HES file). SIGINT and SIGTERM end a manual recording as its Stop button does. The new
// examination's number and files are printed as JSON.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli_common.h"
#include "json.h"
#include "link/acquisition_core.h"
#include "link/simulated_unit_stream.h"
#include "link/termios_stream.h"
#include "record/exam_recorder.h"
#include "record/recording_recovery.h"
#include "recorder_sim/sim_options.h"
#include "vexacore/exam_base.h"
#include "vexacore/messages.h"
#include "vexacore/patient_base.h"

namespace cli {

namespace {

// Makes one recording from the command line, from argument checks to a JSON report. RunRecord
// opens the store and finds the patient, gives the acquisition core a function that supplies its
// byte stream, waits for streaming, then ticks the recorder until it has saved or must stop. The
// signal handler and the loops share only this flag, where 0 means no signal yet. Once the link is
// started, success and failure alike pass through the same shutdown and the same report.
std::atomic<int> g_nStopSignal{0};

// Only stores the number, since a handler can interrupt the program at almost any point; the loops
// in RunRecord poll it and do the real stopping.
extern "C" void OnStopSignal(int signal) {
    g_nStopSignal.store(signal);
}

// Put together at run time because the simulator supplies the help for its own options.
std::string UsageText() {
    return std::string(
               "usage: quorvi-cli record (--port PATH | --sim [simulator options]) --store "
               "DIR --patient N\n                         (--auto | --manual --seconds S)\n"
               "  Records one examination into a folder store; prints the result (JSON).\n"
               "Simulator options:\n") +
           recsim::SimOptionsHelp();
}

int Usage(const std::string& message) {
    // The temporary string lives until the end of this full expression, so the pointer is valid
    // throughout the call.
    return UsageError("record", message, UsageText().c_str());
}

int Failed(const std::string& message) {
    return Fail("record", message);
}

using Clock = std::chrono::steady_clock;

}  // namespace

int RunRecord(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args;
    std::string port;
    std::string storeDir;
    long patientNumber = -1;
    bool useSim = false;
    int mode = -1;  // 0 Auto, 1 Manual
    double seconds = -1;
    for (size_t i = 0; i < argsIn.size(); ++i) {
        const std::string& a = argsIn[i];
        const bool valued = a == "--port" || a == "--store" || a == "--patient" || a == "--seconds";
        // Checked before any branch steps to the next argument, so those reads cannot run past the
        // end.
        if (valued && i + 1 >= argsIn.size()) {
            return Usage("option " + a + " needs a value");
        }
        if (a == "--port") {
            port = argsIn[++i];
        } else if (a == "--store") {
            storeDir = argsIn[++i];
        } else if (a == "--patient" || a == "--seconds") {
            const std::string& v = argsIn[++i];
            char* end = nullptr;
            const double value = std::strtod(v.c_str(), &end);
            // The end pointer must reach the terminator, which refuses empty text and trailing
            // characters such as "12x".
            if (end == v.c_str() || *end != '\0' || value <= 0 || value > 86400) {
                return Usage("bad value '" + v + "' for " + a);
            }
            if (a == "--patient") {
                patientNumber = static_cast<long>(value);
                // Patient numbers must be whole: "3.5" becomes 3, which differs from the value
                // read and is refused, while "12.0" is accepted.
                if (static_cast<double>(patientNumber) != value) {
                    return Usage("bad value '" + v + "' for --patient");
                }
            } else {
                seconds = value;
            }
        } else if (a == "--sim") {
            useSim = true;
        } else if (a == "--auto" || a == "--manual") {
            // Repeating the same mode is refused too, not only mixing the two.
            if (mode != -1) {
                return Usage("give one of --auto and --manual");
            }
            mode = a == "--auto" ? 0 : 1;
        } else {
            args.push_back(a);
        }
    }
    recsim::SimCommandLine simOptions;
    std::string error;
    // The parser takes the arguments it knows out of args. What remains is unknown, and a smaller
    // count than before shows that simulator options were given.
    const size_t before = args.size();
    if (!recsim::ParseSimOptions(args, &simOptions, &error)) {
        return Usage(error);
    }
    if (!args.empty()) {
        return Usage("unknown argument '" + args[0] + "'");
    }
    if (args.size() != before && !useSim) {
        return Usage("simulator options need --sim");
    }
    // True when both are given or neither is: with a port and --sim the sides are false and false,
    // with none of them true and true.
    if (port.empty() == !useSim) {
        return Usage("give exactly one of --port and --sim");
    }
    if (storeDir.empty() || patientNumber <= 0 || mode == -1) {
        return Usage("--store, --patient and one of --auto and --manual are needed");
    }
    // Since seconds starts at -1, this one comparison catches a manual run without a length as
    // well as an Auto run with one.
    if ((mode == 1) != (seconds > 0)) {
        return Usage(mode == 1 ? "--manual needs --seconds" : "--seconds goes with --manual");
    }

    // The store, with any record a crash left short brought up to its HES file.
    std::error_code ec;
    if (!std::filesystem::is_directory(storeDir, ec)) {
        return Failed("'" + storeDir + "' is not a folder");
    }
    const std::u16string location = std::filesystem::path(storeDir).u16string();
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    patients.SetExamBasePtr(&exams);
    if (patients.OpenDB(location, 0) != 1) {
        return Failed("the store in '" + storeDir + "' does not open");
    }
    // A failed open is fatal only when the table was refused; otherwise the command goes on with
    // the store.
    if (exams.OpenDB(location, 0) != 1 && exams.TableRefused()) {
        return Failed("the examination table of '" + storeDir + "' does not open");
    }
    const int recovered = RecoverInterruptedRecordings(exams);
    vexacore::PatientData patient;
    if (patients.SetCurrent(static_cast<int>(patientNumber)) != 1 ||
        patients.GetCurrent(&patient, static_cast<int>(patientNumber)) != 1) {
        return Failed("the store has no patient " + std::to_string(patientNumber));
    }

    // The link: a serial port, or the simulated unit in-process.
    const double expected = mode == 0 ? 10.0 : seconds;
    // The function keeps references to port, simOptions and expected, so these must outlive the
    // core; they are declared before it and are destroyed after it. A null result means no stream,
    // with the reason already on stderr.
    CAcquisitionCore acquisition([&]() -> std::unique_ptr<CByteStream> {
        if (!port.empty()) {
            auto serial = std::make_unique<CTermiosStream>();
            if (serial->Open(port) != 1) {
                std::fprintf(stderr, "quorvi-cli record: %s\n", serial->ErrorText().c_str());
                return nullptr;
            }
            return serial;
        }
        std::string sourceError;
        auto source = recsim::MakeSource(simOptions, &sourceError);
        if (!source) {
            std::fprintf(stderr, "quorvi-cli record: %s\n", sourceError.c_str());
            return nullptr;
        }
        recsim::SimOptions options = simOptions.sim;
        // Converts the recording time to the simulator's pace and adds 120 s to spare: 60 s at
        // speed 2 gives 30 + 120 = 150. A speed of zero or less counts as 1, which avoids dividing
        // by zero.
        options.dMaxSeconds = expected / (options.dSpeed > 0 ? options.dSpeed : 1.0) + 120.0;
        return CSimulatedUnitStream::Start(options, simOptions.faults, std::move(source));
    });
    // The other timing is set before Start and only for a simulator running faster than real time.
    if (useSim && simOptions.sim.dSpeed > 1.0) {
        acquisition.SetTiming(CLinkTiming{2, 20000, 400}, CCycleTiming{});
    }
    CExamRecorder recorder(acquisition.Link());
    if (mode == 1) {
        recorder.SetManualLength(static_cast<int64_t>(seconds * 1000.0));
    }

    // Installed before the link starts, so a signal during connecting already ends the wait below.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    acquisition.Start();
    acquisition.RequestConnection();

    // Connecting: streaming within 20 s, or a failure state.
    const auto connectEnd = Clock::now() + std::chrono::seconds(20);
    int32_t state = 0;
    while (Clock::now() < connectEnd && g_nStopSignal.load() == 0) {
        state = acquisition.ConnectionState();
        // State 10 means streaming and a negative state a failure; any other value keeps the wait
        // going until its time is up.
        if (state == 10 || state < 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool started = false;
    // After a timeout, a failed link or an early signal, started stays false. The recording loop
    // is then skipped, but the shutdown and the report still run.
    if (state == 10 && g_nStopSignal.load() == 0) {
        started =
            recorder.StartRecording(mode == 0 ? CRecordingMode::kAuto : CRecordingMode::kManual,
                                    &exams, patient, acquisition.Filters()) == 1;
        if (!started) {
            std::fprintf(stderr, "quorvi-cli record: %s\n", recorder.Error().c_str());
        } else {
            std::fprintf(stderr, "recording\n");
            std::fflush(stderr);
        }
    }

    // Recording: the online view's tick, until saved, stopped, or the stream is lost.
    const int64_t limitMs = static_cast<int64_t>(seconds * 1000.0);
    while (started && recorder.SaveEcg() != kSaveSaved) {
        std::this_thread::sleep_for(std::chrono::milliseconds(48));
        state = acquisition.ConnectionState();
        // A state that is neither streaming nor failed skips the tick and waits for the link. A
        // negative one ends the loop, and the recorder is told of the loss before its view is
        // closed.
        if (state != 10) {
            if (state < 0) {
                recorder.StreamLost();
                recorder.CloseOnlineView();
                break;
            }
            continue;
        }
        if (g_nStopSignal.load() != 0) {
            // A manual recording is stopped at its length limit, whereas Auto only has its view
            // closed.
            if (mode == 1) {
                recorder.StopRecording(limitMs);
            } else {
                recorder.CloseOnlineView();
            }
            break;
        }
        recorder.Tick();
        // Measures recorded time, not time on the clock, so the limit also holds for a simulator
        // at another speed. The loop then keeps running until SaveEcg reports the result.
        if (mode == 1 && recorder.Recording() && recorder.RecordedLengthMs() >= limitMs) {
            recorder.StopRecording(limitMs);
        }
    }
    // Read before the core is stopped, so the report shows the state in which the recording ended,
    // not the one the shutdown causes.
    state = acquisition.ConnectionState();
    acquisition.CloseOnlineView();
    acquisition.Stop();

    // A manual recording whose view was closed, for instance after a lost stream, still counts as
    // saved if it has received an examination number.
    const bool saved = recorder.SaveEcg() == kSaveSaved || (recorder.SaveEcg() == kSaveViewClosed &&
                                                            mode == 1 && recorder.ExamID() > 0);
    const vexacore::ExamData& exam = recorder.Exam();
    // The result: the record of a saved examination, else the error's detail.
    const auto result = [&](CJsonWriter& json) {
        json.Field("saved", saved)
            .Field("exam", saved ? recorder.ExamID() : -1)
            .Field("patient", patientNumber)
            .Field("mode", mode == 0 ? "auto" : "manual");
        if (saved) {
            json.Field("kind", exam.nExamType == 11 ? "long" : "resting")
                .Field("exam_type", exam.nExamType)
                .Field("length_ms", exam.nDuration)
                .Key("files")
                .BeginArray()
                .String(recorder.SignalFile().string())
                .EndArray();
        }
        json.Field("start_position", recorder.StartPosition())
            .Field("recorded_ms", recorder.RecordedLengthMs())
            .Field("hes_samples", recorder.HesSamples())
            .Field("too_many_frames_lost", recorder.BreakHappened())
            .Field("stream_lost", recorder.StreamWasLost())
            .Field("connection_state", ConnectionStateText(state))
            .Field("recovered_records", recovered);
        // Lost frames take precedence, so a run with both problems reports only the first in
        // progress and message.
        if (recorder.BreakHappened()) {
            json.Field("progress", vexacore::ToUtf8(recorder.ProgressText()))
                .Field("message", vexacore::ToUtf8(recorder.ProgressDetail()));
        } else if (recorder.StreamWasLost()) {
            json.Field("progress", "Connection break")
                .Field("message", vexacore::ToUtf8(CRecordingTexts().transmissionProblem));
        }
        if (!recorder.Error().empty()) {
            json.Field("recorder_error", recorder.Error());
        }
    };
    if (!saved) {
        return Fail("record",
                    recorder.Error().empty() ? "no examination was saved" : recorder.Error(),
                    kExitFailed, result);
    }
    CJsonWriter json = BeginRecord();
    result(json);
    json.EndObject();
    PrintRecord(json);
    return kExitOk;
}

const char* RecordHelp() {
    // Kept static because the caller gets a bare pointer into the text, which must stay valid
    // after the return.
    static const std::string text = UsageText();
    return text.c_str();
}

}  // namespace cli
