#include <gtest/gtest.h>

#include "app/shell/bench.hpp"

namespace vesk {
namespace {

TEST(BenchReport, MillisecondsFromTheStart) {
  BenchTimes t{1000, 3500, 4000, 4321, 61000, 75560};
  EXPECT_EQ(bench_report(t, "GskGLRenderer"),
            "main=2.50 paint=60.00 present=74.56 open=3.00 fill=0.321 renderer=GskGLRenderer\n");
  t.present.reset();
  t.t0 = 5000;  // a launch stamp after the process's own start
  EXPECT_EQ(bench_report(t, ""), "main=-1.50 paint=56.00 present=na open=-1.00 fill=0.321 renderer=\n");
}

}  // namespace
}  // namespace vesk
