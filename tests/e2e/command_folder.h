#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/file_bytes.h"

namespace zachet::e2e {

using testing::file_bytes;

// The sample ledger the program ships.
inline std::string sample_ledger() {
  // This header is reached through an include path with "..", so its own
  // name is made plain before climbing to the project's folder.
  const std::filesystem::path here = std::filesystem::path(__FILE__).lexically_normal();
  return file_bytes(here.parent_path().parent_path().parent_path() / "examples" / "db.txt");
}

// A scratch folder of its own for each test, the built program run in it
// without a terminal.
class CommandFolderTest : public ::testing::Test {
 protected:
  using Files = std::map<std::string, std::string>;  // name: bytes

  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zachet-commands-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const { return file_bytes(dir_ / name); }
  // Every file of the folder but the journals beside the ledgers and
  // their folders, which the journal's own tests look into.
  Files files() const {
    Files all;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".journal") || name.ends_with(".journal.d")) continue;
      all[name] = file_bytes(entry.path());
    }
    return all;
  }
  // `zachet ARGS...`, started in the folder.
  ProcessResult run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"sh", "-c",          "cd \"$1\" && shift && exec \"$@\"",
                                     "sh", dir_.string(), ZACHET_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
  }

  std::filesystem::path dir_;
};

}  // namespace zachet::e2e
