// The interrupt held back while a step the handler must see whole runs: it
// arrives, waits, and is taken when the step ends.
#include "core/interrupt.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t Taken = 0;

void Take(int) { Taken = 1; }

TEST(InterruptsHeld, AnInterruptWaitsForTheEndOfTheStep) {
  struct sigaction before {};
  struct sigaction action {};
  action.sa_handler = Take;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &action, &before), 0);
  Taken = 0;
  {
    const InterruptsHeld held;
    std::raise(SIGINT);
    EXPECT_EQ(Taken, 0);
    {
      // Held twice, it is still held when the inner step ends.
      const InterruptsHeld again;
    }
    EXPECT_EQ(Taken, 0);
  }
  EXPECT_EQ(Taken, 1);
  sigaction(SIGINT, &before, nullptr);
}

// The other signals that end a run wait as well.
TEST(InterruptsHeld, EveryEndingSignalWaits) {
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, SIGXFSZ}) {
    struct sigaction before {};
    struct sigaction action {};
    action.sa_handler = Take;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(signal, &action, &before), 0);
    Taken = 0;
    {
      const InterruptsHeld held;
      std::raise(signal);
      EXPECT_EQ(Taken, 0) << "signal " << signal;
    }
    EXPECT_EQ(Taken, 1) << "signal " << signal;
    sigaction(signal, &before, nullptr);
  }
}

}  // namespace
