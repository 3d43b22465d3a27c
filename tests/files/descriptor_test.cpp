#include "files/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::files {
namespace {

class DescriptorTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ScratchDir::write_file("data", "payload"); }

  Descriptor open_data() { return Descriptor(calls_, calls_.open("data", O_RDONLY, 0)); }
  long closes() const { return std::count(calls_.log().begin(), calls_.log().end(), "close"); }
  // Whether `fd` is an open descriptor of this process.
  static bool is_open_fd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

  testing::ScratchDir dir_;
  testing::FaultSystemCalls calls_;
};

// Moving hands the descriptor on; only its last owner closes it, once.
TEST_F(DescriptorTest, MovesHandItOnAndTheLastOwnerClosesIt) {
  int fd = -1;
  {
    Descriptor first = open_data();
    fd = first.get();
    ASSERT_TRUE(first.is_open());
    Descriptor second(std::move(first));
    EXPECT_FALSE(first.is_open());
    EXPECT_EQ(second.get(), fd);

    Descriptor third = open_data();
    const int replaced = third.get();
    third = std::move(second);  // closes what third held
    EXPECT_EQ(closes(), 1);
    EXPECT_FALSE(is_open_fd(replaced));
    EXPECT_EQ(third.get(), fd);
    EXPECT_TRUE(is_open_fd(fd));
  }
  EXPECT_EQ(closes(), 2);
  EXPECT_FALSE(is_open_fd(fd));
}

// A failed close is reported to whoever asked, and never tried again.
TEST_F(DescriptorTest, AFailedCloseIsReportedAndNotRetried) {
  calls_.add_fault({"close", 1, EIO});
  int fd = -1;
  {
    Descriptor file = open_data();
    fd = file.get();
    const IoResult<> closed = file.close();
    EXPECT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().number, EIO);
    EXPECT_FALSE(file.is_open());
    EXPECT_TRUE(file.close().ok());  // nothing left to close
  }
  EXPECT_EQ(closes(), 1);
  EXPECT_FALSE(is_open_fd(fd));
}

}  // namespace
}  // namespace zachet::files
