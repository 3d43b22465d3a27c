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
      if (i + 1 < words.size()) out.back() += words[++i];
    } else {
      out.push_back(words[i]);
    }
  }
  return out;
}

std::vector<std::string> firm_names(files::FileLayer& files, const std::string& path) {
  std::vector<std::string> names;
  const auto error = error_of([&] {
    ledger::FirmNames firms;
    ledger::DebtLedger ledger;
    ledger::load_fact_file(files, firms, ledger, path.c_str());
    for (std::uint32_t i = 0; i < firms.size(); ++i)
      names.push_back(text::utf8_from_cp866(firms.text(ledger::FirmId{i})));
  });
  if (error) names.clear();
  return names;
}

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
      for (const std::string& name : firm_names(files, ledger)) offer.add(name);
      break;
    case Completion::Kind::words:
      for (const std::string& word : completion->words) offer.add(word);
      break;
  }
}

void offer_command(Offer& offer, const Grammar::Subcommand& sub, std::span<const std::string> words,
                   files::FileLayer& files) {
  std::string ledger = ledger::kFactFileName;
  const CLI::Option* value_of = nullptr;  // the option whose value is being typed
  std::size_t positional = 0;
  bool only_arguments = false;  // after "--"
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    const std::string& word = words[i];
    if (value_of != nullptr) {
      if (value_of->check_name("-f")) ledger = word;
      value_of = nullptr;
    } else if (only_arguments || !word.starts_with("-") || word == "-") {
      ++positional;
    } else if (word == "--") {
      only_arguments = true;
    } else if (const CLI::Option* option = option_named(*sub.app, word)) {
      const std::size_t equals = word.find('=');
      if (equals != std::string::npos) {
        if (option->check_name("-f")) ledger = word.substr(equals + 1);
      } else if (takes_value(*option)) {
        value_of = option;
      }
    } else {
      ++positional;  // a negative amount
    }
  }
  const std::string& current = words.back();
  if (value_of != nullptr)
    return offer_value(offer, sub.options.completion_of(value_of), files, ledger);
  if (!only_arguments && current.starts_with("--") && current.find('=') != std::string::npos) {
    // The shell keeps what follows "=" as the word.
    if (const CLI::Option* option = option_named(*sub.app, current))
      offer_value(offer, sub.options.completion_of(option), files, ledger);
    return;
  }
  if (!only_arguments && current.starts_with("-")) {
    for (const CLI::Option* option : sub.app->get_options()) {
      for (const std::string& name : option->get_snames()) offer.add("-" + name);
      for (const std::string& name : option->get_lnames()) offer.add("--" + name);
    }
    return;
  }
  std::size_t k = 0;
  for (const CLI::Option* option : sub.app->get_options()) {
    if (!option->get_positional() || option->nonpositional()) continue;
    if (k++ == positional)
      return offer_value(offer, sub.options.completion_of(option), files, ledger);
  }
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
  if (first == "help") {
    if (words.size() == 2)
      for (const Command& command : commands()) offer.add(command.name);
    return offer.text();
  }
  if (first == "--list" || first == "--count") first.remove_prefix(2);
  const Grammar grammar;
  if (const Grammar::Subcommand* sub = grammar.find(first))
    offer_command(offer, *sub, words, files);
  return offer.text();
}

}  // namespace zachet::cli
