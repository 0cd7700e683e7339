#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "core/SealedSecret.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"

namespace {
using SealedSecretTest = TerminalTest;

std::span<const uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
}

TEST_F(SealedSecretTest, OpensOnlyAsSealedAndOnlyOnItsRoot)
{
    const std::string secret = "gprs-password";
    const auto sealed = SealSecret(Bytes(secret));
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(std::search(sealed->begin(), sealed->end(), secret.begin(), secret.end()), sealed->end());
    const auto opened = UnsealSecret(*sealed);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(std::string(opened->begin(), opened->end()), secret);
    // Two seals of one secret differ (a fresh nonce each time).
    EXPECT_NE(*SealSecret(Bytes(secret)), *sealed);
    // An empty secret seals too.
    const auto empty = SealSecret({});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(UnsealSecret(*empty), std::vector<uint8_t>{});

    // Every single changed byte, and every cut, is refused.
    for (size_t i = 0; i < sealed->size(); ++i) {
        std::vector<uint8_t> changed = *sealed;
        changed[i] ^= 0x01;
        EXPECT_FALSE(UnsealSecret(changed).has_value()) << i;
        EXPECT_FALSE(UnsealSecret(std::span(*sealed).first(i)).has_value()) << i;
    }

    // The key is the owner's alone.
    struct stat info{};
    ASSERT_EQ(stat((HostStateFolder() / "secret.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Another root has another key.
    const std::filesystem::path other = MakeTemporaryRoot();
    UseTerminalRoot(other);
    EXPECT_FALSE(UnsealSecret(*sealed).has_value());
    UseTerminalRoot(Root());
    EXPECT_TRUE(UnsealSecret(*sealed).has_value());
    std::filesystem::remove_all(other);
}

TEST_F(SealedSecretTest, AnEmptySecretIsItsHeaderAloneAndRefusesEveryChange)
{
    // Nothing to encrypt: the seal is the magic, the nonce and the tag, and
    // neither sealing nor opening may write or point past them.
    const auto sealed = SealSecret({});
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->size(), 32u);
    EXPECT_EQ(UnsealSecret(*sealed), std::vector<uint8_t>{});
    for (size_t i = 0; i < sealed->size(); ++i) {
        std::vector<uint8_t> changed = *sealed;
        changed[i] ^= 0x80;
        EXPECT_FALSE(UnsealSecret(changed).has_value()) << i;
    }
    std::vector<uint8_t> longer = *sealed;
    longer.push_back(0);
    EXPECT_FALSE(UnsealSecret(longer).has_value());
}

// The random fill must ride over a signal that ends getrandom before any byte
// came. The test program's own getrandom stands in front of the C library's
// and fails so, once, when asked to.
namespace {
std::atomic<int> s_nInterruptions{0};
}

extern "C" ssize_t getrandom(void* pBuffer, size_t cb, unsigned int nFlags)
{
    if (s_nInterruptions > 0) {
        --s_nInterruptions;
        errno = EINTR;
        return -1;
    }
    using GetRandom = ssize_t (*)(void*, size_t, unsigned int);
    static const auto real = reinterpret_cast<GetRandom>(dlsym(RTLD_NEXT, "getrandom"));
    return real(pBuffer, cb, nFlags);
}

TEST_F(SealedSecretTest, ASignalDuringTheRandomFillIsRetried)
{
    // Once for the root's key, once for the nonce.
    s_nInterruptions = 1;
    const auto first = SealSecret(Bytes("pin"));
    EXPECT_EQ(s_nInterruptions.load(), 0);
    ASSERT_TRUE(first.has_value());
    s_nInterruptions = 1;
    const auto second = SealSecret(Bytes("pin"));
    EXPECT_EQ(s_nInterruptions.load(), 0);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(UnsealSecret(*second), (std::vector<uint8_t>{'p', 'i', 'n'}));
}
