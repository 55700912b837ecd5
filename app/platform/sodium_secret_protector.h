// The program's protector of stored secrets (network store passwords in the settings):
// authenticated encryption (XSalsa20-Poly1305) under a per-user key. The key is 32 random bytes
// in a key file that only its owner may read, made the first time a secret is protected.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "vexacore/secret_protector.h"

class CSodiumSecretProtector : public vexacore::CSecretProtector {
  public:
    // The protected form starts with this marker; anything else is taken as plain text.
    static constexpr const char16_t* kMarker = u"sodium1:";

    explicit CSodiumSecretProtector(std::filesystem::path keyFile);
    ~CSodiumSecretProtector() override;
    CSodiumSecretProtector(const CSodiumSecretProtector&) = delete;
    CSodiumSecretProtector& operator=(const CSodiumSecretProtector&) = delete;

    // The key file of the program's folder.
    static std::filesystem::path KeyFileIn(const std::filesystem::path& programFolder);

    bool Protect(const std::u16string& plain, std::u16string& protectedText) override;
    int Unprotect(const std::u16string& stored, std::u16string& plain) override;

  private:
    // Loads the key, making the key file first when create is true and it is missing.
    bool LoadKey(bool create);
    bool ReadKeyFile();
    bool CreateKeyFile();

    std::filesystem::path m_szKeyFile;
    std::array<uint8_t, 32> m_key{};
    bool m_bKeyLoaded = false;
    bool m_bReady = false;  // the library initialised
};
