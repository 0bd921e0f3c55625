// Copying ACLs, user attributes, ownership and mode onto a replacement.
#include "driver/posix/attributes.hpp"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace sysconv::posix {
namespace {

constexpr std::string_view kAccessAcl = "system.posix_acl_access";

bool is_kept_attribute(std::string_view name) { return name.starts_with("user.") || name == kAccessAcl; }

// Most files have no attributes or a few: one call with room for them,
// before asking for the size.
constexpr std::size_t kFirstListSize = 1024;

std::optional<std::vector<char>> attribute_names(int fd) {
  std::vector<char> first(kFirstListSize);
  const ssize_t listed = ::flistxattr(fd, first.data(), first.size());
  if (listed >= 0) {
    first.resize(static_cast<std::size_t>(listed));
    return first;
  }
  if (errno == ENOTSUP) return std::vector<char>();
  if (errno != ERANGE) return std::nullopt;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? std::optional(std::vector<char>()) : std::nullopt;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

std::optional<std::vector<char>> attribute_value(int fd, const char* name) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

}  // namespace

bool copy_attributes(int from, int to, bool inherited_acl) {
  const auto names = attribute_names(from);
  if (!names) return false;
  bool had_acl = false;
  for (std::size_t at = 0; at < names->size();) {
    const char* name = names->data() + at;
    at += std::strlen(name) + 1;
    if (!is_kept_attribute(name)) continue;
    had_acl = had_acl || name == kAccessAcl;
    const auto value = attribute_value(from, name);
    if (!value) {
      if (errno == ENODATA) continue;  // removed in the meantime
      return false;
    }
    if (::fsetxattr(to, name, value->data(), value->size(), 0) != 0) return false;
  }
  if (!had_acl && inherited_acl && ::fremovexattr(to, kAccessAcl.data()) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    return false;
  }
  return true;
}

namespace {

// Not allowed to give the file that owner or group: EPERM for a user, and
// EINVAL for root in a user namespace where the old owner has no id.
bool may_not_own(int error) { return error == EPERM || error == EINVAL; }

}  // namespace

bool keep_ownership_and_mode(int fd, const struct stat& old, std::optional<std::pair<uid_t, gid_t>> made_as) {
  const bool owned_so = made_as && made_as->first == old.st_uid && made_as->second == old.st_gid;
  if (!owned_so && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (!may_not_own(errno)) return false;
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && !may_not_own(errno)) return false;
  }
  return ::fchmod(fd, old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) == 0;
}

}  // namespace sysconv::posix
