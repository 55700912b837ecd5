// The random source of the table files' keys and filler: the kernel's generator.
#include <sys/random.h>

#include <cerrno>
#include <random>

#include "vexacore/table_file.h"

namespace vexacore {

void FillTableRandom(uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::getrandom(out + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (done < size) {
        // Without getrandom (very old kernels) the library's own device source serves.
        std::random_device device;
        for (; done < size; ++done) {
            out[done] = static_cast<uint8_t>(device());
        }
    }
}

}  // namespace vexacore
