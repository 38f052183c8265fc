#include "platform/operations/builtin_operations.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/channel/host_api_names.h"
#include "platform/operations/paths.h"

namespace orvane::platform {

namespace {

const Param kPath{"path", ArgType::String, Presence::Required};
const Param kEvent{"event", ArgType::String, Presence::Required};
const Param kHandler{"handler", ArgType::U64, Presence::Required};

// The same operation stands under both the window and the web-view group, as
// one window holds one web view.
const std::vector<Param> kOpenArgs{{"label", ArgType::String, Presence::Required},
                                   {"url", ArgType::String, Presence::Optional}};

// A body of one path argument.
template <class Answer>
PureBody on_path(Answer answer) {
  return [answer](const Args& args, const Payload&) -> Result<Json> {
    return Json(answer(args.string("path")));
  };
}

Result<Json> join_paths(const Args&, const Payload& payload) {
  const Json* parts = payload_member(payload, "paths");
  if (!parts || !parts->is_array()) return fail("paths must be an array of strings");
  std::vector<std::string_view> strings;
  strings.reserve(parts->size());
  for (const Json& part : *parts) {
    if (!part.is_string()) return fail("paths must be an array of strings");
    strings.push_back(part.get_ref<const std::string&>());
  }
  return Json(paths::join(strings));
}

}  // namespace

const std::vector<BuiltinOperation>& builtin_operations() {
  using enum Grant;
  static const std::vector<BuiltinOperation> rows = {
      {"app:name", {}, Default},
      {"app:version", {}, Default},
      {"app:identifier", {}, Default},

      {kEventListen, {kEvent, kHandler}, Default},
      {kEventUnlisten, {kEvent, kHandler}, Default},
      // The payload is read whole from the request, not declared.
      {kEventEmit, {kEvent}, Default},

      {"path:join", {}, Default, join_paths},
      {"path:basename", {kPath}, Default, on_path(paths::basename)},
      {"path:dirname", {kPath}, Default, on_path(paths::dirname)},
      {"path:extname", {kPath}, Default, on_path(paths::extname)},
      {"path:normalize", {kPath}, Default, on_path(paths::normalize)},
      {"path:is_absolute", {kPath}, Default, on_path(paths::is_absolute)},
      {"path:temp_dir",
       {},
       Default,
       [](const Args&, const Payload&) -> Result<Json> { return Json(paths::temp_dir()); }},
      {"path:home_dir",
       {},
       Default,
       [](const Args&, const Payload&) -> Result<Json> { return Json(paths::home_dir()); }},

      {"webview:label", {}, Default},
      {"webview:url", {}, Default},
      {"webview:create", kOpenArgs, Explicit},

      {"window:label", {}, Default},
      {"window:title", {}, Default},
      {"window:inner_size", {}, Default},
      {"window:is_maximized", {}, Default},
      {"window:is_visible", {}, Default},
      {"window:create", kOpenArgs, Explicit},
      {"window:set_title", {{"title", ArgType::String, Presence::Required}}, Explicit},
      {"window:maximize", {}, Explicit},
      {"window:close", {}, Explicit},
  };
  return rows;
}

const BuiltinOperation* find_builtin_operation(std::string_view name) {
  // Every call that is not a built-in one asks too, so the rows are looked
  // up by name rather than walked; the first row of a name is the one found.
  static const std::unordered_map<std::string_view, const BuiltinOperation*> by_name = [] {
    std::unordered_map<std::string_view, const BuiltinOperation*> index;
    for (const BuiltinOperation& row : builtin_operations()) index.try_emplace(row.name, &row);
    return index;
  }();
  const auto found = by_name.find(name);
  return found == by_name.end() ? nullptr : found->second;
}

const std::vector<std::string_view>& builtin_groups_without_operations() {
  // The program shows no menu, tray icon or image of its own and has no
  // resources to hand out, so these groups have no operation here. They stay
  // as groups because the panel's capability grants all nine platform
  // default sets by name; an empty set grants nothing.
  static const std::vector<std::string_view> groups = {"image", "menu", "resources", "tray"};
  return groups;
}

std::string_view builtin_group_of(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

Result<void> check_builtin_bodies(const std::vector<BuiltinOperation>& rows,
                                  const std::vector<std::string_view>& supplied) {
  std::vector<std::string> misfits;
  std::map<std::string_view, int> bodies;  // per row name, how many it has
  for (const BuiltinOperation& row : rows) {
    const auto colon = row.name.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == row.name.size() ||
        row.name.find(':', colon + 1) != std::string_view::npos)
      misfits.push_back("malformed name \"" + std::string(row.name) + "\"");
    if (bodies.contains(row.name))
      misfits.push_back("\"" + std::string(row.name) + "\" declared twice");
    bodies[row.name] += row.body ? 1 : 0;
  }
  for (std::string_view name : supplied) {
    auto found = bodies.find(name);
    if (found == bodies.end())
      misfits.push_back("body for undeclared \"" + std::string(name) + "\"");
    else
      ++found->second;
  }
  for (const auto& [name, count] : bodies) {
    if (count == 0) misfits.push_back("no body for \"" + std::string(name) + "\"");
    if (count > 1)
      misfits.push_back(std::to_string(count) + " bodies for \"" + std::string(name) + "\"");
  }
  if (misfits.empty()) return {};
  std::string message = "built-in operations: ";
  for (std::size_t i = 0; i < misfits.size(); ++i) message += (i ? "; " : "") + misfits[i];
  return fail(message);
}

const Json* payload_member(const Payload& payload, const char* key) {
  const auto* json = std::get_if<Json>(&payload);
  if (!json || !json->is_object()) return nullptr;
  auto found = json->find(key);
  return found == json->end() ? nullptr : &*found;
}

}  // namespace orvane::platform
