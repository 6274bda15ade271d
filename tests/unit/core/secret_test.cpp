#include "core/secret.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>

namespace k5 {
namespace {

using Key = Secret<32>;

bool all_zero(const Key& k) {
    return std::all_of(k.bytes.begin(), k.bytes.end(), [](std::uint8_t b) { return b == 0; });
}

static_assert(!std::is_copy_constructible_v<Key> && !std::is_copy_assignable_v<Key>);
static_assert(std::is_nothrow_move_constructible_v<Key> && std::is_nothrow_move_assignable_v<Key>);
static_assert(Key::size() == 32);

TEST(Secret, AMoveCarriesTheBytesAndWipesTheSource) {
    Key a;
    a.bytes.fill(0xa5);
    Key b(std::move(a));
    EXPECT_TRUE(all_zero(a));
    EXPECT_EQ(b.bytes[0], 0xa5);
    EXPECT_EQ(b.bytes[31], 0xa5);

    Key c;
    c.bytes.fill(0x11);
    c = std::move(b);
    EXPECT_TRUE(all_zero(b));
    EXPECT_EQ(c.bytes[7], 0xa5);
}

TEST(Secret, CloneIsAnIndependentCopy) {
    Key a;
    a.bytes.fill(3);
    Key b = a.clone();
    a.wipe();
    EXPECT_TRUE(all_zero(a));
    EXPECT_EQ(b.bytes[5], 3);
}

// The destructor's wipe, seen through storage the test owns and that outlives the key.
TEST(Secret, TheDestructorWipesItsBytes) {
    alignas(Key) unsigned char storage[sizeof(Key)];
    auto* key = new (storage) Key;
    key->bytes.fill(0x7e);
    key->~Key();
    EXPECT_TRUE(std::all_of(storage, storage + sizeof storage, [](unsigned char b) { return b == 0; }));
}

}  // namespace
}  // namespace k5
