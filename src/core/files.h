#pragma once
// Writing files so that a failure never destroys the previous one: the one
// routine through which the engine writes every file it saves (documents,
// reports, fund databases).
#include <string>
#include <string_view>

namespace merivo {

// Replaces the file at path by bytes. Answers 0, or the errno of the failure,
// in which case the file at path is exactly as it was.
// - A symbolic link is followed to the file it names (also one that does not
//   exist yet), so the link itself stays.
// - A device or a pipe is written into, never replaced; a pipe nobody reads
//   fails at once (ENXIO) instead of blocking. A folder gives EISDIR.
// - An existing file this user may not write, or one marked read-only for
//   everybody (no write bit at all, which even root is refused), is not
//   replaced: EACCES.
// - Otherwise the bytes go to a new file in the target's folder, anonymous
//   while it is written where the file system allows it, reach the disk, get
//   the old file's permissions (and owner, where allowed) and replace the
//   target in one rename, which is then made durable. A new file gets the
//   usual mode (0666 less the umask).
// - A save killed part-way leaves at most a temporary file of this routine's
//   own, which the next save into that folder removes.
// - Going past the file-size limit fails with EFBIG instead of ending the
//   process by SIGXFSZ.
int ReplaceFile(const std::string& path, std::string_view bytes);

// The system's description of an errno value (thread-safe, unlike strerror).
std::string SystemErrorText(int errnum);

}  // namespace merivo
