// Command-line options of the simulated unit, shared by the simulator program and the service
// tool's in-process simulation (quorvi-cli acquire --sim ...).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "recorder_sim/recorder_sim.h"

namespace recsim {

struct SimCommandLine {
    SimOptions sim;
    FaultOptions faults;
    SignalOptions signal;
    std::string szReplayCsv;
};

// Takes the simulator options out of args (they are removed, the rest stays) and fills *out.
// Returns false with *error set on a bad option or value.
bool ParseSimOptions(std::vector<std::string>& args, SimCommandLine* out, std::string* error);

// The signal source the options ask for; null with *error set when a replay file is bad.
std::unique_ptr<CEcgSource> MakeSource(const SimCommandLine& options, std::string* error);

// Help text of the simulator options.
const char* SimOptionsHelp();

}  // namespace recsim
