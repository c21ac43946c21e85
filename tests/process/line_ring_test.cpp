#include "process/line_ring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace {

// Takes `count` bytes out the way the writer does: piece after piece from the front, each piece
// no more than `most` bytes (the most the output takes at once).
std::string Take(process::LineRing& ring, std::size_t count, std::size_t most) {
  std::string out;
  while (out.size() < count && ring.Size() > 0) {
    const std::string_view piece = ring.Front();
    EXPECT_FALSE(piece.empty());
    const std::size_t n = std::min({piece.size(), most, count - out.size()});
    out.append(piece.substr(0, n));
    ring.Consume(n);
  }
  return out;
}

std::string TakeAll(process::LineRing& ring, std::size_t most) {
  return Take(ring, ring.Size(), most);
}

std::string Line(char tag, std::size_t size) { return std::string(size - 2, tag) + "\r\n"; }

TEST(LineRing, KeepsOrderRoundTheEndInEveryPieceSize) {
  constexpr std::size_t kCapacity = 64;
  for (std::size_t most : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
    process::LineRing ring(kCapacity);
    std::string written = Line('@', 20), read;
    ASSERT_TRUE(ring.Append(written));
    // Lines of 11 bytes against a ring of 64, a round's worth taken each round: the ring's end
    // falls in the middle of a line, at a different place each round, and both the back and the
    // front go round it again and again.
    for (int round = 0; round < 40; ++round) {
      for (int i = 0; i < 3; ++i) {
        const std::string line = Line(static_cast<char>('a' + (round * 3 + i) % 26), 11);
        ASSERT_TRUE(ring.Append(line)) << "round " << round;
        written += line;
      }
      read += Take(ring, 33, most);
    }
    read += TakeAll(ring, most);
    EXPECT_EQ(read, written) << "pieces of at most " << most;
    EXPECT_EQ(ring.Room(), kCapacity);
  }
}

TEST(LineRing, AFrontPieceStopsAtTheRingsEnd) {
  process::LineRing ring(16);
  ASSERT_TRUE(ring.Append("0123456789ab"));
  ring.Consume(10);                // the front is at 10, "ab" waits
  ASSERT_TRUE(ring.Append("cdefgh"));  // "cdef" to the end, "gh" from the start
  EXPECT_EQ(ring.Front(), "abcdef");
  ring.Consume(6);
  EXPECT_EQ(ring.Front(), "gh");
  ring.Consume(2);
  EXPECT_EQ(ring.Front(), "");
}

TEST(LineRing, ALineThatDoesNotFitIsNotKeptInPart) {
  process::LineRing ring(16);
  ASSERT_TRUE(ring.Append(Line('a', 10)));
  EXPECT_FALSE(ring.Append(Line('b', 7)));
  EXPECT_EQ(ring.Size(), 10u);
  EXPECT_TRUE(ring.Append(Line('c', 6)));  // exactly the room left
  EXPECT_EQ(ring.Room(), 0u);
  EXPECT_FALSE(ring.Append("x"));
  EXPECT_EQ(TakeAll(ring, 16), Line('a', 10) + Line('c', 6));
  ring.Append("left");
  ring.Clear();
  EXPECT_EQ(ring.Size(), 0u);
  EXPECT_EQ(ring.Front(), "");
}

}  // namespace
