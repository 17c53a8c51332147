// Tests of pool chunk bounds: where each worker of pool and pool2 begins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "concurrency/pool.h"

namespace vkr {
namespace {

using Bounds = std::vector<size_t>;

TEST(PoolChunks, BoundsOfBothStatements) {
  const struct {
    size_t n, workers;
    Bounds pool, pool2;
  } cases[] = {
      {10, 4, {0, 3, 5, 8, 10}, {0, 2, 5, 7, 10}},
      {5, 2, {0, 3, 5}, {0, 2, 5}},  // 2.5 rounds away from zero
      {3, 4, {0, 1, 2, 2, 3}, {0, 0, 1, 2, 3}},
      {0, 3, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {7, 1, {0, 7}, {0, 7}},
      {6, 6, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " W=" + std::to_string(c.workers));
    EXPECT_EQ(PoolBounds(c.n, c.workers), c.pool);
    EXPECT_EQ(Pool2Bounds(c.n, c.workers), c.pool2);
  }
}

// Whatever n and W, the chunks cover 0..n once, in order: no member is lost or taken twice.
TEST(PoolChunks, ChunksTileTheList) {
  for (size_t workers : {1, 2, 3, 7, 16, 64}) {
    for (size_t n : {0, 1, 2, 5, 63, 64, 65, 1000, 999983}) {
      for (const Bounds& b : {PoolBounds(n, workers), Pool2Bounds(n, workers)}) {
        ASSERT_EQ(b.size(), workers + 1);
        EXPECT_EQ(b.front(), 0u);
        EXPECT_EQ(b.back(), n);
        for (size_t w = 0; w < workers; ++w)
          EXPECT_LE(b[w], b[w + 1]) << "n=" << n << " W=" << workers;
      }
    }
  }
}

}  // namespace
}  // namespace vkr
