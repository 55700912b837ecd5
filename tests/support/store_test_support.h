// Helpers of the store tests: a temporary store folder, patients and examinations built from a
// few values, the library's message boxes collected, and table images decoded by hand.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vexacore/byte_io.h"
#include "vexacore/messages.h"
#include "vexacore/records.h"

namespace quorvi_test {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
  public:
    // The process id keeps test programs running side by side apart, the counter the objects
    // within one process: the second folder of process 4711 with tag "a" is quorvi-a-4711-2.
    explicit TempFolder(const std::string& tag) {
        static int s_nCounter = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("quorvi-" + tag + "-" + std::to_string(::getpid()) + "-" +
                  std::to_string(++s_nCounter));
        // A process id can come round again, so files left by an earlier run under the same name
        // are cleared first.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        // With the error_code overload a failed removal is ignored; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy would share the path, and whichever object died first would remove the folder under
    // the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::u16string Location() const { return m_path.u16string(); }

  private:
    std::filesystem::path m_path;
};

inline vexacore::PatientData MakePatient(const std::u16string& last, const std::u16string& first,
                                         const std::u16string& id = u"", int year = 1950,
                                         int month = 3, int day = 7) {
    vexacore::PatientData p;
    vexacore::SetField(p.szLastName, last);
    vexacore::SetField(p.szFirstName, first);
    vexacore::SetField(p.szIdNumber, id);
    p.birthDate.year = year;
    p.birthDate.month = static_cast<int8_t>(month);
    p.birthDate.day = static_cast<int8_t>(day);
    return p;
}

inline vexacore::ExamData MakeExam(int patient, int durationMs, int kind = 1) {
    vexacore::ExamData e;
    e.nPatientID = patient;
    e.nDuration = durationMs;
    e.nExamType = static_cast<int16_t>(kind);
    // A fixed date and time keep the examinations independent of the clock.
    e.examDate = vexacore::ARBaseDate{2026, 12, 20, {0, 0}};
    e.examTime = vexacore::ARBaseTime{10, 11, 12};
    return e;
}

// Collects the library's message boxes while it lives.
class MessageCatcher {
  public:
    // The callback holds this object's address, which is why the class cannot be copied. Only the
    // first string of each message is kept.
    MessageCatcher() {
        vexacore::SetMessageCallback(
            [this](const std::u16string& text, const std::u16string&) { m_texts.push_back(text); });
    }
    // This sets an empty callback, not the one in place before, so catchers must not overlap.
    ~MessageCatcher() { vexacore::SetMessageCallback({}); }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    const std::vector<std::u16string>& Texts() const { return m_texts; }
    void Clear() { m_texts.clear(); }

  private:
    std::vector<std::u16string> m_texts;
};

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// There is no bounds check: the caller makes sure that four bytes exist from the offset on.
inline uint32_t U32At(const std::vector<uint8_t>& b, std::size_t at) {
    return vexacore::LoadU32(b.data() + at);
}
inline uint16_t U16At(const std::vector<uint8_t>& b, std::size_t at) {
    return vexacore::LoadU16(b.data() + at);
}

// The plain bytes of a table file: bytes from offset 430 up to the filler with the key taken
// off, everything else as stored.
inline std::vector<uint8_t> Unscramble(const std::vector<uint8_t>& file) {
    // The 800-byte key lies in the file itself, in two halves of 400. In a file of 3000 bytes they
    // are at 30 to 429 and 2598 to 2997, the decoded bytes are 430 to 2197, and byte 1230 starts
    // the key again. The file must hold at least 802 bytes, or the unsigned subtraction for the
    // loop's end wraps around.
    std::vector<uint8_t> plain = file;
    uint8_t key[800];
    for (int i = 0; i < 400; ++i) {
        key[i] = file[30 + static_cast<std::size_t>(i)];
        key[400 + i] = file[file.size() - 402 + static_cast<std::size_t>(i)];
    }
    for (std::size_t i = 430; i < file.size() - 802; ++i) {
        // The cast takes the difference modulo 256: stored 5 less key 16 gives 245.
        plain[i] = static_cast<uint8_t>(file[i] - key[(i - 430) % 800]);
    }
    return plain;
}

}  // namespace quorvi_test
