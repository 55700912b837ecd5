/*
 * Turns store locations and patient and examination numbers into file paths, and keeps the list of
 * stores in the settings. Paths are built in steps: the install folder carries the working
 * folders, a store's location carries the patient and examination folders, and DBFilePath chooses
 * between them before SetDBFileName copies the result into a caller's buffer. ReadDBPaths and
 * SaveDBPaths share one layout of four values per slot, with the password passed through a
 * protector when there is one. The install folder is the one piece of changeable state shared
 * here, and its mutex guards it.
 */
#include "vexacore/store_paths.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <system_error>

#include "vexacore/conversions.h"
#include "vexacore/messages.h"

namespace vexacore {

namespace {

std::mutex g_installFolderMutex;
// Empty means not set: InstallFolder then falls back to the current directory.
std::filesystem::path g_szInstallFolder;

const std::u16string kDBPathsKey = u"DBPaths";

// The slot becomes a single digit, so it must lie in 0 to 9: letter P and slot 3 give "P3".
std::u16string SlotValueName(char16_t letter, int slot) {
    return std::u16string(1, letter) + static_cast<char16_t>(u'0' + slot);
}

const char* FileNameOfType(int fileType) {
    switch (fileType) {
        case kFileTypeScp:
            return "ecgdata.scp";
        case kFileTypeDescription:
            return "examdesc.dat";
        case kFileTypeScp2:
            return "ecgdata2.scp";
        case kFileTypeQrsMeasure:
            return "qrsmeasure.dat";
        case kFileTypeHes:
            return "ecgdata.hes";
        case kFileTypeEegExam:
            return "eegexam.dat";
        case kFileTypePhoto:
            return "photo.png";
        case kFileTypeExamPdf:
            return "exam_data.pdf";
        default:
            // An unknown type still gets a name, so the caller receives a complete path and no
            // error.
            return "xxxxx.dat";
    }
}

// A folder that cannot be created is only traced. The path is returned all the same, so the
// failure shows when a file in it is used.
std::filesystem::path WorkingFolder(const char* relative, bool create) {
    std::filesystem::path folder = InstallFolder() / relative;
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            Trace("cannot create " + folder.string() + ": " + ec.message());
        }
    }
    return folder;
}

// A settings value as the list takes it: missing or longer than the 400-unit buffer gives
// nothing.
std::u16string ReadSlotValue(CSettingsStore& settings, char16_t letter, int slot) {
    const auto value = settings.ReadValue(kDBPathsKey, SlotValueName(letter, slot));
    if (!value || value->size() > kStoreValueUnits) {
        return {};
    }
    // The value's text ends at its first zero unit, as a registry string does.
    return value->substr(0, FieldLength(value->data(), value->size()));
}

}  // namespace

void SetInstallFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_installFolderMutex);
    g_szInstallFolder = folder;
}

// Returns a copy made under the lock, so a later SetInstallFolder does not change what the caller
// holds. When no folder is set, the answer follows the process's current directory, or is "." if
// that cannot be found.
std::filesystem::path InstallFolder() {
    {
        std::lock_guard lock(g_installFolderMutex);
        if (!g_szInstallFolder.empty()) {
            return g_szInstallFolder;
        }
    }
    std::error_code ec;
    std::filesystem::path current = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : current;
}

std::filesystem::path PatientFolderPath(const std::u16string& location, int patientNumber) {
    return std::filesystem::path(location) / ("pat" + std::to_string(patientNumber));
}

// Location "D:/store", patient 12 and examination 3 give "D:/store/pat12/ex3".
std::filesystem::path ExamFolderPath(const std::u16string& location, int patientNumber,
                                     int examNumber) {
    return PatientFolderPath(location, patientNumber) / ("ex" + std::to_string(examNumber));
}

// The three working-folder kinds ignore the location and both numbers, so files of one type from
// different examinations share one path there. Only the default case leads into the store itself.
// The receiving and new-examination folders are created on the way; the network one is not.
std::filesystem::path DBFilePath(int patientNumber, int examNumber, const std::u16string& location,
                                 int fileType, int storeKind) {
    std::filesystem::path folder;
    switch (storeKind) {
        case kStoreKindNetwork:
            folder = WorkingFolder("temp_data", false);
            break;
        case kPathKindReceiving:
            folder = WorkingFolder("temp_data/receiving", true);
            break;
        case kPathKindNewExam:
            folder = WorkingFolder("temp_data/new", true);
            break;
        default:
            folder = ExamFolderPath(location, patientNumber, examNumber);
            break;
    }
    return folder / FileNameOfType(fileType);
}

// Tells by form alone, with no lookup: at least two points, the first not at the start, and no
// folder separator. "a.b.c:80" is a network location; "data.old" has one point and "D:\a.b.c" has
// a separator, so both are folders.
bool IsNetworkLocation(const std::u16string& location) {
    const std::size_t first = location.find(u'.');
    if (first == std::u16string::npos || first == 0) {
        return false;
    }
    // The first point is also the last, so there is only one.
    if (location.rfind(u'.') == first) {
        return false;
    }
    // host:port never holds a folder separator; a folder whose path has several points does.
    return location.find_first_of(u"/\\") == std::u16string::npos;
}

// Returns 1 when the path was written and 0 otherwise. A null or too small buffer is left
// untouched; a path that is too long leaves the buffer all zero.
int SetDBFileName(char16_t* buffer, int bufferSize, int patientNumber, int examNumber,
                  const std::u16string& location, int fileType, int storeKind) {
    if (buffer == nullptr || bufferSize < kDBFileNameMinBuffer) {
        return 0;
    }
    std::fill(buffer, buffer + bufferSize, u'\0');
    const std::u16string path =
        DBFilePath(patientNumber, examNumber, location, fileType, storeKind).u16string();
    // A cut path would name another file: a path that does not fit is not written at all.
    if (path.size() > static_cast<std::size_t>(kDBFileNameMinBuffer - 1)) {
        Trace("file path longer than 499 units: " + ToUtf8(path));
        return 0;
    }
    std::copy(path.begin(), path.end(), buffer);
    return 1;
}

// Rebuilds the list with one entry per slot, used or not, and returns how many have a location. It
// can also write to the settings, when it finds a password stored in the clear.
int ReadDBPaths(std::vector<StoreDescription>& stores, CSettingsStore& settings,
                CSecretProtector* protector) {
    stores.assign(kStoreSlotCount, StoreDescription{});
    int count = 0;
    for (int i = 0; i < kStoreSlotCount; ++i) {
        StoreDescription& slot = stores[static_cast<std::size_t>(i)];
        slot.nSlot = i;
        slot.nDefault = i == 0 ? 1 : 0;

        const std::u16string location = ReadSlotValue(settings, u'P', i);
        // A location of fewer than two units counts as none: the slot keeps its default location
        // and kind, but its name, login and password are still read.
        if (location.size() >= 2) {
            slot.location = location;
            slot.nKind = IsNetworkLocation(location) ? kStoreKindNetwork : kStoreKindFolder;
            ++count;
        }
        const std::u16string name = ReadSlotValue(settings, u'N', i);
        if (name.size() >= 2) {
            slot.name = name;
        }
        slot.login = ReadSlotValue(settings, u'L', i);

        const std::u16string stored = ReadSlotValue(settings, u'S', i);
        if (!stored.empty()) {
            std::u16string plain;
            // Without a protector the stored text is taken as the password itself and the settings
            // are left as they are.
            const int opened = protector != nullptr ? protector->Unprotect(stored, plain)
                                                    : CSecretProtector::kNotProtected;
            if (opened == CSecretProtector::kOpened) {
                slot.password = plain;
            } else if (opened == CSecretProtector::kNotProtected) {
                slot.password = stored;
                // Written in the clear by an older copy: protected at once, or, when it cannot
                // be, taken out of the settings (it serves this run from memory).
                if (protector != nullptr) {
                    std::u16string protectedText;
                    if (!protector->Protect(stored, protectedText)) {
                        protectedText.clear();
                        Trace("the password of store slot " + std::to_string(i) +
                              " was in the clear and cannot be protected; it is taken out");
                    }
                    settings.WriteValue(kDBPathsKey, SlotValueName(u'S', i), protectedText);
                }
            } else {
                Trace("the stored password of store slot " + std::to_string(i) +
                      " cannot be opened; it is left empty");
            }
        }
    }
    return count;
}

// Writes every slot and returns how many have a location. Slots beyond the end of the list are
// written empty, so values of a removed store do not stay behind. The position in the list decides
// the slot number; the kind is not saved, as ReadDBPaths derives it from the location.
int SaveDBPaths(const std::vector<StoreDescription>& stores, CSettingsStore& settings,
                CSecretProtector* protector) {
    int count = 0;
    for (int i = 0; i < kStoreSlotCount; ++i) {
        const StoreDescription empty;
        const StoreDescription& slot = static_cast<std::size_t>(i) < stores.size()
                                           ? stores[static_cast<std::size_t>(i)]
                                           : empty;
        std::u16string location = slot.location;
        // A location that is too long is dropped whole, since a cut one would name another place.
        if (location.size() >= kStoreValueUnits) {
            location.clear();
        }
        if (!location.empty()) {
            ++count;
        }
        settings.WriteValue(kDBPathsKey, SlotValueName(u'P', i), location);
        settings.WriteValue(kDBPathsKey, SlotValueName(u'N', i), slot.name);
        settings.WriteValue(kDBPathsKey, SlotValueName(u'L', i), slot.login);

        std::u16string stored;
        if (!slot.password.empty()) {
            if (protector == nullptr || !protector->Protect(slot.password, stored)) {
                // Drops whatever a failed Protect may have left, so an empty value is written over
                // the old password.
                stored.clear();
                Trace("the password of store slot " + std::to_string(i) +
                      " cannot be protected; it is not stored");
            }
        }
        settings.WriteValue(kDBPathsKey, SlotValueName(u'S', i), stored);
    }
    return count;
}

// Deletes the PDF files directly in the folder, without going into subfolders. It returns 1 even
// when the folder cannot be opened or a file cannot be deleted.
int DelOldPdfFiles(const std::u16string& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(folder), ec);
    if (ec) {
        return 1;
    }
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        const std::filesystem::path& path = it->path();
        std::string extension = path.extension().string();
        // Lower case lets ".PDF" match too. The parameter is unsigned char because tolower is
        // undefined for negative values other than EOF.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::error_code typeError;
        // A folder named like "old.pdf" is passed over; remove would delete it if it were empty.
        if (extension != ".pdf" || it->is_directory(typeError)) {
            continue;
        }
        // Kept apart from ec, so that one file that cannot be deleted does not end the loop.
        std::error_code removeError;
        std::filesystem::remove(path, removeError);
        if (removeError) {
            Trace("cannot delete " + path.string() + ": " + removeError.message());
        }
    }
    return 1;
}

}  // namespace vexacore
