#include "update/signed_install.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "update/download.h"
#include "update/exit_after_install.h"

namespace orvane::update {

namespace {

void answer(platform::Responder& responder, const Result<std::string>& outcome) {
  if (outcome)
    responder.resolve(platform::Json(*outcome));
  else
    responder.reject(outcome.error());
}

}  // namespace

void install_signed_download(std::shared_ptr<DownloadSlot> slot, platform::AppHandle& app,
                             std::optional<std::string> signature, platform::Responder responder) {
  if (!slot->release_key()) {
    // Nothing to check: installs as an unsigned build does.
    answer(responder, install_download(*slot, app));
    return;
  }
  auto claim = claim_install(*slot);
  if (!claim) {
    responder.reject(claim.error());
    return;
  }
  if (!signature) {
    give_back_install(*slot);
    responder.reject(std::string(kMissingSignature));
    return;
  }
  (void)slot->with_record([](SlotRecord& record) -> Result<void> {
    record.checking_signature = true;
    return {};
  });

  // The thread owns everything it uses but the application, which it only
  // asks whether it is still there, and asks to exit through the requester.
  try {
    std::thread([slot, live = live_app(app), request_exit = exit_requester(app),
                 claim = std::move(claim).value(), signature = std::move(*signature),
                 responder = std::move(responder)]() mutable {
      Result<std::string> outcome = [&]() -> Result<std::string> {
        Result<void> verified = fail(std::string(kBadSignature));
        try {
          verified = check_claimed_signature(*slot, claim, std::string_view(signature));
        } catch (...) {
          // Nothing thrown may end the process; the installer is not started.
        }
        if (!verified) {
          give_back_install(*slot);
          return verified.failure();
        }
        std::lock_guard lock(live->mutex);
        if (!live->app) {
          // The windows are gone: no one would see the installer's answer,
          // and the shell is ending anyway.
          give_back_install(*slot);
          return fail("application closed");
        }
        auto launched = launch_claimed(*slot, claim, request_exit);
        (void)slot->with_record([](SlotRecord& record) -> Result<void> {
          record.checking_signature = false;
          return {};
        });
        return launched;
      }();
      answer(responder, outcome);
    }).detach();
  } catch (const std::system_error&) {
    // No thread could be made; its responder, gone with it, answered.
    give_back_install(*slot);
  }
}

}  // namespace orvane::update
