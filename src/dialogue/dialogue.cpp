/*
 * Conducts one session in two windows: asks for a debtor and an amount, loads the ledger, searches
 * for chains, lists them and offers to post one. The inputs must succeed before the ledger is
 * loaded, and the search fills the chain table that the offer then reads. A posting changes the
 * ledger in memory first and is then saved to the file it came from. Failed steps travel up as
 * false or an empty optional.
 */
#include "dialogue/dialogue.h"

#include "console/colours.h"
#include "dialogue/lock_wait_line.h"
#include "dialogue/search_progress.h"
#include "dialogue/texts.h"
#include "ledger/fact_file.h"
#include "offset/chain_search.h"
#include "offset/offset_posting.h"
#include "offset/posting_note.h"

namespace zachet::dialogue {

namespace {

using console::attribute;
using console::Colour;

// Fills rows 0 to 24; its last row is the one kProgressRow covers.
constexpr console::WindowSpec kPanel{
    .number = 1,
    .screen_attribute = attribute(Colour::blue, Colour::light_grey),
    .frame_attribute = attribute(Colour::blue, Colour::light_grey),
    .top = 0,
    .left = 0,
    .height = 25,
    .width = 80};
// Covers rows 3 to 22, so it never overlaps the progress row.
constexpr console::WindowSpec kDialogueWindow{
    .number = 2,
    .screen_attribute = attribute(Colour::green, Colour::blue),
    .frame_attribute = attribute(Colour::green, Colour::light_red),
    .title = texts::kTitle,
    .top = 3,
    .left = 5,
    .height = 20,
    .width = 70};
// The panel's bottom line, where a long search shows its count and a save
// its wait for another's.
constexpr console::Rectangle kProgressRow{kPanel.top + kPanel.height - 1, kPanel.left, 1,
                                          kPanel.width};

}  // namespace

bool Dialogue::run_dialogue() {
  console_.make_window(kPanel);
  console_.make_window(kDialogueWindow);
  console_.write_text(texts::kHeading);
  console_.new_line();

  console_.write_text(texts::kAskDebtor);
  const auto debtor = console_.read_line();
  // An early return leaves both windows standing; only a full run removes them.
  if (!debtor) return false;
  debtor_ = *debtor;

  console_.write_text(texts::kAskAmount);
  const auto limit = console_.read_integer();
  if (!limit) return false;
  limit_ = *limit;
  has_inputs_ = true;

  console_.new_line();
  console_.write_text(texts::kChainsHeading);
  console_.new_line();
  // What is kept in loaded_ here is handed back to the save later.
  loaded_ = ledger::load_fact_file(files_, names_, ledger_, ledger_path_.c_str(), nullptr,
                                   search_threads_);
  // An unknown debtor skips the search; the table stays empty and the offer answers with
  // kNoDebtors.
  if (const std::optional<ledger::FirmId> start = names_.find(debtor_)) {
    // Scoped to this block, so the panel's bottom row is restored before any further output.
    SearchProgress progress(console_, kProgressRow, clock_);
    offset::find_chains(
        ledger_, names_.size(), *start, limit_, chains_,
        [&](std::size_t found) {
          console_.check_stop();
          progress.update(found);
        },
        search_threads_);
  }
  console_.new_line();
  show_offer();
  console_.new_line();
  chains_.clear_chains();

  console_.write_text(texts::kPressAnyKey);
  if (!console_.read_key()) return false;
  // Two windows were made, so two are removed.
  console_.remove_window();
  console_.remove_window();
  return true;
}

void Dialogue::show_offer() {
  // Every failure gets this same text, be it an empty table, a key that could not be read, a bad
  // chain number or a refused posting.
  if (!offer_and_post()) console_.write_text(texts::kNoDebtors);
}

bool Dialogue::offer_and_post() {
  // The chain table does not change while the offer runs, so it serves as
  // the list of chains itself: entry k is chain number k + 1.
  if (chains_.size() == 0) return false;
  if (!show_chains(1)) return false;
  console_.write_text(texts::kAskChain);
  // In 32 bits: a list may hold more than 32767 chains.
  const auto number = console_.read_integer32();
  if (!number) return false;
  const auto chosen_chain = nth_chain(*number);
  if (!chosen_chain) return false;
  const offset::ChainId chosen = *chosen_chain;
  // The chain was taken from the table's own entries, so its sum is read without a test.
  const ledger::amount sum = *chains_.chain_sum(chosen);
  console_.write_text(texts::kOffsetSum);
  console_.write_integer(sum);
  console_.new_line();
  const std::vector<ledger::FirmId> path = chains_.path(chosen);
  // A refused posting returns before anything is saved.
  if (!offset::post_offset(ledger_, path, sum)) return false;
  console_.write_text(texts::kOffsetDone);
  LockWaitLine waiting(console_, kProgressRow, texts::waiting_for_lock(ledger_path_));
  // Built after the posting, so it is given the ledger with the new amounts.
  const ledger::SaveNote note =
      offset::posting_note(names_, ledger_, "dialogue", debtor_, limit_, *number, path, sum);
  ledger::save_fact_file(
      files_, names_, ledger_, loaded_, note, [this] { console_.check_stop(); }, &waiting);
  return true;
}

std::optional<offset::ChainId> Dialogue::nth_chain(std::int32_t k) const {
  // Testing k < 1 first keeps a negative number from turning into a huge unsigned one. Number 3
  // becomes entry 2.
  if (k < 1 || static_cast<std::size_t>(k) > chains_.size()) return std::nullopt;
  return chains_.entry(static_cast<std::size_t>(k) - 1);
}

bool Dialogue::show_chains(std::size_t first_number) {
  for (std::size_t k = 0; k < chains_.size(); ++k) {
    const offset::ChainId c = chains_.entry(k);
    console_.write_text(texts::kChainNumber);
    console_.write_integer(static_cast<long>(first_number + k));
    console_.write_text(":");
    console_.new_line();
    write_names(c);
    console_.write_text(texts::kOffsetSum);
    console_.write_integer(*chains_.chain_sum(c));
    console_.new_line();
    // Waits for a key after each chain; a failed read abandons the whole offer, not just the
    // listing.
    if (!console_.read_key()) return false;
    console_.new_line();
  }
  return true;
}

void Dialogue::write_names(offset::ChainId c) {
  chains_.for_each_name(c, [&](ledger::FirmId name) {
    console_.write_text(names_.text(name));
    console_.new_line();
  });
}

}  // namespace zachet::dialogue
