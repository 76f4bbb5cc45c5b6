#pragma once
// The user's private folder for the files that only live while the program
// runs (the single-instance lock and socket, the hand-over file of a second
// instance). Every user has a folder of their own, so that one user's
// instance never reads, replaces or blocks another user's files:
// $XDG_RUNTIME_DIR when it is a real folder of the user, else
// "corvala-UID" in the temporary folder ($TMPDIR, else /tmp), made with mode
// 0700. A folder that is a symbolic link, is not a folder or belongs to
// someone else is refused: another user could read or swap the files in it.

#include <sys/types.h>

#include <optional>
#include <string>

// Whether `path` is a folder itself (not a symbolic link to one) owned by
// `owner`. With `privateMode` it must also be closed to group and others;
// a folder of the owner that is open to them is closed (mode 0700) first.
bool IsUsersOwnFolder(const std::string& path, uid_t owner, bool privateMode);

// The folder, without a trailing '/'; nothing when neither place can be
// used.
std::optional<std::string> GetUserRuntimeFolder();
