// Test entry for the tests that use the toolkit: the windowing system is started once per
// process (each test process runs on its own X server, see with_xvfb.py).
#include <gtest/gtest.h>

#include "platform/Forms.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Application().SetArguments(argc, argv);
  Application().Initialize();
  return RUN_ALL_TESTS();
}
