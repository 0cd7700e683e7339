#include "core/SealedSecret.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <openssl/evp.h>

#include "core/TerminalRoot.h"

namespace {
constexpr std::array<uint8_t, 4> MAGIC = {'T', 'V', 'S', '1'};
constexpr size_t KEY_SIZE = 32;
constexpr size_t NONCE_SIZE = 12;
constexpr size_t TAG_SIZE = 16;
constexpr size_t HEADER_SIZE = MAGIC.size() + NONCE_SIZE + TAG_SIZE;
const char* const KEY_FILE = "secret.key";

bool FillRandom(uint8_t* p, size_t cb)
{
    while (cb > 0) {
        // A signal may end the call before any byte came (before the pool is
        // ready the call blocks, and a timer of the program may fire then).
        const ssize_t n = getrandom(p, cb, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        p += n;
        cb -= size_t(n);
    }
    return true;
}

// The key, when it is a file of this user's of exactly its size: a key
// someone else made (or a link to one) is never used, as they could open
// what it seals.
bool ReadKey(const std::filesystem::path& path, std::array<uint8_t, KEY_SIZE>& key)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool bRead = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                 st.st_size == off_t(KEY_SIZE);
    if (bRead && (st.st_mode & 077) != 0) fchmod(fd, 0600);
    for (size_t cbDone = 0; bRead && cbDone < KEY_SIZE;) {
        const ssize_t n = read(fd, key.data() + cbDone, KEY_SIZE - cbDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) bRead = false;
        else cbDone += size_t(n);
    }
    close(fd);
    return bRead;
}

// The root's key, made once. Another process may be making it at the same
// moment: the key is written whole under a name of its own and linked into
// place, so the first link wins and everyone reads that one.
bool RootKey(std::array<uint8_t, KEY_SIZE>& key)
{
    static std::mutex s_lock;
    std::lock_guard lock(s_lock);
    const auto folder = CheckedHostStateFolder();
    if (!folder) return false;
    const std::filesystem::path path = *folder / KEY_FILE;
    if (ReadKey(path, key)) return true;
    std::array<uint8_t, KEY_SIZE> fresh{};
    if (!FillRandom(fresh.data(), fresh.size())) return false;
    const std::filesystem::path temporary = path.string() + "." + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool bWritten = write(fd, fresh.data(), fresh.size()) == ssize_t(fresh.size()) && fsync(fd) == 0;
    close(fd);
    if (bWritten) static_cast<void>(link(temporary.c_str(), path.c_str()));
    unlink(temporary.c_str());
    return ReadKey(path, key);
}

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;
}

std::optional<std::vector<uint8_t>> SealSecret(std::span<const uint8_t> plain)
{
    std::array<uint8_t, KEY_SIZE> key{};
    if (plain.size() > (1u << 20) || !RootKey(key)) return std::nullopt;
    std::vector<uint8_t> sealed(HEADER_SIZE + plain.size());
    std::memcpy(sealed.data(), MAGIC.data(), MAGIC.size());
    uint8_t* pNonce = sealed.data() + MAGIC.size();
    uint8_t* pTag = pNonce + NONCE_SIZE;
    uint8_t* pText = pTag + TAG_SIZE;
    if (!FillRandom(pNonce, NONCE_SIZE)) return std::nullopt;
    CipherPtr ctx(EVP_CIPHER_CTX_new());
    // The magic is authenticated, not encrypted: its update reports its own
    // length, which must not count as text written (an empty secret would
    // otherwise finish past the end of its buffer).
    int cbAad = 0, cbOut = 0, cbFinal = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), pNonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &cbAad, MAGIC.data(), int(MAGIC.size())) != 1 ||
        (!plain.empty() && EVP_EncryptUpdate(ctx.get(), pText, &cbOut, plain.data(), int(plain.size())) != 1) ||
        EVP_EncryptFinal_ex(ctx.get(), pText + cbOut, &cbFinal) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(TAG_SIZE), pTag) != 1)
        return std::nullopt;
    return sealed;
}

std::optional<std::vector<uint8_t>> UnsealSecret(std::span<const uint8_t> sealed)
{
    if (sealed.size() < HEADER_SIZE || sealed.size() > HEADER_SIZE + (1u << 20) ||
        std::memcmp(sealed.data(), MAGIC.data(), MAGIC.size()) != 0)
        return std::nullopt;
    std::array<uint8_t, KEY_SIZE> key{};
    if (!RootKey(key)) return std::nullopt;
    const uint8_t* pNonce = sealed.data() + MAGIC.size();
    std::array<uint8_t, TAG_SIZE> tag{};
    std::memcpy(tag.data(), pNonce + NONCE_SIZE, TAG_SIZE);
    const std::span<const uint8_t> text = sealed.subspan(HEADER_SIZE);
    std::vector<uint8_t> plain(text.size());
    CipherPtr ctx(EVP_CIPHER_CTX_new());
    int cbAad = 0, cbOut = 0, cbFinal = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), pNonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &cbAad, MAGIC.data(), int(MAGIC.size())) != 1 ||
        (!text.empty() && EVP_DecryptUpdate(ctx.get(), plain.data(), &cbOut, text.data(), int(text.size())) != 1) ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(TAG_SIZE), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + cbOut, &cbFinal) != 1)
        return std::nullopt;
    return plain;
}
