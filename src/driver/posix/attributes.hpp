// What a replaced file passes on to its replacement: its POSIX ACL and
// user attributes, its owner, group and mode as far as the user may set them.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <utility>

namespace sysconv::posix {

// The POSIX ACL and the user's extended attributes of `from` onto `to`, as
// far as the file system has them; an ACL the new file inherited from its
// directory (`inherited_acl`) goes where the old file had none.
bool copy_attributes(int from, int to, bool inherited_acl);

// Owner and group where the process may set them (a user who is not root
// keeps at least a group of theirs), never the set-ID bits.
// `made_as`: the owner and group the new file got when it was made, where
// known; a change of owner to them is not asked for.
bool keep_ownership_and_mode(int fd, const struct stat& old, std::optional<std::pair<uid_t, gid_t>> made_as);

}  // namespace sysconv::posix
