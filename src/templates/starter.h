// Copying the compiled-in starter content into a project: the six initial
// templates, and one sample project ("starter") with its seed dates filled in
// relative to the moment of copying. Existing files are never overwritten, so
// a copy that stopped half-way completes when run again.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error/error.h"
#include "templates/bundle.h"
#include "timestamp/timestamp.h"

namespace vostrel::templates::starter {

// Writes the bundle's task and document templates, unchanged (their
// "{{...}}" variables are filled only when a template is used), to
// "<root>/.vostrel/templates/task/" and ".../doc/", creating those folders.
// A file already at a target is kept. Errors: FS for a folder that cannot be
// created (path = that folder) or a failed write; INTERNAL "starter file name
// invalid". Stops at the first error; what was written stays.
Status copy_initial_templates(const std::filesystem::path& root);

// Copies the starter named `starter` into `root` (created when missing).
// "empty" copies nothing. Any other name must be a starter folder of the
// bundle, matched byte-exactly, else INTERNAL "unknown project starter: {}"
// before anything is written. The clock is read once; every seed date of the
// copy uses that instant. Files already present are kept byte-for-byte.
Status copy_project_starter(const std::filesystem::path& root, std::string_view starter);

// Copies every entry below the bundle folder `folder` to `root` joined with
// the entry's bundle path less the prefix `base` (a bundle path that `folder`
// lies in, e.g. "project/sample"), walking entries in byte order of their
// names. Folders are created; a file is skipped when anything exists at its
// target; ".md" files (any letter case) that are valid UTF-8 get their seed
// dates filled for `now`, other files are copied byte for byte. Errors: FS
// naming the folder that cannot be created, the atomic write's error;
// INTERNAL when `folder` does not lie in `base`. Stops at the first error.
Status copy_dir_recursive(const bundle::Entry& folder, std::string_view base,
                          const std::filesystem::path& root, timestamp::Timestamp now);

// `text` with every seed-date placeholder replaced, left to right:
// "{{ts}}" / "{{ts-N}}" / "{{ts+N}}" by `now` plus N days in the entity-file
// form ("2024-03-09T14:05:00Z"), "{{date}}" / "{{date±N}}" by the UTC
// calendar date of `now` plus N days ("2024-03-09"). Anything else (spaces,
// other names, a sign without digits) stays as it is, and so does a
// placeholder whose result would leave the range of Timestamp. Never fails.
std::string resolve_seed_dates(std::string_view text, timestamp::Timestamp now);

}  // namespace vostrel::templates::starter
