// ThreadSanitizer starts a thread of its own when the process makes its
// first one. The thread tests count the process's threads before and after
// a run, so that thread is started here, before any test counts.
#include <gtest/gtest.h>

#include <thread>

namespace {

class SanitizerThreadFirst : public ::testing::Environment {
 public:
  void SetUp() override {
    std::thread([] {}).join();
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SanitizerThreadFirst);

}  // namespace
