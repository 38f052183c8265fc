#pragma once
// Lexical path operations for pages, on the text alone: nothing here looks at
// the file system. "/" is the only separator. The answers follow
// std::filesystem::path, so a trailing "/" names an empty last component
// (the base name of "a/b/" is "", its directory "a/b") and joining an
// absolute part starts over from it.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform::paths {

// The parts joined with one "/" where the left one does not already end in
// one; an empty part after a non-empty one adds a trailing "/".
std::string join(const std::vector<std::string_view>& parts);
// The last component: "" for "", "/" and anything ending in "/".
std::string basename(std::string_view path);
// Everything before the last component, without its trailing "/" unless
// that is the root: "" when there is nothing before it.
std::string dirname(std::string_view path);
// The last component's final "." and what follows; "" for no dot, for a
// dotfile (".bashrc"), "." and "..".
std::string extname(std::string_view path);
// "." and ".." resolved and repeated "/" merged, lexically; a trailing "/"
// stays, and ".." above the root is dropped.
std::string normalize(std::string_view path);
bool is_absolute(std::string_view path);

// The user's folders as the environment gives them ($TMPDIR, $HOME, with
// GLib's fall-backs).
std::string temp_dir();
std::string home_dir();

}  // namespace orvane::platform::paths
