// Where a store keeps its files, and the store list in the settings (subkey DBPaths).
//
// An examination's files live in <store>/pat<N>/ex<M>/ under names given by file type numbers;
// files of network stores live in working folders of the program's folder (the install folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vexacore/records.h"
#include "vexacore/secret_protector.h"
#include "vexacore/settings.h"

namespace vexacore {

// File type numbers (kFileTypeScp, kFileTypeDescription, kFileTypeScp2 and kFileTypeHes are in
// conversions.h).
constexpr int kFileTypeQrsMeasure = 6;  // qrsmeasure.dat
constexpr int kFileTypeEegExam = 101;   // eegexam.dat
constexpr int kFileTypePhoto = 501;     // photo.png
constexpr int kFileTypeExamPdf = 601;   // exam_data.pdf

// Store kinds that name working folders rather than a store's own folder.
constexpr int kPathKindReceiving = 9;  // temp_data/receiving
constexpr int kPathKindNewExam = 11;   // temp_data/new

constexpr int kStoreSlotCount = 8;
constexpr int kDBFileNameMinBuffer = 500;  // units; paths are at most 499 units
constexpr std::size_t kStoreValueUnits = 400;

// The install folder (the program's folder): the base of the working folders temp_data,
// temp_data/receiving and temp_data/new. Until the program sets it, the current directory.
void SetInstallFolder(const std::filesystem::path& folder);
std::filesystem::path InstallFolder();

// <location>/pat<N> and <location>/pat<N>/ex<M>.
std::filesystem::path PatientFolderPath(const std::u16string& location, int patientNumber);
std::filesystem::path ExamFolderPath(const std::u16string& location, int patientNumber,
                                     int examNumber);

// The path of one file of an examination: the folder by store kind (8 temp_data, 9
// temp_data/receiving and 11 temp_data/new of the install folder, the last two created when
// missing; any other kind the examination's folder in the store), then the file's name by type
// (1 ecgdata.scp, 2 examdesc.dat, 5 ecgdata2.scp, 6 qrsmeasure.dat, 11 ecgdata.hes,
// 101 eegexam.dat, 501 photo.png, 601 exam_data.pdf, any other xxxxx.dat).
std::filesystem::path DBFilePath(int patientNumber, int examNumber, const std::u16string& location,
                                 int fileType, int storeKind);

// true when a store location names a network store (host:port): a point at an index above 0,
// a last point other than the first, and no folder separator.
bool IsNetworkLocation(const std::u16string& location);

// The store functions of the library, under the system's own names.

// The same path written into a UTF-16 buffer of bufferSize units (cleared first, zero-terminated).
// 0 when bufferSize is below 500 (the buffer is left as it was) or when the path would be longer
// than 499 units (the buffer is left cleared); else 1.
int SetDBFileName(char16_t* buffer, int bufferSize, int patientNumber, int examNumber,
                  const std::u16string& location, int fileType, int storeKind);

// Reads the store list: `stores` becomes 8 new slots (slot numbers 0-7, slot 0 the default),
// filled from the values Pi (location), Ni (name), Li (login) and Si (password) of DBPaths.
// A location or name needs two characters or more, a login or password one; a value of more
// than 400 units is not taken. A location of the form host:port is a network store. A protected
// password is opened with `protector`; one that is not in protected form is taken as it stands;
// one that cannot be opened is left empty. Returns the number of slots with a location.
int ReadDBPaths(std::vector<StoreDescription>& stores, vexacore::CSettingsStore& settings,
                vexacore::CSecretProtector* protector);

// Writes the 8 slots (missing ones as empty) to DBPaths: Pi (empty when the location is 400
// characters or longer), Ni, Li and Si, the password protected by `protector`. A password that
// cannot be protected (no protector, or the protector fails) is stored empty, never in the
// clear. Returns the number of slots with a location.
int SaveDBPaths(const std::vector<StoreDescription>& stores, vexacore::CSettingsStore& settings,
                vexacore::CSecretProtector* protector);

// Deletes every file named *.pdf (any case) directly in the folder; sub-folders are left alone.
// Always 1.
int DelOldPdfFiles(const std::u16string& folder);

}  // namespace vexacore
