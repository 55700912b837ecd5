/*
 * Encrypts short texts into a marked base64 form and opens them again, with a key read from a file
 * on first need. Protect and Unprotect both go through LoadKey, which caches the key in m_key;
 * only Protect lets it create a missing file. The protected form is the marker followed by the
 * base64 of nonce, authentication tag and ciphertext, in that order. Both directions must keep to
 * this layout, or stored values can no longer be opened.
 */
#include "platform/sodium_secret_protector.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "vexacore/messages.h"

// m_key and the key file are fixed at 32 bytes; the build stops if the library's key size differs.
static_assert(crypto_secretbox_KEYBYTES == 32);

namespace {

// Loops because write may take only part of the data; a call interrupted by a signal is repeated.
bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CSodiumSecretProtector::CSodiumSecretProtector(std::filesystem::path keyFile)
    : m_szKeyFile(std::move(keyFile)) {
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure.
    m_bReady = sodium_init() >= 0;
    if (!m_bReady) {
        vexacore::Trace("the secret protector cannot start its cryptographic library");
    }
}

CSodiumSecretProtector::~CSodiumSecretProtector() {
    if (m_bReady) {
        sodium_memzero(m_key.data(), m_key.size());
    }
}

std::filesystem::path CSodiumSecretProtector::KeyFileIn(
    const std::filesystem::path& programFolder) {
    return programFolder / "secret.key";
}

// Fills m_key from the file and reports whether all 32 bytes arrived. The checks use the open
// descriptor, not the path, so they concern the very file that is then read. O_NOFOLLOW refuses a
// symbolic link as the last path component.
bool CSodiumSecretProtector::ReadKeyFile() {
    const int fd = ::open(m_szKeyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size == static_cast<off_t>(m_key.size()) && info.st_uid == ::getuid();
    // The mask picks the group and other bits: mode 0644 gives 044 and is tightened to 0600, while
    // 0600 gives 0 and is left alone.
    if (ok && (info.st_mode & 077) != 0) {
        // Readable by others: close it to them again.
        ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    }
    if (ok) {
        std::size_t done = 0;
        while (done < m_key.size()) {
            const ssize_t n = ::read(fd, m_key.data() + done, m_key.size() - done);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                // End of file or a read error leaves done below 32, which makes the result false.
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ok = done == m_key.size();
    }
    ::close(fd);
    if (!ok) {
        vexacore::Trace("the key file " + m_szKeyFile.string() + " is not a usable key");
    }
    return ok;
}

bool CSodiumSecretProtector::CreateKeyFile() {
    std::error_code ec;
    const std::filesystem::path folder = m_szKeyFile.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
    }
    // The new key lives only in this local array; m_key is filled later by ReadKeyFile.
    std::array<uint8_t, 32> key{};
    randombytes_buf(key.data(), key.size());
    // Written whole under a temporary name, then linked into place: a second program that made
    // the key first wins and its key is used.
    const std::filesystem::path temp = m_szKeyFile.string() + ".new" + std::to_string(::getpid());
    // The process id in the name keeps two running programs apart, and O_EXCL refuses a temporary
    // file that already exists.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        vexacore::Trace("cannot create the key file " + temp.string());
        return false;
    }
    // fsync comes before the link, so the final name does not appear until the key's bytes have
    // been flushed.
    const bool written = WriteAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(key.data(), key.size());
    // link fails with EEXIST instead of replacing an existing file, whereas a rename would
    // overwrite a key that may already have protected something.
    const bool linked = written && ::link(temp.c_str(), m_szKeyFile.c_str()) == 0;
    ::unlink(temp.c_str());
    if (!written) {
        vexacore::Trace("cannot write the key file " + temp.string());
        return false;
    }
    if (!linked && errno != EEXIST) {
        vexacore::Trace("cannot create the key file " + m_szKeyFile.string());
        return false;
    }
    // Reading back takes whichever key ended up under the final name, this program's or the
    // other's.
    return ReadKeyFile();
}

// A failed load leaves m_bKeyLoaded false, so the next call tries again.
bool CSodiumSecretProtector::LoadKey(bool create) {
    if (m_bKeyLoaded) {
        return true;
    }
    if (!m_bReady) {
        return false;
    }
    std::error_code ec;
    // symlink_status looks at the link itself: a dangling link counts as present and goes to
    // ReadKeyFile, which refuses it, rather than to creation.
    if (std::filesystem::exists(std::filesystem::symlink_status(m_szKeyFile, ec))) {
        m_bKeyLoaded = ReadKeyFile();
    } else if (create) {
        m_bKeyLoaded = CreateKeyFile();
    }
    return m_bKeyLoaded;
}

bool CSodiumSecretProtector::Protect(const std::u16string& plain, std::u16string& protectedText) {
    protectedText.clear();
    if (!LoadKey(true)) {
        return false;
    }
    const std::string text = vexacore::ToUtf8(plain);
    // The box holds a 24-byte nonce, a 16-byte tag and the text, so a 5-byte text needs 45 bytes.
    std::vector<uint8_t> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + text.size());
    uint8_t* nonce = box.data();
    // A fresh random nonce for each call makes equal texts encrypt differently; it is not secret
    // and travels in front of the ciphertext.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const uint8_t*>(text.data()), text.size(), nonce,
                          m_key.data());
    std::string encoded(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length includes the terminating zero, which is cut off here: 45 bytes give 60
    // characters from a buffer of 61.
    encoded.resize(std::char_traits<char>::length(encoded.c_str()));
    protectedText = kMarker + vexacore::FromUtf8(encoded);
    return true;
}

// Text without the marker returns kNotProtected with plain left empty, so the caller can tell it
// from a value that fails to open.
int CSodiumSecretProtector::Unprotect(const std::u16string& stored, std::u16string& plain) {
    plain.clear();
    const std::u16string marker(kMarker);
    if (stored.compare(0, marker.size(), marker) != 0) {
        return kNotProtected;
    }
    const std::string encoded = vexacore::ToUtf8(stored.substr(marker.size()));
    // Base64 decodes to fewer bytes than it has characters, so the encoded length is room enough.
    std::vector<uint8_t> box(encoded.size());
    std::size_t boxSize = 0;
    // The size check keeps the subtraction below from wrapping round. The key is loaded last and
    // never created here, since a new key could not open an old value.
    if (sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &boxSize,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        boxSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES || !LoadKey(false)) {
        return kCannotOpen;
    }
    std::string text(boxSize - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // Fails when the tag does not match, that is with another key or altered data.
    if (crypto_secretbox_open_easy(
            reinterpret_cast<uint8_t*>(text.data()), box.data() + crypto_secretbox_NONCEBYTES,
            boxSize - crypto_secretbox_NONCEBYTES, box.data(), m_key.data()) != 0) {
        return kCannotOpen;
    }
    plain = vexacore::FromUtf8(text);
    sodium_memzero(text.data(), text.size());
    return kOpened;
}
