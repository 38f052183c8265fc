#pragma once
// The profile's notification answers between the file, the answers of the
// run and the engine, which must know them before a page asks: pages read
// Notification.permission without ever making a request.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/permissions/kept_answers.h"
#include "platform/permissions/prompts.h"

namespace orvane::platform {

class KeptAnswers {
 public:
  // Restores what `path` holds into `answers` and writes it back there after
  // every change; an empty path keeps them for the run only. Both objects
  // outlive this.
  KeptAnswers(WebKitWebContext* context, PermissionAnswers& answers, std::string path);
  ~KeptAnswers();
  KeptAnswers(const KeptAnswers&) = delete;
  KeptAnswers& operator=(const KeptAnswers&) = delete;

  // The file name in the data folder.
  static constexpr char kFileName[] = "permissions";

 private:
  void hand_to_engine();
  void save();
  static void on_initialize(WebKitWebContext*, gpointer self);

  GObjectPtr<WebKitWebContext> m_context;
  PermissionAnswers& m_answers;
  std::string m_path;
  // Only with a path: the answers are then kept beyond the run.
  std::optional<KeptAnswersWriter> m_writer;
};

}  // namespace orvane::platform
