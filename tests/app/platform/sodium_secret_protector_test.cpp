// The program's protector of stored passwords: real encryption, a real key file, and the store
// list in the settings going through it.
#include "platform/sodium_secret_protector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/settings_store.h"
#include "vexacore/settings.h"
#include "vexacore/store_paths.h"

namespace {

// Each test works in a temporary folder named after the process and the test, so runs side by side
// do not meet. The folder is removed before the test as well, in case an earlier run ended without
// cleaning up. It is not created here: tests that need it first create it themselves.
class SodiumProtectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("quorvi-sodium-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // The "profile" folder does not exist at first, so the first Protect has to create both the
    // folder and the key in it.
    std::filesystem::path KeyFile() const {
        return CSodiumSecretProtector::KeyFileIn(m_dir / "profile");
    }
    std::filesystem::path m_dir;
};

TEST_F(SodiumProtectorTest, ProtectsUnderAnOwnerOnlyKey) {
    CSodiumSecretProtector protector(KeyFile());
    std::u16string stored;
    ASSERT_TRUE(protector.Protect(u"s3cret-\u0142\u00f3d\u017a", stored));
    // A search that may start only at position 0 is a test for the prefix: the marker has to stand
    // at the very beginning.
    EXPECT_EQ(stored.rfind(CSodiumSecretProtector::kMarker, 0), 0u);
    EXPECT_EQ(stored.find(u"s3cret"), std::u16string::npos);
    std::u16string again;
    ASSERT_TRUE(protector.Protect(u"s3cret-\u0142\u00f3d\u017a", again));
    EXPECT_NE(stored, again) << "a fresh nonce every time";

    struct stat info {};
    // Masking with 0777 leaves the permission bits and drops the file type that st_mode also
    // carries.
    ASSERT_EQ(::stat(KeyFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    // A second protector over the same key file (the next start) opens it.
    CSodiumSecretProtector next(KeyFile());
    std::u16string plain;
    // This protector shares nothing with the first but the path, so it must have read the key from
    // the file.
    EXPECT_EQ(next.Unprotect(stored, plain), vexacore::CSecretProtector::kOpened);
    EXPECT_EQ(plain, u"s3cret-\u0142\u00f3d\u017a");
    // Text without the marker gets an answer of its own, apart from kCannotOpen, so that a caller
    // can take it as a password still in the clear.
    EXPECT_EQ(next.Unprotect(u"written-before-protection", plain),
              vexacore::CSecretProtector::kNotProtected);
}

TEST_F(SodiumProtectorTest, DamagedOrForeignSecretsDoNotOpen) {
    CSodiumSecretProtector protector(KeyFile());
    std::u16string stored;
    ASSERT_TRUE(protector.Protect(u"pw", stored));
    std::u16string plain;

    std::u16string tampered = stored;
    // An 'A' becomes 'B' and anything else becomes 'A', so the text really changes in either case
    // and still consists of base64 letters.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == u'A' ? u'B' : u'A';
    EXPECT_EQ(protector.Unprotect(tampered, plain), vexacore::CSecretProtector::kCannotOpen);
    EXPECT_TRUE(plain.empty());
    EXPECT_EQ(protector.Unprotect(u"sodium1:not base64 !", plain),
              vexacore::CSecretProtector::kCannotOpen);
    // The marker with nothing after it is a damaged secret, not an empty password.
    EXPECT_EQ(protector.Unprotect(u"sodium1:", plain), vexacore::CSecretProtector::kCannotOpen);

    // Another path means another key: the foreign secret is well formed and fails only because of
    // the key it was made with.
    CSodiumSecretProtector other(m_dir / "other" / "secret.key");
    std::u16string foreign;
    ASSERT_TRUE(other.Protect(u"pw", foreign));
    EXPECT_EQ(protector.Unprotect(foreign, plain), vexacore::CSecretProtector::kCannotOpen);

    // Without its key file a protected secret cannot be opened, and opening makes no new key.
    CSodiumSecretProtector keyless(m_dir / "nokey" / "secret.key");
    EXPECT_EQ(keyless.Unprotect(stored, plain), vexacore::CSecretProtector::kCannotOpen);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "nokey" / "secret.key"));
}

TEST_F(SodiumProtectorTest, KeyFileThatIsNotAKeyIsRefusedAndLooseModesAreClosed) {
    std::filesystem::create_directories(KeyFile().parent_path());
    { std::ofstream(KeyFile()) << "short"; }
    // The file holds 5 bytes where a key has 32. The protector must neither use it nor replace it,
    // since secrets may exist that were made with the real key.
    CSodiumSecretProtector bad(KeyFile());
    std::u16string stored;
    EXPECT_FALSE(bad.Protect(u"pw", stored)) << "never protect under a damaged key";
    EXPECT_TRUE(stored.empty());

    // With the damaged file gone, the next protector is free to make a proper key.
    std::filesystem::remove(KeyFile());
    {
        CSodiumSecretProtector maker(KeyFile());
        ASSERT_TRUE(maker.Protect(u"pw", stored));
    }
    ::chmod(KeyFile().c_str(), 0644);
    CSodiumSecretProtector loose(KeyFile());
    std::u16string plain;
    // A key readable by others still opens the secret, but using it brings the mode back from 0644
    // to 0600.
    EXPECT_EQ(loose.Unprotect(stored, plain), vexacore::CSecretProtector::kOpened);
    struct stat info {};
    ASSERT_EQ(::stat(KeyFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SodiumProtectorTest, StoreListKeepsThePasswordProtected) {
    vexacore::CMemorySettingsStore settings;
    CSodiumSecretProtector protector(KeyFile());
    // Two of the eight entries have a location, and SaveDBPaths counts just those.
    std::vector<vexacore::StoreDescription> stores(8);
    stores[0].location = u"/srv/main";
    stores[1].location = u"10.1.2.3:4050";
    stores[1].login = u"doctor";
    stores[1].password = u"s3cret";
    ASSERT_EQ(vexacore::SaveDBPaths(stores, settings, &protector), 2);
    // Read straight from the settings, without the protector, to see what is really stored for
    // entry 1.
    const auto s1 = settings.ReadValue(u"DBPaths", u"S1");
    ASSERT_TRUE(s1.has_value());
    EXPECT_EQ(s1->find(u"s3cret"), std::u16string::npos);

    CSodiumSecretProtector nextStart(KeyFile());
    std::vector<vexacore::StoreDescription> read;
    ASSERT_EQ(vexacore::ReadDBPaths(read, settings, &nextStart), 2);
    // The kind was not set above; it follows from the location.
    EXPECT_EQ(read[1].nKind, vexacore::kStoreKindNetwork);
    EXPECT_EQ(read[1].password, u"s3cret");
}

TEST_F(SodiumProtectorTest, PasswordFoundInTheClearIsProtectedAtOnceInAnOwnerOnlyFile) {
    // Settings written by an older copy: readable by everyone, the password in the clear.
    std::filesystem::create_directories(m_dir);
    const std::filesystem::path ini = m_dir / "settings.ini";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the chmod and before the store opens it. Only entry 1 is given: one store is counted,
    // yet it lands in read[1].
    std::ofstream(ini) << "[DBPaths]\nP1=10.1.2.3:4050\nL1=doctor\nS1=plain-s3cret\n";
    ::chmod(ini.c_str(), 0644);
    CQtSettingsStore settings(QString::fromStdString(ini.string()));
    CSodiumSecretProtector protector(KeyFile());
    std::vector<vexacore::StoreDescription> read;
    ASSERT_EQ(vexacore::ReadDBPaths(read, settings, &protector), 1);
    EXPECT_EQ(read[1].password, u"plain-s3cret");

    // Nothing was saved explicitly: reading the list is what must have replaced the clear password
    // in the file and narrowed its mode.
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("plain-s3cret"), std::string::npos) << text;
    struct stat info {};
    ASSERT_EQ(::stat(ini.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::vector<vexacore::StoreDescription> again;
    // The second reading meets the protected form and must give the same password.
    ASSERT_EQ(vexacore::ReadDBPaths(again, settings, &protector), 1);
    EXPECT_EQ(again[1].password, u"plain-s3cret");

    // A new settings file is the user's alone from its first write.
    const std::filesystem::path fresh = m_dir / "fresh.ini";
    CQtSettingsStore freshSettings(QString::fromStdString(fresh.string()));
    ASSERT_TRUE(freshSettings.WriteValue(u"Settings", u"lang", u"1"));
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    // With a usual umask a new file would get 0644, so the store has to narrow the mode itself.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
