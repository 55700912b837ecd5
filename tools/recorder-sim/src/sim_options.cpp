#include "recorder_sim/sim_options.h"

#include <cstdlib>

namespace recsim {

namespace {

bool ToDouble(const std::string& text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

bool ToInt(const std::string& text, int64_t* value) {
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    return end != text.c_str() && *end == '\0';
}

// "A:B" into two integers.
bool ToPair(const std::string& text, int64_t* a, int64_t* b) {
    const size_t colon = text.find(':');
    return colon != std::string::npos && ToInt(text.substr(0, colon), a) &&
           ToInt(text.substr(colon + 1), b);
}

}  // namespace

const char* SimOptionsHelp() {
    return "  --rate BPM             heart rate, 30..220 (default 75)\n"
           "  --rhythm sinus|af|flutter  sinus rhythm, atrial fibrillation or atrial flutter\n"
           "  --flutter-conduction N|variable  flutter waves per conducted beat, 1..8\n"
           "                         (default 2), or 2, 3 or 4 at random\n"
           "  --pvc-every N          every N-th beat a premature ventricular beat\n"
           "  --pac-every N          every N-th beat a premature atrial beat (sinus rhythm)\n"
           "  --t-shift MS           T wave moved by MS milliseconds (negative: earlier)\n"
           "  --wander MV            baseline wander amplitude in millivolts\n"
           "  --mains MV             mains hum amplitude; --mains-hz 50|60\n"
           "  --muscle MV            muscle noise level in millivolts\n"
           "  --electrode-off S:E:MASK  electrodes off from second S to E (MASK: electrode-off\n"
           "                         byte; add 256 for the R electrode)\n"
           "  --replay CSV           replay eight columns I,II,V1..V6 at 500/s instead\n"
           "  --lose FIRST:COUNT     frames not sent (frame index from the stream start)\n"
           "  --bad-crc INDEX        frame sent with a wrong checksum\n"
           "  --garbage INDEX:BYTES  random bytes before a frame\n"
           "  --silence-after N      send nothing after N frames\n"
           "  --mute                 answer no command\n"
           "  --first-frame N        number of the first frame (0..2047)\n"
           "  --speed X              X times real time (default 1)\n"
           "  --frames N             stop streaming after N frames\n"
           "  --max-seconds S        end the run after S seconds of wall time (default 600)\n"
           "  --seed N               noise and rhythm seed\n";
}

bool ParseSimOptions(std::vector<std::string>& args, SimCommandLine* out, std::string* error) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size()) {
                *error = "option " + a + " needs a value";
                return false;
            }
            *v = args[++i];
            return true;
        };
        std::string v;
        double d = 0;
        int64_t n = 0;
        int64_t m = 0;
        auto bad = [&]() {
            *error = "bad value '" + v + "' for " + a;
            return false;
        };
        if (a == "--rate") {
            if (!value(&v) || !ToDouble(v, &d))
                return error->empty() ? bad() : false;
            if (d < 30 || d > 220)
                return bad();
            out->signal.dHeartRate = d;
        } else if (a == "--rhythm") {
            if (!value(&v))
                return false;
            if (v == "sinus") {
                out->signal.rhythm = Rhythm::kSinus;
            } else if (v == "af") {
                out->signal.rhythm = Rhythm::kAtrialFibrillation;
            } else if (v == "flutter") {
                out->signal.rhythm = Rhythm::kAtrialFlutter;
            } else {
                return bad();
            }
        } else if (a == "--flutter-conduction") {
            if (!value(&v))
                return false;
            if (v == "variable") {
                out->signal.bFlutterVariable = true;
            } else {
                if (!ToInt(v, &n) || n < 1 || n > 8)
                    return bad();
                out->signal.nFlutterConduction = static_cast<int>(n);
                out->signal.bFlutterVariable = false;
            }
        } else if (a == "--pvc-every") {
            if (!value(&v) || !ToInt(v, &n) || n < 0)
                return error->empty() ? bad() : false;
            out->signal.nPvcEvery = static_cast<int>(n);
        } else if (a == "--pac-every") {
            if (!value(&v) || !ToInt(v, &n) || n < 0)
                return error->empty() ? bad() : false;
            out->signal.nPacEvery = static_cast<int>(n);
        } else if (a == "--t-shift") {
            if (!value(&v) || !ToDouble(v, &d))
                return error->empty() ? bad() : false;
            if (d < -100 || d > 100)
                return bad();
            out->signal.dTShiftMs = d;
        } else if (a == "--wander" || a == "--mains" || a == "--muscle" || a == "--mains-hz" ||
                   a == "--speed" || a == "--max-seconds") {
            if (!value(&v) || !ToDouble(v, &d) || d < 0)
                return error->empty() ? bad() : false;
            if (a == "--wander")
                out->signal.dWanderMv = d;
            if (a == "--mains")
                out->signal.dMainsMv = d;
            if (a == "--muscle")
                out->signal.dMuscleMv = d;
            if (a == "--mains-hz")
                out->signal.dMainsHz = d;
            if (a == "--speed") {
                if (d <= 0 || d > 1000)
                    return bad();
                out->sim.dSpeed = d;
            }
            if (a == "--max-seconds")
                out->sim.dMaxSeconds = d;
        } else if (a == "--electrode-off") {
            if (!value(&v))
                return false;
            const size_t c1 = v.find(':');
            const size_t c2 = c1 == std::string::npos ? c1 : v.find(':', c1 + 1);
            double s = 0;
            double e = 0;
            int64_t mask = 0;
            if (c2 == std::string::npos || !ToDouble(v.substr(0, c1), &s) ||
                !ToDouble(v.substr(c1 + 1, c2 - c1 - 1), &e) || !ToInt(v.substr(c2 + 1), &mask) ||
                mask < 0 || mask > 511 || e < s) {
                return bad();
            }
            out->signal.electrodeEvents.push_back(
                {static_cast<int64_t>(s * kSampleRate), static_cast<int64_t>(e * kSampleRate),
                 static_cast<uint8_t>(mask & 0xFF), (mask & 0x100) != 0});
        } else if (a == "--replay") {
            if (!value(&out->szReplayCsv))
                return false;
        } else if (a == "--lose" || a == "--garbage") {
            if (!value(&v) || !ToPair(v, &n, &m) || n < 0 || m < 0 || m > 100000)
                return error->empty() ? bad() : false;
            (a == "--lose" ? out->faults.lostFrames : out->faults.garbage).push_back({n, m});
        } else if (a == "--bad-crc") {
            if (!value(&v) || !ToInt(v, &n) || n < 0)
                return error->empty() ? bad() : false;
            out->faults.badChecksums.push_back(n);
        } else if (a == "--silence-after") {
            if (!value(&v) || !ToInt(v, &n) || n < 0)
                return error->empty() ? bad() : false;
            out->faults.nSilenceAfter = n;
        } else if (a == "--mute") {
            out->faults.bIgnoreCommands = true;
        } else if (a == "--first-frame") {
            if (!value(&v) || !ToInt(v, &n) || n < 0 || n > 2047)
                return error->empty() ? bad() : false;
            out->sim.nFirstFrameNumber = static_cast<int>(n);
        } else if (a == "--frames") {
            if (!value(&v) || !ToInt(v, &n) || n < 0)
                return error->empty() ? bad() : false;
            out->sim.nMaxFrames = n;
        } else if (a == "--seed") {
            if (!value(&v) || !ToInt(v, &n) || n < 0)
                return error->empty() ? bad() : false;
            out->signal.nSeed = static_cast<uint32_t>(n);
        } else {
            rest.push_back(a);
        }
    }
    args = rest;
    return true;
}

std::unique_ptr<CEcgSource> MakeSource(const SimCommandLine& options, std::string* error) {
    if (!options.szReplayCsv.empty()) {
        return CReplayEcg::FromCsv(options.szReplayCsv, error);
    }
    return std::make_unique<CSyntheticEcg>(options.signal);
}

}  // namespace recsim
