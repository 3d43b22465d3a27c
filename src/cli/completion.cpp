/*
 * Answers the shell while a command line is being typed: a first line "files" or "words", then the
 * candidates, one per line. completion_text rejoins the shell's words and looks at the first
 * itself; within a command, walk follows the finished words through that command's CLI11 options
 * without parsing them, so an incomplete line is no error. What it finds selects option names, an
 * option's value or the next argument, and Offer keeps the candidates that begin with what is
 * typed.
 */
#include "cli/completion.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/error_of.h"
#include "cli/commands.h"
#include "cli/grammar.h"
#include "ledger/debt_ledger.h"
#include "ledger/fact_file.h"
#include "text/cp866.h"

namespace zachet::cli {

namespace {

// Flags have a type size of 0, so the word after one is not its value.
bool takes_value(const CLI::Option& option) {
  return option.get_type_size_min() > 0;
}

// The option a word names, "--sort=net" naming --sort.
const CLI::Option* option_named(const CLI::App& app, std::string_view word) {
  const std::string name(word.substr(0, word.find('=')));
  for (const CLI::Option* option : app.get_options())
    if (option->nonpositional() && option->check_name(name)) return option;
  return nullptr;
}

// The shell splits "--sort=net" into "--sort", "=", "net": put them back.
std::vector<std::string> joined(std::span<const std::string> words) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "=" && !out.empty() && out.back().starts_with("--")) {
      out.back() += '=';
      // "--sort" and "=" with nothing after them give "--sort=", an empty value; otherwise the
      // next word is used up here.
      if (i + 1 < words.size()) out.back() += words[++i];
    } else {
      out.push_back(words[i]);
    }
  }
  return out;
}

std::vector<std::string> firm_names(files::FileLayer& files, const std::string& path) {
  std::vector<std::string> names;
  const Result<void> loaded = error_of([&] {
    ledger::FirmNames firms;
    ledger::DebtLedger ledger;
    ledger::load_fact_file(files, firms, ledger, path.c_str(), nullptr, 1,
                           ledger::LoadDigest::skipped);
    for (std::uint32_t i = 0; i < firms.size(); ++i)
      names.push_back(text::utf8_from_cp866(firms.text(ledger::FirmId{i})));
  });
  // A failure costs the names, not the reply: those gathered before it are dropped and the caller
  // offers none.
  if (!loaded) names.clear();
  return names;
}

// Collects the reply. typed_ is a view, so the words it was cut from must outlive the object; when
// it is empty each word passes. The comparison is by bytes, case included.
class Offer {
 public:
  explicit Offer(std::string_view typed) : typed_(typed) {
    // What is typed after an opening quote.
    if (typed_.starts_with('"') || typed_.starts_with('\'')) typed_.remove_prefix(1);
  }

  void add(std::string_view word) {
    if (!word.starts_with(typed_)) return;
    words_ += word;
    words_ += '\n';
  }
  void files() { files_ = true; }
  std::string text() const { return (files_ ? "files\n" : "words\n") + words_; }

 private:
  std::string_view typed_;
  std::string words_;
  bool files_ = false;
};

void offer_value(Offer& offer, const Completion* completion, files::FileLayer& files,
                 const std::string& ledger) {
  if (completion == nullptr) return;
  switch (completion->kind) {
    case Completion::Kind::files:
      offer.files();
      break;
    case Completion::Kind::firms:
      // The ledger is opened in this case alone; the other kinds need no file.
      for (const std::string& name : firm_names(files, ledger)) offer.add(name);
      break;
    case Completion::Kind::words:
      for (const std::string& word : completion->words) offer.add(word);
      break;
  }
}

// Where the words before the last leave the command's grammar.
struct Walked {
  std::string ledger = ledger::kFactFileName;
  const CLI::Option* value_of = nullptr;  // the option whose value is being typed
  std::size_t positional = 0;             // the arguments before the last word
  bool only_arguments = false;            // after "--"
};

// Word 0 is the command and the last is still being typed, so neither is walked. For "list -f
// a.txt ABC" and then an empty word, -f sets value_of, a.txt becomes the ledger and ABC makes
// positional 1: the empty word is the second argument.
Walked walk(const CLI::App& app, std::span<const std::string> words) {
  Walked walked;
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    const std::string& word = words[i];
    // Tested before anything else: the word after such an option is its value even when it is "--"
    // or begins with "-".
    if (walked.value_of != nullptr) {
      if (walked.value_of->check_name("-f")) walked.ledger = word;
      walked.value_of = nullptr;
      continue;
    }
    if (word == "--" && !walked.only_arguments) {
      walked.only_arguments = true;
      continue;
    }
    // A word that names no option is an argument: "-5" is an amount.
    const CLI::Option* option = walked.only_arguments || word.size() < 2 || word[0] != '-'
                                    ? nullptr
                                    : option_named(app, word);
    if (option == nullptr) {
      ++walked.positional;
    } else if (const std::size_t equals = word.find('='); equals != std::string::npos) {
      if (option->check_name("-f")) walked.ledger = word.substr(equals + 1);
    } else if (takes_value(*option)) {
      walked.value_of = option;
    }
  }
  return walked;
}

void offer_options(Offer& offer, const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_snames()) offer.add("-" + name);
    for (const std::string& name : option->get_lnames()) offer.add("--" + name);
  }
}

// The argument `index`, from 0; nothing past the last.
const CLI::Option* argument(const CLI::App& app, std::size_t index) {
  // index is a copy and counts down over the positionals in the order they were defined, so 0
  // gives the first.
  for (const CLI::Option* option : app.get_options()) {
    if (!option->get_positional() || option->nonpositional()) continue;
    if (index-- == 0) return option;
  }
  return nullptr;
}

void offer_command(Offer& offer, const Grammar::Subcommand& sub, std::span<const std::string> words,
                   files::FileLayer& files) {
  const Walked walked = walk(*sub.app, words);
  const std::string& current = words.back();
  const CLI::Option* value_of = walked.value_of;
  // An option's pending value comes first, then option names, then the next argument; after "--"
  // or an option that waits for its value, a leading "-" means nothing special.
  if (value_of == nullptr && !walked.only_arguments && current.starts_with("-")) {
    // The shell keeps what follows "--sort=" as the word.
    if (!current.starts_with("--") || current.find('=') == std::string::npos)
      return offer_options(offer, *sub.app);
    // For "--sort=ne" the Offer already holds just "ne", so the candidates of --sort are compared
    // with the value part.
    value_of = option_named(*sub.app, current);
  }
  if (value_of == nullptr) value_of = argument(*sub.app, walked.positional);
  if (value_of != nullptr)
    offer_value(offer, sub.options.completion_of(value_of), files, walked.ledger);
}

}  // namespace

std::string completion_text(std::span<const std::string> typed, files::FileLayer& files) {
  const std::vector<std::string> words = joined(typed);
  std::string_view current = words.empty() ? std::string_view() : std::string_view(words.back());
  if (current.starts_with("--") && current.find('=') != std::string_view::npos)
    current.remove_prefix(current.find('=') + 1);
  Offer offer(current);
  if (words.size() <= 1) {
    for (const Command& command : commands()) offer.add(command.name);
    offer.add("help");
    for (const std::string_view option : Grammar::program_options()) offer.add(option);
    return offer.text();
  }
  std::string_view first = words.front();
  if (first == "-f") {
    // The dialogue's ledger, and nothing after it.
    if (words.size() == 2) offer.files();
    return offer.text();
  }
  if (first == "help") {
    if (words.size() == 2)
      for (const Command& command : commands()) offer.add(command.name);
    return offer.text();
  }
  // Only the lookup needs the new name; words keeps the old one, which walk skips.
  if (first == "--list" || first == "--count") first.remove_prefix(2);
  // Built but never run on the words: only the options it defines are read. An unknown command
  // leaves the reply at "words" with no candidates.
  const Grammar grammar;
  if (const Grammar::Subcommand* sub = grammar.find(first))
    offer_command(offer, *sub, words, files);
  return offer.text();
}

}  // namespace zachet::cli
