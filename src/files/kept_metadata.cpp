#include "files/kept_metadata.h"

#include <cerrno>
#include <string_view>

#include "base/error_numbers.h"
#include "base/stop.h"

namespace zachet::files {

using zachet::errors::kAclNotKept;
using zachet::errors::kAttributesNotKept;
using zachet::errors::kGroupNotKept;
using zachet::errors::kWriteFailed;

namespace {

// The file system keeps nothing of the kind, so there is nothing to keep.
bool not_kept_here(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

// The ACL is given through libacl, which knows its form; its attributes
// are not copied as bytes besides.
bool is_acl_attribute(std::string_view name) {
  return name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

}  // namespace

KeptMetadata read_kept_metadata(FileLayer& files, const OpenFile& old, const struct stat& info,
                                std::uint16_t call_site, bool& incomplete) {
  SystemCalls& calls = files.calls();
  const int fd = old.descriptor.get();
  // True when the call gave something to keep.
  auto read = [&](std::uint16_t lost, auto&& operation) {
    const IoResult<> done = files.attempt(false, old, operation);
    if (done) return true;
    if (ignored(done)) {
      incomplete = true;
      return false;
    }
    if (not_kept_here(done.error().number)) return false;
    zachet::throw_run_time_error(lost, call_site);
  };

  KeptMetadata kept;
  kept.info = info;
  kept.has_acl = read(kAclNotKept, [&] { return calls.get_acl(fd, kept.acl); });
  std::vector<std::string> names;
  if (!read(kAttributesNotKept, [&] { return calls.list_attributes(fd, names); })) return kept;
  for (const std::string& name : names) {
    if (is_acl_attribute(name)) continue;
    std::string value;
    const IoResult<> got =
        files.attempt(false, old, [&] { return calls.get_attribute(fd, name.c_str(), value); });
    if (got) {
      kept.attributes.emplace_back(name, std::move(value));
    } else if (ignored(got)) {
      incomplete = true;
    } else if (got.error().number != ENODATA) {  // not gone since the listing
      zachet::throw_run_time_error(kAttributesNotKept, call_site);
    }
  }
  return kept;
}

void give_kept_metadata(FileLayer& files, const OpenFile& file, const KeptMetadata& kept,
                        std::uint16_t call_site, bool& incomplete) {
  SystemCalls& calls = files.calls();
  const int fd = file.descriptor.get();
  auto step = [&](std::uint16_t lost, auto&& operation) {
    const IoResult<> done = files.attempt(true, file, operation);
    if (ignored(done)) incomplete = true;
    // A file system that keeps no ACL took none from the old file either
    // (some give a plain one, made of the mode, when asked for it).
    if (failed(done) && !(lost == kAclNotKept && not_kept_here(done.error().number)))
      zachet::throw_run_time_error(lost, call_site, error_number(done));
  };

  // The group and the owner apart: a member of the group may give it, only
  // the privileged the owner, and one call would fail for both.
  struct stat mine {};
  const bool known = calls.fstat(fd, mine) == 0;
  if (!known || mine.st_gid != kept.info.st_gid)
    step(kGroupNotKept, [&] { return calls.fchown(fd, static_cast<uid_t>(-1), kept.info.st_gid); });
  // Without the privilege the new file stays the user's own, as with every
  // program that saves by renaming.
  if (!known || mine.st_uid != kept.info.st_uid)
    calls.fchown(fd, kept.info.st_uid, static_cast<gid_t>(-1));

  // While the file is still open to its owner alone; a change of owner
  // has dropped what only the owner's privileges allowed.
  for (const auto& attribute : kept.attributes) {
    const std::string& name = attribute.first;
    const std::string& value = attribute.second;
    std::string now;
    if (calls.get_attribute(fd, name.c_str(), now) == 0 && now == value) continue;
    step(kAttributesNotKept, [&] { return calls.set_attribute(fd, name.c_str(), value); });
  }

  // The mode after the owner, whose change clears the set-id bits; the ACL
  // last, as its mask is the group's bits of the mode.
  step(kWriteFailed, [&] { return calls.fchmod(fd, kept.info.st_mode & 07777); });
  if (kept.has_acl) step(kAclNotKept, [&] { return calls.set_acl(fd, kept.acl); });
}

}  // namespace zachet::files
