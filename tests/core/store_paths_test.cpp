// File paths of a store's examinations, the store list in the settings, and the clean-up of old
// PDF files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "store_test_support.h"
#include "vexacore/conversions.h"
#include "vexacore/settings.h"
#include "vexacore/store_paths.h"

namespace {

using quorvi_test::TempFolder;

std::u16string U(const std::string& s) {
    return vexacore::FromUtf8(s);
}

// The call answers 1 when it has written the path and 0 when it refuses. The size argument
// decides, not the real array: 499 is refused although the buffer holds 600, and the filler shows
// that nothing was written, while 500 is accepted.
TEST(StorePaths, SetDBFileNameBuildsThePathByTypeAndKind) {
    char16_t buffer[600];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(vexacore::SetDBFileName(buffer, 499, 12, 7, u"/data/Ecg", 2, 0), 0);
    EXPECT_EQ(buffer[0], u'#') << "a small buffer is left as it was";

    struct Case {
        int type;
        const char* name;
    };
    // The type picks just the file name; the folders come from the patient and examination
    // numbers, so patient 12, examination 7 gives /pat12/ex7/ each time. Types 3 and 0 have no
    // name of their own and share xxxxx.dat.
    const Case cases[] = {{1, "ecgdata.scp"},    {2, "examdesc.dat"},    {5, "ecgdata2.scp"},
                          {6, "qrsmeasure.dat"}, {11, "ecgdata.hes"},    {101, "eegexam.dat"},
                          {501, "photo.png"},    {601, "exam_data.pdf"}, {3, "xxxxx.dat"},
                          {0, "xxxxx.dat"}};
    for (const Case& c : cases) {
        ASSERT_EQ(vexacore::SetDBFileName(buffer, 500, 12, 7, u"/data/Ecg", c.type, 0), 1);
        EXPECT_EQ(std::u16string(buffer), U(std::string("/data/Ecg/pat12/ex7/") + c.name))
            << c.type;
    }
    ASSERT_EQ(
        vexacore::SetDBFileName(buffer, 600, 3, 4, u"/media/cd", 1, vexacore::kStoreKindReadOnly),
        1);
    EXPECT_EQ(std::u16string(buffer), u"/media/cd/pat3/ex4/ecgdata.scp");
}

TEST(StorePaths, NetworkKindsUseTheInstallFolder) {
    TempFolder install("install");
    vexacore::SetInstallFolder(install.Path());
    char16_t buffer[500];
    // For a network store neither the address nor the numbers 1 and 2 appear in the path, which
    // lies under the install folder's temp_data. This call just builds the text, whereas the
    // receiving and new-examination kinds below also create their folders.
    ASSERT_EQ(vexacore::SetDBFileName(buffer, 500, 1, 2, u"10.0.0.1:4050", 1,
                                      vexacore::kStoreKindNetwork),
              1);
    EXPECT_EQ(std::filesystem::path(buffer), install.Path() / "temp_data" / "ecgdata.scp");
    EXPECT_FALSE(std::filesystem::exists(install.Path() / "temp_data"));
    ASSERT_EQ(vexacore::SetDBFileName(buffer, 500, 1, 2, u"", 11, vexacore::kPathKindReceiving), 1);
    EXPECT_EQ(std::filesystem::path(buffer),
              install.Path() / "temp_data" / "receiving" / "ecgdata.hes");
    EXPECT_TRUE(std::filesystem::is_directory(install.Path() / "temp_data" / "receiving"));
    ASSERT_EQ(vexacore::SetDBFileName(buffer, 500, 1, 2, u"", 1, vexacore::kPathKindNewExam), 1);
    EXPECT_TRUE(std::filesystem::is_directory(install.Path() / "temp_data" / "new"));
    vexacore::SetInstallFolder({});
}

TEST(StorePaths, PathThatWouldBeCutIsRefused) {
    char16_t buffer[500];
    // The location has 481 characters with its slash, and /pat1/ex1/ecgdata.scp adds 21, which
    // makes 502 and does not fit into 500. This refusal leaves an empty text, unlike a too small
    // size argument, which leaves the buffer untouched.
    const std::u16string deep(480, u'd');
    EXPECT_EQ(vexacore::SetDBFileName(buffer, 500, 1, 1, u"/" + deep, 1, 0), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST(StorePaths, NetworkLocations) {
    struct Case {
        const char16_t* location;
        bool network;
    };
    // The number of points alone does not decide: ecg.example.org:4050 has two and is a network
    // address, while C:\Users\j.smith\ECG.store also has two and is a folder.
    const Case cases[] = {
        {u"192.168.1.20:4050", true},
        {u"ecg.example.org:4050", true},
        {u"D:\\ECG.store", false},  // one point
        {u".hidden.store", false},  // starts with its only first point
        {u"/srv/ecg", false},
        {u"/home/john.smith/.local/share/DataBase", false},  // a folder with several points
        {u"C:\\Users\\j.smith\\ECG.store", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vexacore::IsNetworkLocation(c.location), c.network)
            << vexacore::ToUtf8(c.location);
    }
}

// A protector for the tests: reverses the text behind a marker.
class CTestProtector : public vexacore::CSecretProtector {
  public:
    // With this rule s3cret is stored as prot:terc3s, so a test can predict the stored text
    // exactly.
    bool Protect(const std::u16string& plain, std::u16string& out) override {
        out = u"prot:" + std::u16string(plain.rbegin(), plain.rend());
        return true;
    }
    int Unprotect(const std::u16string& stored, std::u16string& plain) override {
        // A backward search that starts at position 0 can match just at the start, so a marker
        // further inside the text does not count.
        if (stored.rfind(u"prot:", 0) != 0) {
            return kNotProtected;
        }
        if (stored == u"prot:!") {
            return kCannotOpen;
        }
        // Read backwards, the five marker characters come last, so stopping five before the end
        // drops them and turns prot:terc3s back into s3cret.
        plain.assign(stored.rbegin(), stored.rend() - 5);
        return kOpened;
    }
};

TEST(StorePaths, StoreListRoundTrip) {
    vexacore::CMemorySettingsStore settings;
    CTestProtector protector;
    // The list has eight slots and three get a location, so saving and reading both report 3. The
    // unused slots are still written, as empty texts, so P7 exists afterwards.
    std::vector<vexacore::StoreDescription> stores(8);
    stores[0].location = u"/srv/main";
    stores[0].name = u"Main store";
    stores[1].location = u"/srv/" + std::u16string(295, u'x');  // 300 characters
    stores[1].name = u"S";                                      // one character
    stores[2].location = u"192.168.1.20:4050";
    stores[2].name = u"Network";
    stores[2].login = u"doctor";
    stores[2].password = u"s3cret";
    EXPECT_EQ(vexacore::SaveDBPaths(stores, settings, &protector), 3);
    EXPECT_EQ(*settings.ReadValue(u"DBPaths", u"S2"), u"prot:terc3s");
    for (const auto& [key, value] : settings.Values()) {
        EXPECT_EQ(value.find(u"s3cret"), std::u16string::npos) << "never in the clear";
    }
    EXPECT_EQ(*settings.ReadValue(u"DBPaths", u"P7"), u"");

    std::vector<vexacore::StoreDescription> read;
    EXPECT_EQ(vexacore::ReadDBPaths(read, settings, &protector), 3);
    ASSERT_EQ(read.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(read[static_cast<std::size_t>(i)].nSlot, i);
        EXPECT_EQ(read[static_cast<std::size_t>(i)].nDefault, i == 0 ? 1 : 0);
    }
    EXPECT_EQ(read[0].location, u"/srv/main");
    EXPECT_EQ(read[0].nKind, 0);
    EXPECT_EQ(read[1].location, stores[1].location) << "300 characters come back whole";
    EXPECT_EQ(read[1].name, u"") << "a one-character name is not taken";
    EXPECT_EQ(read[2].nKind, vexacore::kStoreKindNetwork);
    EXPECT_EQ(read[2].login, u"doctor");
    EXPECT_EQ(read[2].password, u"s3cret");
    EXPECT_TRUE(read[3].location.empty());
}

TEST(StorePaths, StoreListValuesAsTheyAreFound) {
    vexacore::CMemorySettingsStore settings;
    CTestProtector protector;
    std::vector<vexacore::StoreDescription> read;
    EXPECT_EQ(vexacore::ReadDBPaths(read, settings, &protector), 0) << "no DBPaths values at all";
    EXPECT_EQ(read.size(), 8u);

    settings.WriteValue(u"DBPaths", u"P0", u"/a");
    settings.WriteValue(u"DBPaths", u"P1", u"x");                              // too short
    settings.WriteValue(u"DBPaths", u"P2", u"/" + std::u16string(400, u'y'));  // does not fit
    settings.WriteValue(u"DBPaths", u"P3", u"/b");
    settings.WriteValue(u"DBPaths", u"S0", u"plain-old");  // stored before protection
    settings.WriteValue(u"DBPaths", u"S3", u"prot:!");     // protected but cannot be opened
    settings.WriteValue(u"DBPaths", u"L3", u"u");
    // Slots 0 and 3 count. A location that is too short or too long gives an empty slot and does
    // not stop the slots after it.
    EXPECT_EQ(vexacore::ReadDBPaths(read, settings, &protector), 2);
    // Reading also writes: an unprotected password is returned as it is and replaced in the
    // settings by its protected form.
    EXPECT_EQ(read[0].password, u"plain-old");
    EXPECT_EQ(*settings.ReadValue(u"DBPaths", u"S0"), u"prot:dlo-nialp") << "protected at once";
    EXPECT_EQ(*settings.ReadValue(u"DBPaths", u"S3"), u"prot:!") << "left as it was";
    EXPECT_TRUE(read[1].location.empty());
    EXPECT_TRUE(read[2].location.empty());
    EXPECT_EQ(read[3].location, u"/b");
    EXPECT_EQ(read[3].login, u"u");
    // A password that cannot be opened costs just the password; the slot keeps its location and
    // login.
    EXPECT_TRUE(read[3].password.empty());

    // Without a protector no password is written at all; long locations are written empty.
    std::vector<vexacore::StoreDescription> stores(2);
    // P0 and S0 still hold values from above, so the empty texts found afterwards show that saving
    // overwrites old values instead of leaving them. Only /c counts as a saved store.
    stores[0].location = u"/" + std::u16string(399, u'z');  // 400 characters
    stores[0].password = u"pw";
    stores[1].location = u"/c";
    EXPECT_EQ(vexacore::SaveDBPaths(stores, settings, nullptr), 1);
    EXPECT_EQ(*settings.ReadValue(u"DBPaths", u"P0"), u"");
    EXPECT_EQ(*settings.ReadValue(u"DBPaths", u"S0"), u"");
    EXPECT_EQ(*settings.ReadValue(u"DBPaths", u"P1"), u"/c");
}

TEST(StorePaths, DelOldPdfFilesDeletesOnlyPdfFilesInTheFolder) {
    TempFolder folder("pdf");
    const auto& p = folder.Path();
    std::filesystem::create_directories(p / "sub");
    std::filesystem::create_directories(p / "folder.pdf");
    // Each name tests one condition: the ending is matched without regard to case, a file called
    // just pdf has no ending, subfolders are not entered, and a folder named like a PDF file
    // stays.
    for (const auto& name : {"a.pdf", "B.PDF", "keep.txt", "sub/c.pdf", "pdf"}) {
        std::ofstream(p / name) << "x";
    }
    EXPECT_EQ(vexacore::DelOldPdfFiles(folder.Location()), 1);
    EXPECT_FALSE(std::filesystem::exists(p / "a.pdf"));
    EXPECT_FALSE(std::filesystem::exists(p / "B.PDF"));
    EXPECT_TRUE(std::filesystem::exists(p / "keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(p / "pdf"));
    EXPECT_TRUE(std::filesystem::exists(p / "sub" / "c.pdf"));
    EXPECT_TRUE(std::filesystem::is_directory(p / "folder.pdf"));
    // A missing folder gives the same 1 as a finished clean-up, so the result does not tell
    // whether anything was deleted.
    EXPECT_EQ(vexacore::DelOldPdfFiles(u"/no/such/folder"), 1);
}

}  // namespace
