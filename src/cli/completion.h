#pragma once

#include <span>
#include <string>

#include "files/file_layer.h"

namespace zachet::cli {

// What the shell offers for the last of `typed` (the words after
// "zachet", the last the one being completed, perhaps empty): a first line
// "files" when it offers file names, "words" otherwise, then each word that
// begins as the last does, one per line, for the script to quote. A
// debtor's names come from the ledger -f names (db.txt by default), in
// UTF-8; a ledger that does not load offers none.
std::string completion_text(std::span<const std::string> typed, files::FileLayer& files);

}  // namespace zachet::cli
