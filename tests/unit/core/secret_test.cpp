/*
 * Checks Secret, a fixed-size byte key, and SecretText, a growable secret string, for the rule
 * that their bytes do not outlive them. Global array new and delete are replaced so that each
 * allocation keeps its size in a header; while the thread-local watching flag is set, delete
 * counts every freed array and every one holding a non-zero byte. The SecretText cases run under
 * that watch and cover growth, shrinking, move assignment, exception unwinding and JSON decoding.
 * Other tests use static_asserts for move-only types, placement new to see the destructor's wipe,
 * and direct checks of clone, wipe, resize and the terminating zero.
 */
#include "core/secret.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "core/json_decode.hpp"

// Array allocations carry their size in a header, so that while a test watches, every array given back can be
// checked for leftovers before it is freed: the only way to see a released buffer without reading freed memory.
namespace {
// The header is as wide as the default new alignment, so the pointer handed out stays as aligned
// as a plain new[] result.
constexpr std::size_t kHeader = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
// thread_local, so allocations made by other threads are never counted.
thread_local bool watching = false;
thread_local std::size_t watched_frees = 0;
thread_local std::size_t frees_with_leftovers = 0;
}  // namespace

// Stores n in front of the block and returns the address just past the header; only operator
// delete[] reads that size back.
[[gnu::noinline]] void* operator new[](std::size_t n) {
    auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = n;
    return block + kHeader;
}

[[gnu::noinline]] void operator delete[](void* p) noexcept {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    // The n bytes are scanned before free, and only while watching, so no freed memory is ever
    // read.
    if (watching) {
        const std::size_t n = *reinterpret_cast<std::size_t*>(block);
        const auto* bytes = static_cast<const unsigned char*>(p);
        ++watched_frees;
        if (std::any_of(bytes, bytes + n, [](unsigned char b) { return b != 0; })) ++frees_with_leftovers;
    }
    std::free(block);
}

// The sized form forwards to the unsized one, so sized deallocations get the same check.
void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }

namespace k5 {
namespace {

using Key = Secret<32>;

bool all_zero(const Key& k) {
    return std::all_of(k.bytes.begin(), k.bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The key can be duplicated only through clone(); its moves are noexcept, so standard containers
// move keys rather than copy them.
static_assert(!std::is_copy_constructible_v<Key> && !std::is_copy_assignable_v<Key>);
static_assert(std::is_nothrow_move_constructible_v<Key> && std::is_nothrow_move_assignable_v<Key>);
static_assert(Key::size() == 32);

TEST(Secret, AMoveCarriesTheBytesAndWipesTheSource) {
    Key a;
    a.bytes.fill(0xa5);
    // A move leaves the source all zero, not merely in an unspecified state.
    Key b(std::move(a));
    EXPECT_TRUE(all_zero(a));
    EXPECT_EQ(b.bytes[0], 0xa5);
    EXPECT_EQ(b.bytes[31], 0xa5);

    Key c;
    c.bytes.fill(0x11);
    // c's 0x11 bytes give way to b's 0xa5 ones, and b is left zeroed.
    c = std::move(b);
    EXPECT_TRUE(all_zero(b));
    EXPECT_EQ(c.bytes[7], 0xa5);
}

TEST(Secret, CloneIsAnIndependentCopy) {
    Key a;
    a.bytes.fill(3);
    Key b = a.clone();
    // Wiping the original after clone leaves the copy's bytes intact, so the two share no storage.
    a.wipe();
    EXPECT_TRUE(all_zero(a));
    EXPECT_EQ(b.bytes[5], 3);
}

// The destructor's wipe, seen through storage the test owns and that outlives the key.
TEST(Secret, TheDestructorWipesItsBytes) {
    alignas(Key) unsigned char storage[sizeof(Key)];
    auto* key = new (storage) Key;
    key->bytes.fill(0x7e);
    // Calling the destructor by hand leaves the bytes in storage; finding them all zero shows the
    // destructor wiped them.
    key->~Key();
    EXPECT_TRUE(std::all_of(storage, storage + sizeof storage, [](unsigned char b) { return b == 0; }));
}

static_assert(!std::is_copy_constructible_v<SecretText> && !std::is_copy_assignable_v<SecretText>);
static_assert(std::is_nothrow_move_constructible_v<SecretText> && std::is_nothrow_move_assignable_v<SecretText>);

// Every buffer a secret text gives back, whichever way it goes, is zero when it is freed.
TEST(SecretText, EveryReleasedBufferIsWiped) {
    struct Case {
        const char* name;
        std::function<void()> run;
        std::size_t buffers;  // buffers released by the end of the run
    };
    const Case cases[] = {
        {"destroyed", [] { SecretText s("correct horse battery staple"); }, 1},
        {"grown past its buffer",
         [] {
             // Three buffers are released: the first on growing to 106, the second when push_back
             // outgrows that, the third at destruction.
             SecretText s("short");
             s.append(std::string(100, 'x'));  // to a buffer of exactly 106 (105 and the zero)
             s.push_back('!');                 // and on to a larger one
         },
         3},
        {"cut shorter, then destroyed",
         [] {
             SecretText s("Passw0rd-and-more");
             // Shrinking keeps the buffer, so there is one release, at destruction, and the
             // cut-off tail must be zero by then as well.
             s.resize(4);
         },
         1},
        {"assigned over",
         [] {
             SecretText a("first secret");
             SecretText b("second secret");
             // Move assignment releases b's old buffer, and a's buffer goes with it to b and is
             // released when b is destroyed: two in all.
             b = std::move(a);
         },
         2},
        {"unwound by a throw",
         [] {
             try {
                 SecretText s("0123456789ABCDEFGHJK");
                 // The throw unwinds s, whose destructor wipes and releases its one buffer.
                 throw std::runtime_error("opening failed");
             } catch (const std::runtime_error&) {
             }
         },
         1},
        {"decoded from JSON, then the decoding of the next value throws",
         [] {
             const Json args = {{"password", "Passw0rd!"}, {"port", "not a number"}};
             try {
                 SecretText password = decode_json<SecretText>(args.at("password"));
                 // The port fails to decode and throws DecodeError; the password, already decoded,
                 // is unwound and its buffer wiped.
                 decode_json<std::uint16_t>(args.at("port"));
             } catch (const DecodeError&) {
             }
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counters are reset for each row, and watching is on only around run, so the test's own
        // allocations are left out.
        watched_frees = frees_with_leftovers = 0;
        watching = true;
        c.run();
        watching = false;
        EXPECT_EQ(watched_frees, c.buffers);
        EXPECT_EQ(frees_with_leftovers, 0u);
    }
}

TEST(SecretText, AMoveCarriesTheTextAndLeavesTheSourceEmpty) {
    SecretText a("hunter2");
    SecretText b(std::move(a));
    // The moved-from text reads as empty, with no leftover bytes.
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.view(), "");
    EXPECT_EQ(b.view(), "hunter2");

    SecretText c("other");
    c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c.view(), "hunter2");
}

TEST(SecretText, WipeZeroesTheBufferInPlace) {
    SecretText s("Passw0rd!");
    // The raw pointer is kept to check that the buffer survives the wipe and is zeroed; 9 is the
    // length of the text written.
    const char* buffer = s.data();
    s.wipe();
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(std::all_of(buffer, buffer + 9, [](char c) { return c == 0; }));
    s.append("again");
    EXPECT_EQ(s.data(), buffer);  // the buffer is kept for reuse
    EXPECT_EQ(s.view(), "again");
}

TEST(SecretText, CloneResizeTerminatorAndBytes) {
    SecretText a("abc");
    SecretText b = a.clone();
    a.wipe();
    EXPECT_EQ(b.view(), "abc");

    b.resize(5);
    // Growing fills the new places with zero bytes.
    EXPECT_EQ(b.view(), std::string_view("abc\0\0", 5));
    b.resize(1);
    EXPECT_EQ(b.view(), "a");
    EXPECT_STREQ(b.c_str(), "a");
    SecretText full(std::string(31, 'y'));  // fills its first buffer up to the terminating zero
    EXPECT_EQ(std::strlen(full.c_str()), 31u);
    full.push_back('z');
    EXPECT_EQ(std::strlen(full.c_str()), 32u);
    full.append(full.view());  // a view of itself, read before its old buffer goes
    EXPECT_EQ(full.view(), std::string(31, 'y') + "z" + std::string(31, 'y') + "z");
    ASSERT_EQ(b.bytes().size(), 1u);
    EXPECT_EQ(b.bytes()[0], 'a');

    SecretText empty;
    EXPECT_EQ(empty.view(), "");
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_TRUE(empty.bytes().empty());

    // view_of maps an empty optional to nullopt and a present one to its view.
    EXPECT_EQ(view_of(std::optional<SecretText>()), std::nullopt);
    EXPECT_EQ(view_of(std::optional(SecretText("pw"))), "pw");
}

TEST(SecretText, DecodesOnlyStrings) {
    EXPECT_EQ(decode_json<SecretText>(Json("Passw0rd!")).view(), "Passw0rd!");
    // JSON null decodes to an empty optional rather than failing.
    EXPECT_FALSE(decode_json<std::optional<SecretText>>(Json(nullptr)).has_value());
    try {
        decode_json<SecretText>(Json(5));
        FAIL() << "a number was taken for a secret";
    } catch (const DecodeError& e) {
        // The message is compared in full, so its wording is part of what is tested.
        EXPECT_STREQ(e.what(), "invalid type: integer `5`, expected a string");
    }
}

}  // namespace
}  // namespace k5
