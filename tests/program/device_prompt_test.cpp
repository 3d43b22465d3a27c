/*
 * Makes file operations fail on purpose under a file layer joined to the console prompt, then
 * checks the question shown and what each answer does to the result. Faults or failing functions
 * supply the error, the scripted terminal supplies the answer, and the screen it kept from the
 * time of waiting is compared with the expected rows. Keys have to be scripted before the
 * operation starts, because the prompt takes them while the operation is still running. The
 * fixture's console, prompt and file layer are shared by all steps of a test.
 */
#include "program/device_prompt.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/stop.h"
#include "support/console_fixture.h"
#include "support/dialogue_windows.h"
#include "support/fault_system_calls.h"
#include "support/scratch_dir.h"

namespace zachet::program {
namespace {

using console::Colour;

// How a file operation ended, for the tables below.
enum class Outcome { ok, failed, ignored };
template <class T>
Outcome outcome_of(const files::IoResult<T>& result) {
  // ok() is asked first, since error() belongs to a failed result. The ignored flag then tells an
  // answer of Ignore from one of Cancel.
  if (result.ok()) return Outcome::ok;
  return result.error().ignored ? Outcome::ignored : Outcome::failed;
}

class DevicePromptTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    console_.make_window(testing::dialogue_window("T"));
    console_.write_text("before");
    console_.new_line();
    testing::ScratchDir::write_file("data", "payload");
    // Copied last, once the window and its text are drawn, so that it is the exact screen the
    // prompt has to put back.
    before_ = console_.screen();
  }
  // Reads the file through the prompting layer; the first `failures` reads fail.
  files::IoResult<std::size_t> read_with_failures(int error, int failures, std::string& data) {
    // The fault begins at the first read and lasts for `failures` reads. With 1, the read repeated
    // after a Retry reaches the file.
    calls_.add_fault({"read", 1, error, failures});
    const files::IoResult<files::OpenFile> file = files_.open_read("data");
    EXPECT_TRUE(file.ok());
    if (!file) return failure(file.error());
    char buffer[64];
    files::IoResult<std::size_t> got = files_.read(*file, buffer, sizeof buffer);
    // After a failed read the buffer holds nothing of use, so the length is taken as 0 and data
    // comes back empty.
    data.assign(buffer, got.ok() ? *got : 0);
    return got;
  }

  testing::ScratchDir dir_;
  testing::FaultSystemCalls calls_;
  ConsoleDevicePrompt prompt_{console_};
  // Built from calls_ and the address of prompt_, so both must be declared before it: members are
  // constructed in this order and destroyed in reverse.
  files::FileLayer files_{calls_, &prompt_};
  console::Screen before_;
};

TEST_F(DevicePromptTest, RetryRepeatsTheFailedOperation) {
  // The pause must come before the key. A key already waiting when the prompt opens counts as
  // typed ahead and is thrown away.
  terminal_.push_pause();
  terminal_.push_byte('r');
  std::string data;
  EXPECT_TRUE(read_with_failures(EIO, 1, data).ok());
  EXPECT_EQ(data, "payload");

  const console::Screen& shown = terminal_.shown();  // while the prompt waited
  EXPECT_EQ(trimmed(testing::row_text(shown, 6)), "Disk read error on drive C:");
  EXPECT_EQ(trimmed(testing::row_text(shown, 7)), "The disk media seems to be flawed.");
  // Written over the screen; the rest of that row is left as it was.
  EXPECT_EQ(testing::row_text(shown, 8).substr(0, 33), "Retry, Cancel or Ignore (r/c/i): ");
  EXPECT_EQ(shown.at(6, 0).attribute, 0x07);
  EXPECT_EQ(shown.at(8, 0).attribute, 0x0F);
  // The question fills columns 0 to 32, 33 characters with its final blank, so the cursor waits at
  // column 33.
  EXPECT_EQ(terminal_.shown_cursor(), (console::Position{8, 33}));
  EXPECT_EQ(console_.screen(), before_);  // the texts vanish afterwards
}

TEST_F(DevicePromptTest, AnswersCapitalsAndTheBell) {
  const struct {
    // In the last case x, q and the carriage return are no answers and ring the bell once each,
    // which makes 3. R then retries, and the read succeeds because the fault covers one read only.
    std::string keys;
    Outcome outcome;
    int bells;
  } cases[] = {
      {"c", Outcome::failed, 0},  {"C", Outcome::failed, 0}, {"i", Outcome::ignored, 0},
      {"I", Outcome::ignored, 0}, {"xq\rR", Outcome::ok, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each case gets its own calls and file layer, so that "the first read" is counted afresh,
    // while the prompt and terminal stay those of the fixture.
    testing::FaultSystemCalls calls;
    calls.add_fault({"read", 1, EIO, 1});
    files::FileLayer files(calls, &prompt_);
    // The terminal counts bells over the whole test, so a case is judged by the difference.
    const int bells = terminal_.bells();
    terminal_.push_pause();
    terminal_.type(c.keys);
    const files::IoResult<files::OpenFile> file = files.open_read("data");
    ASSERT_TRUE(file.ok());
    char buffer[8];
    EXPECT_EQ(outcome_of(files.read(*file, buffer, sizeof buffer)), c.outcome);
    EXPECT_EQ(terminal_.bells() - bells, c.bells);
  }
}

TEST_F(DevicePromptTest, KeysTypedAheadAreDiscardedAndNotEchoed) {
  // These keys stand before the pause and so are typed ahead. Were one of them taken as the
  // answer, c would cancel and the read would fail.
  terminal_.type("ccc");
  terminal_.push_pause();
  terminal_.push_byte('r');
  std::string data;
  EXPECT_TRUE(read_with_failures(EIO, 1, data).ok());
  EXPECT_EQ(terminal_.discarded_keys(), 3);
  // Column 33 is where the cursor waits, so an echoed answer would show there.
  EXPECT_EQ(terminal_.shown().at(8, 33).byte, ' ');
}

TEST_F(DevicePromptTest, ReasonsByError) {
  const struct {
    int error;
    bool writing;
    const char* first;
    const char* second;
  } cases[] = {
      {EROFS, true, "Disk write error on drive C:", "Disk is write protected."},
      {ENXIO, false, "Disk read error on drive C:", "Drive door may be open."},
      {ENOMEDIUM, false, "Disk read error on drive C:", "Drive door may be open."},
      {EIO, true, "Disk write error on drive C:", "The disk media seems to be flawed."},
  };
  for (const auto& c : cases) {
    terminal_.push_pause();
    // The function below fails on every call, so the answer must be one that ends the operation; a
    // retry would only bring the question back.
    terminal_.push_byte('c');
    files::OpenFile file;
    // attempt() takes -1 with errno set as a failure, which lets the table name errors without a
    // disk that produces them. The default OpenFile is no character device and so gets the disk
    // form.
    const files::IoResult<> status = files_.attempt(c.writing, file, [&] {
      errno = c.error;
      return -1;
    });
    EXPECT_EQ(outcome_of(status), Outcome::failed);
    EXPECT_EQ(trimmed(testing::row_text(terminal_.shown(), 6)), c.first);
    EXPECT_EQ(trimmed(testing::row_text(terminal_.shown(), 7)), c.second);
  }
}

TEST_F(DevicePromptTest, CharacterDeviceFormNamesTheDevice) {
  const struct {
    int error;
    bool writing;
    const char* line;
  } cases[] = {
      {EIO, false, "Error reading from device 'ttyS0'"},
      {EIO, true, "Error writing to device 'ttyS0'"},
      {ENXIO, false, "General failure on device 'ttyS0'"},
  };
  for (const auto& c : cases) {
    terminal_.push_pause();
    terminal_.push_byte('c');
    files::OpenFile device;
    // This flag selects the form with one line of text instead of two, which moves the question up
    // from row 8 to row 7.
    device.character_device = true;
    device.device_name = "ttyS0";
    (void)files_.attempt(c.writing, device, [&] {
      errno = c.error;
      return -1;
    });
    EXPECT_EQ(trimmed(testing::row_text(terminal_.shown(), 6)), c.line);
    EXPECT_EQ(testing::row_text(terminal_.shown(), 7).substr(0, 33),
              "Retry, Cancel or Ignore (r/c/i): ");
  }
  EXPECT_EQ(files::device_name_of("/dev/ttyS0"), "ttyS0");
  // The name is the last part of the path, cut to 8 characters and ended by a blank: abcdefghij
  // gives abcdefgh, and "my device" gives "my".
  EXPECT_EQ(files::device_name_of("/dev/abcdefghij"), "abcdefgh");
  EXPECT_EQ(files::device_name_of("/srv/my device"), "my");
}

TEST_F(DevicePromptTest, CharacterDeviceIsRecognisedThroughASymbolicLink) {
  // The device name must come from the link's target: the link's own name would give db.txt, not
  // null.
  std::filesystem::create_symlink("/dev/null", "db.txt");
  const files::IoResult<files::OpenFile> file = files_.open_read("db.txt");
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(file->character_device);
  EXPECT_EQ(file->device_name, "null");
}

TEST_F(DevicePromptTest, PlainFailuresNeverPrompt) {
  // These errors go straight back to the caller with their number kept. No key is scripted here,
  // and the count of key waits below must stay 0.
  for (const int error : {ENOENT, EACCES, ENOSPC, EFBIG, EISDIR}) {
    files::OpenFile file;
    const files::IoResult<> status = files_.attempt(true, file, [&] {
      errno = error;
      return -1;
    });
    EXPECT_EQ(outcome_of(status), Outcome::failed);
    EXPECT_EQ(status.error().number, error);
  }
  EXPECT_EQ(terminal_.key_waits(), 0);
  EXPECT_EQ(files_.open_read("no such file").error().number, ENOENT);
}

TEST_F(DevicePromptTest, BreakAtThePromptStopsTheRun) {
  terminal_.push_break();
  std::string data;
  // The break leaves the read as an exception, so the helper returns no result at all.
  EXPECT_THROW((void)read_with_failures(EIO, 1, data), BreakStop);
}

}  // namespace
}  // namespace zachet::program
