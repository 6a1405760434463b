/*
 * Checks how the lock behaves when its holder leaves normally and when it leaves by an exception.
 * A guard that ends in order leaves the value usable, while one destroyed by an exception passing
 * through it makes later calls return the error text. Every test builds its own lock, so a broken
 * one never affects the next test.
 */
#include "src/felles/laas.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

TEST(Laas, GuardGivesTheValueAndReleasesIt) {
  Laas<std::vector<int>> laas;
  {
    auto vakt = laas.laas();
    ASSERT_TRUE(vakt.has_value());
    (*vakt)->push_back(1);
  }
  auto igjen = laas.laas();
  ASSERT_TRUE(igjen.has_value());
  EXPECT_EQ(**igjen, std::vector<int>{1});
  EXPECT_FALSE(laas.er_forgiftet());
}

TEST(Laas, AHolderThatFailsBreaksTheLockForGood) {
  Laas<int> laas(5);
  try {
    auto vakt = laas.laas();
    **vakt = 6;  // half-way through a change
    throw std::runtime_error("feil");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(laas.er_forgiftet());
  // The second round shows that a refused call has released the mutex again.
  for (int i = 0; i < 2; ++i) {
    auto vakt = laas.laas();
    ASSERT_FALSE(vakt.has_value());
    EXPECT_EQ(vakt.error(), "poisoned lock: another task failed inside");
  }
}

TEST(Laas, AnExceptionThatDoesNotLeaveThroughTheHolderIsNoFailure) {
  Laas<int> laas;
  {
    auto vakt = laas.laas();
    try {
      throw std::runtime_error("handled inside");
    } catch (const std::runtime_error&) {
    }
  }
  // A guard taken while another exception is already unwinding (inside a destructor) is no failure either.
  struct Rydder {
    Laas<int>* laas;
    ~Rydder() {
      // The guard starts and ends with one exception in flight, and 1 > 1 is false, so the lock
      // stays whole.
      auto vakt = laas->laas();
      if (vakt) **vakt += 1;
    }
  };
  try {
    Rydder r{&laas};
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(laas.er_forgiftet());
  EXPECT_EQ(**laas.laas(), 1);
}

TEST(Laas, AFailureOnAnotherThreadBreaksItForThisOne) {
  Laas<int> laas;
  std::thread([&] {
    try {
      auto vakt = laas.laas();
      throw std::runtime_error("task failed");
    } catch (...) {
    }
  }).join();
  // The join above ensures the failed guard is already gone here.
  EXPECT_EQ(laas.laas().error(), FORGIFTET_LAAS);
}

}  // namespace
}  // namespace tarvo
