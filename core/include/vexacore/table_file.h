// The table files of a folder store (dbfile2.dat, dbexam2.dat) and the examination description
// file (examdesc.dat), byte by byte. docs/formats/table-files.md describes both formats.
//
// A table file is: version 2, a 26-byte magic, the first half of an 800-byte scramble key, the
// last number assigned, the record count, the records, a zero byte when the length so far is
// odd, 400 filler bytes, the second half of the key and a CRC-16/CCITT-FALSE of everything
// before it. Bytes from offset 430 to the end of the last record are stored as
// (plain + key[(i - 430) mod 800]) mod 256. Every number is little-endian. The layout is frozen:
// tables written by every earlier copy of the program must keep opening.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <span>
#include <string>
#include <vector>

#include "vexacore/records.h"

namespace vexacore {

// --- Frozen constants -------------------------------------------------------------------------

constexpr uint32_t kTableVersion = 2;
// Tables of this older version open as empty tables; any other version is refused.
constexpr uint32_t kOlderTableVersion = 1;
constexpr std::size_t kTableMagicSize = 26;
inline constexpr char kPatientTableMagic[] = "Kestrovia  PatientDBFile  ";
inline constexpr char kExamTableMagic[] = "Kestrovia  Exam   DBFile  ";
static_assert(sizeof(kPatientTableMagic) == kTableMagicSize + 1);
static_assert(sizeof(kExamTableMagic) == kTableMagicSize + 1);

constexpr std::size_t kTableKeyOffset = 30;       // key bytes 0-399
constexpr std::size_t kTableScrambleStart = 430;  // last number, count and records
constexpr std::size_t kTableRecordsOffset = 438;
constexpr std::size_t kTableKeySize = 800;
constexpr std::size_t kTableKeyHalf = 400;
constexpr std::size_t kTableFillerSize = 400;
constexpr std::size_t kTableMinimumReadSize = 1200;  // anything shorter never opens
constexpr std::size_t kEmptyTableSize = 1240;        // 438 + 800 + 2

// One block per table kind, shared by every folder store.
constexpr std::size_t kPatientBlockSize = 10400000;
constexpr std::size_t kExamBlockSize = 2400000;

constexpr std::size_t kMaxPatientRecordSize = 2303;
constexpr std::size_t kExamRecordSize = 67;

// Longest data a reader takes for one field; a longer field ends its record.
constexpr uint16_t kPatientFieldLimit = 100;
constexpr uint16_t kPatientCommentFieldLimit = 1000;  // tag 29, additional information
constexpr uint16_t kExamFieldLimit = 50;

// Result of a table writer whose image would not fit its block: nothing is written.
constexpr int kTableTooLarge = -2;

// examdesc.dat
constexpr uint32_t kExamDescVersion = 1;
constexpr std::size_t kExamDescMagicSize = 25;
inline constexpr char kExamDescMagic[] = "Kestrovia  ExamDescFile  ";
static_assert(sizeof(kExamDescMagic) == kExamDescMagicSize + 1);
constexpr std::size_t kExamDescFieldsOffset = 33;

// --- Reading ----------------------------------------------------------------------------------

// What a table reader found.
struct TableReadResult {
    int nResult = 0;                // 1 read (or taken as empty), 0 refused
    bool bVersionMismatch = false;  // a table of the older version: taken as empty, nothing read
    bool bHeaderRead = false;       // nLastNumber and nRecordCount hold the file's values
    uint32_t nLastNumber = 0;
    uint32_t nRecordCount = 0;
    std::string szError;  // why the table was refused, naming the field
};

// Reads a patient table image of `size` bytes. The image is unscrambled in place. Records are
// appended to `records` in file order; when the table is refused part-way, the records read so
// far stay there.
TableReadResult ReadPatientTable(uint8_t* image, std::size_t size, std::list<PatientData>& records);

// The same, handing each record to take as it is read (in file order).
TableReadResult ReadPatientTable(uint8_t* image, std::size_t size,
                                 const std::function<void(const PatientData&)>& take);

// The same, handing each record that stands exactly as EncodePatientRecord makes it (every
// record this program writes) to takeEncoded as it is, and any other record read into a
// PatientData to take.
TableReadResult ReadPatientTable(uint8_t* image, std::size_t size,
                                 const std::function<void(std::span<const uint8_t>)>& takeEncoded,
                                 const std::function<void(const PatientData&)>& take);

// One patient record as a table holds it (plain, before scrambling), appended to nothing: out
// holds exactly the record. Texts are cut as the writer cuts them.
void EncodePatientRecord(const PatientData& patient, std::vector<uint8_t>& out);
// Reads one record encoded as above into patient (zeroed first); false when it runs past size.
bool DecodePatientRecord(const uint8_t* data, std::size_t size, PatientData& patient);

// The same for an examination table. Every duration below 1 becomes 1. A network store keeps
// only records of kind 1 or 11; a folder store gives a negative kind 11 when the duration is
// above 60,000 ms and 1 otherwise.
TableReadResult ReadExamTable(uint8_t* image, std::size_t size, bool networkStore,
                              std::list<ExamData>& records);

// --- Writing ----------------------------------------------------------------------------------

// Builds the patient table image in `block` (which holds `capacity` bytes) with a fresh random
// key. Returns the image size, or kTableTooLarge when the image would reach kPatientBlockSize
// bytes or not fit the block.
int64_t BuildPatientTable(const std::list<PatientData>& records, uint32_t lastNumber,
                          uint8_t* block, std::size_t capacity);

// The same from records already encoded (EncodePatientRecord): next() gives each of the count
// records in turn.
int64_t BuildPatientTableEncoded(uint32_t count, uint32_t lastNumber,
                                 const std::function<std::span<const uint8_t>()>& next,
                                 uint8_t* block, std::size_t capacity);

// The same for the examination table; the image may fill kExamBlockSize bytes but no more.
int64_t BuildExamTable(const std::list<ExamData>& records, uint32_t lastNumber, uint8_t* block,
                       std::size_t capacity);

// Fills `out` with bytes of the system's random source (the key and filler of every write).
void FillTableRandom(uint8_t* out, std::size_t size);

// --- examdesc.dat -----------------------------------------------------------------------------

// The file image of a description. A text that fills its whole array is cut by one unit, so
// that the field with its terminator stays within what the reader takes.
std::vector<uint8_t> BuildExamDescFile(const ExamDescription& description);

// Clears the three texts and takes them from the file image. 1 when the image holds version 1
// (fields that are too long are passed over, a field that runs past the end ends the reading),
// 0 when it is too short or of another version (the texts stay empty). The two numbers are not
// touched: the caller sets them.
int ReadExamDescFile(const uint8_t* image, std::size_t size, ExamDescription& description);

}  // namespace vexacore
