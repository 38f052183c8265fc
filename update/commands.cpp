#include "update/commands.h"

#include <memory>

#include "update/download.h"
#include "update/download_slot.h"
#include "update/signed_install.h"

namespace orvane::update {

namespace {

using platform::AppHandle;
using platform::Args;
using platform::ArgType;
using platform::CommandResult;
using platform::Json;
using platform::Presence;
using platform::Responder;

// Runs `step` with the registered slot and turns its answer into JSON.
template <class Step>
CommandResult with_slot(AppHandle& app, Step&& step) {
  std::shared_ptr<DownloadSlot> slot = app.state().get<DownloadSlot>();
  if (!slot) return fail("download state not registered");
  return Json(ORVANE_TRY(step(*slot)));
}

}  // namespace

std::vector<platform::CommandRow> update_commands(bool signed_installers) {
  std::vector<platform::CommandRow> rows;
  rows.push_back({.name = "orvane_update_begin",
                  .args = {{"filename", ArgType::String, Presence::Required},
                           {"total", ArgType::U64, Presence::Optional, std::uint64_t{0}}},
                  .body = [](const Args& args, AppHandle& app) {
                    return with_slot(app, [&](DownloadSlot& slot) {
                      return begin_download(slot, args.string("filename"), args.u64("total"));
                    });
                  }});
  rows.push_back({.name = "orvane_update_chunk",
                  .args = {{"data", ArgType::String, Presence::Required}},
                  .body = [](const Args& args, AppHandle& app) {
                    return with_slot(app, [&](DownloadSlot& slot) {
                      return append_chunk(slot, app, args.string("data"));
                    });
                  }});
  if (!signed_installers) {
    rows.push_back({.name = "orvane_update_install", .body = [](const Args&, AppHandle& app) {
                      return with_slot(
                          app, [&](DownloadSlot& slot) { return install_download(slot, app); });
                    }});
    return rows;
  }
  // Checking a signature may take long: the row answers from a thread of
  // its own.
  rows.push_back({.name = "orvane_update_install",
                  .args = {{"signature", ArgType::String, Presence::Optional}},
                  .deferred = [](const Args& args, AppHandle& app, Responder& responder) {
                    std::shared_ptr<DownloadSlot> slot = app.state().get<DownloadSlot>();
                    if (!slot) {
                      responder.reject("download state not registered");
                      return;
                    }
                    install_signed_download(std::move(slot), app, args.optional_string("signature"),
                                            std::move(responder));
                  }});
  return rows;
}

}  // namespace orvane::update
