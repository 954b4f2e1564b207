// Whole small files the game keeps apart from the saved values (the settings, the consent answer,
// replays): written so that a crash, a power cut or a full disk leaves the old file or the new
// one, never a part of either. Depends on POSIX only; reading them is read_small_file in
// content.hpp. It knows nothing of what the files hold.
#pragma once

#include <string>
#include <string_view>

namespace sky {

// Writes bytes to path through PATH.new: written and checked, flushed to the disk, renamed over
// path, the folder flushed. A symbolic link is followed, so the file it names is the one
// replaced. false with why (the system's words, "Is a directory", "File too large", ...) and
// the old file as it was.
bool write_whole_file(const std::string& path, std::string_view bytes, std::string& why);

// The first of PATH.SUFFIX, PATH.SUFFIX.1, ... that does not exist yet (a copy kept beside a
// file never replaces an earlier copy); empty when a thousand are taken.
std::string free_name_beside(const std::string& path, std::string_view suffix);

}  // namespace sky
