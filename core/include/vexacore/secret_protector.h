// Protection of secrets that are kept in the settings (network store passwords). The library
// never stores such a secret in the clear: it hands it to a protector that the program provides
// (authenticated encryption under a key of the current user).
#pragma once

#include <string>

namespace vexacore {

class CSecretProtector {
  public:
    virtual ~CSecretProtector() = default;

    // The protected form of plain; false when it cannot be protected (nothing is then stored).
    virtual bool Protect(const std::u16string& plain, std::u16string& protectedText) = 0;

    // Results of Unprotect.
    static constexpr int kOpened = 1;        // stored was protected; plain holds the secret
    static constexpr int kNotProtected = 0;  // stored is not in protected form: it is the secret
    static constexpr int kCannotOpen = -1;   // protected, but damaged or under another key

    virtual int Unprotect(const std::u16string& stored, std::u16string& plain) = 0;
};

}  // namespace vexacore
