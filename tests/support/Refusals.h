#pragma once

// Makes this process (a child: it lasts for its life) meet what a file system that takes neither
// RENAME_NOREPLACE nor hard links answers, as exFAT through FUSE does: a rename asked not to
// replace fails with EINVAL, a hard link with EPERM. False when the system does not let it.
[[nodiscard]] bool RefuseNoReplaceAndLinks();

inline const char* const NoRefusals = "a seccomp filter cannot be set here: the refusals were not tried";
