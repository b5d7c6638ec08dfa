// The keyboard buffer keeps what the BIOS kept: 15 keystrokes, an extended
// key one of them, read as 0 and its scan code.
#include <gtest/gtest.h>

#include "pc/input/input.h"
#include "pc/input/key_buffer.h"

namespace {

TEST(KeyBuffer, HoldsFifteenKeystrokesInOrderAndDropsTheSixteenth)
{
    pc::KeyBuffer b;
    for (int i = 0; i < 15; i++)
        EXPECT_TRUE(b.push(uint8_t('a' + i)));
    EXPECT_FALSE(b.push('z'));
    EXPECT_EQ(b.room(), 0);
    EXPECT_EQ(b.typed(), 16u);
    for (int i = 0; i < 15; i++)
        ASSERT_EQ(b.pop(), 'a' + i);
    EXPECT_TRUE(b.empty());
}

TEST(KeyBuffer, AnExtendedKeyIsOneKeystrokeReadAsTwoCodes)
{
    pc::KeyBuffer b;
    for (int i = 0; i < 14; i++)
        b.push('x');
    EXPECT_TRUE(b.push_extended(72));
    EXPECT_EQ(b.room(), 0);
    for (int i = 0; i < 14; i++)
        b.pop();
    EXPECT_EQ(b.pop(), 0);
    EXPECT_FALSE(b.empty());  // its scan code waits
    EXPECT_EQ(b.room(), 15);
    EXPECT_EQ(b.pop(), 72);
    EXPECT_TRUE(b.empty());
    // Cleared half read, nothing is left of it.
    b.push_extended(80);
    b.pop();
    b.clear();
    EXPECT_TRUE(b.empty());
}

TEST(KeyBuffer, DecodedCodesMoveInWithAZeroAndTheNextAsOneExtendedKey)
{
    pc::KeyQueue decoded;
    decoded.push('i');
    decoded.push_extended(77);
    decoded.push(27);
    pc::KeyBuffer b;
    pc::take_decoded(decoded, b);
    EXPECT_EQ(b.keystrokes(), 3);
    EXPECT_EQ(b.pop(), 'i');
    EXPECT_EQ(b.pop(), 0);
    EXPECT_EQ(b.pop(), 77);
    EXPECT_EQ(b.pop(), 27);
}

}  // namespace
