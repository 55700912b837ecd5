// quorvi-recorder-sim: the simulated ECG unit as a program. It serves the unit's side of the
// frame protocol on a pseudo-terminal (printing the slave's path, so the real serial path is
// used) or on a local socket, and ends by itself after its time or frame limit.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "recorder_sim/sim_options.h"

namespace {

recsim::CRecorderSim* g_pSim = nullptr;

void OnSignal(int) {
    if (g_pSim != nullptr) {
        g_pSim->Stop();
    }
}

void PrintHelp() {
    std::printf(
        "Usage: quorvi-recorder-sim (--pty [--link PATH] | --listen SOCKET) [options]\n\n"
        "Serves a simulated ECG unit. --pty opens a pseudo-terminal and prints its path\n"
        "(--link also makes a symbolic link to it); --listen waits on a local socket for\n"
        "one connection.\n\nOptions:\n%s",
        recsim::SimOptionsHelp());
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    recsim::SimCommandLine options;
    std::string error;
    if (!recsim::ParseSimOptions(args, &options, &error)) {
        std::fprintf(stderr, "quorvi-recorder-sim: %s\n", error.c_str());
        return 2;
    }
    bool pty = false;
    std::string link;
    std::string listen;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--pty") {
            pty = true;
        } else if (args[i] == "--link" && i + 1 < args.size()) {
            link = args[++i];
        } else if (args[i] == "--listen" && i + 1 < args.size()) {
            listen = args[++i];
        } else if (args[i] == "--help" || args[i] == "-h") {
            PrintHelp();
            return 0;
        } else {
            std::fprintf(stderr, "quorvi-recorder-sim: unknown argument '%s' (try --help)\n",
                         args[i].c_str());
            return 2;
        }
    }
    if (pty == !listen.empty()) {
        PrintHelp();
        return 2;
    }
    std::unique_ptr<recsim::CEcgSource> source = recsim::MakeSource(options, &error);
    if (!source) {
        std::fprintf(stderr, "quorvi-recorder-sim: %s\n", error.c_str());
        return 1;
    }
    recsim::CRecorderSim sim(options.sim, options.faults, std::move(source));
    g_pSim = &sim;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    int result = 0;
    if (pty) {
        recsim::CPseudoTerminal terminal;
        if (terminal.Open() != 1) {
            std::fprintf(stderr, "quorvi-recorder-sim: cannot open a pseudo-terminal\n");
            return 1;
        }
        if (!link.empty()) {
            ::unlink(link.c_str());
            if (::symlink(terminal.SlavePath().c_str(), link.c_str()) != 0) {
                std::fprintf(stderr, "quorvi-recorder-sim: cannot create the link %s\n",
                             link.c_str());
                return 1;
            }
        }
        std::printf("pty: %s\n", terminal.SlavePath().c_str());
        std::fflush(stdout);
        result = sim.Serve(terminal.MasterFd());
        if (!link.empty()) {
            ::unlink(link.c_str());
        }
    } else {
        const int listening = recsim::ListenLocal(listen);
        if (listening < 0) {
            std::fprintf(stderr, "quorvi-recorder-sim: cannot listen on %s\n", listen.c_str());
            return 1;
        }
        std::printf("socket: %s\n", listen.c_str());
        std::fflush(stdout);
        const int timeoutMs = static_cast<int>(options.sim.dMaxSeconds * 1000);
        const int fd = recsim::AcceptLocal(listening, timeoutMs);
        ::close(listening);
        ::unlink(listen.c_str());
        if (fd < 0) {
            std::fprintf(stderr, "quorvi-recorder-sim: nobody connected\n");
            return 1;
        }
        result = sim.Serve(fd);
        ::close(fd);
    }
    const recsim::SimStats& s = sim.Stats();
    std::fprintf(stderr,
                 "frames generated %lld, sent %lld, acknowledgements %d, start %d, stop %d\n",
                 static_cast<long long>(s.nFramesGenerated.load()),
                 static_cast<long long>(s.nFramesSent.load()), s.nAcks.load(),
                 s.nStartCommands.load(), s.nStopCommands.load());
    return result == 1 ? 0 : 1;
}
