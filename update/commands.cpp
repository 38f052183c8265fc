#include "update/commands.h"

#include <memory>

#include "update/download.h"
#include "update/download_slot.h"

namespace orvane::update {

namespace {

using platform::AppHandle;
using platform::Args;
using platform::ArgType;
using platform::CommandResult;
using platform::Json;
using platform::Presence;

// Runs `step` with the registered slot and turns its answer into JSON.
template <class Step>
CommandResult with_slot(AppHandle& app, Step&& step) {
  std::shared_ptr<DownloadSlot> slot = app.state().get<DownloadSlot>();
  if (!slot) return fail("download state not registered");
  auto answer = step(*slot);
  if (!answer) return answer.failure();
  return Json(std::move(answer).value());
}

}  // namespace

std::vector<platform::CommandRow> update_commands(bool signed_installers) {
  std::vector<platform::CommandRow> rows;
  rows.push_back({"orvane_update_begin",
                  {{"filename", ArgType::String, Presence::Required},
                   {"total", ArgType::U64, Presence::Optional, std::uint64_t{0}}},
                  [](const Args& args, AppHandle& app) {
                    return with_slot(app, [&](DownloadSlot& slot) {
                      return begin_download(slot, args.string("filename"), args.u64("total"));
                    });
                  }});
  rows.push_back({"orvane_update_chunk",
                  {{"data", ArgType::String, Presence::Required}},
                  [](const Args& args, AppHandle& app) {
                    return with_slot(app, [&](DownloadSlot& slot) {
                      return append_chunk(slot, app, args.string("data"));
                    });
                  }});
  rows.push_back(
      {"orvane_update_install",
       signed_installers
           ? std::vector<platform::Param>{{"signature", ArgType::String, Presence::Optional}}
           : std::vector<platform::Param>{},
       [signed_installers](const Args& args, AppHandle& app) {
         return with_slot(app, [&](DownloadSlot& slot) {
           const std::optional<std::string> signature =
               signed_installers ? args.optional_string("signature") : std::nullopt;
           return install_download(
               slot, app, signature ? std::optional<std::string_view>(*signature) : std::nullopt);
         });
       }});
  return rows;
}

}  // namespace orvane::update
