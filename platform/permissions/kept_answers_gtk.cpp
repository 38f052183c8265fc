/*
 * Ties the kept notification answers to the file and to the engine. Construction restores them
 * from the file; after that each change is queued for saving and handed to the engine, which also
 * gets the current lists whenever it asks.
 */
#include "platform/permissions/kept_answers_gtk.h"

#include "platform/permissions/kept_answers.h"

namespace orvane::platform {

KeptAnswers::KeptAnswers(WebKitWebContext* context, PermissionAnswers& answers, std::string path)
    : m_context(retain(context)), m_answers(answers), m_path(std::move(path)) {
  // With an empty path nothing is read and no writer exists, but answers still reach the engine.
  if (!m_path.empty()) {
    auto kept = read_kept_answers(m_path);
    if (kept)
      m_answers.restore(*kept);
    else
      g_warning("notification answers not restored: %s", kept.error().c_str());
    // Captures a copy of the path rather than this object, since the writer's thread may outlive
    // it.
    m_writer.emplace([path = m_path](const KeptAnswersWriter::Answers& answers) {
      if (auto written = write_kept_answers(path, answers); !written)
        g_warning("notification answers not kept: %s", written.error().c_str());
    });
  }
  // Registered after the restore, so loading the file does not cause it to be written back from
  // here.
  m_answers.on_kept_changed([this] {
    save();
    // Web processes started from now on are told; one already running
    // learns an answer given in it from the engine itself.
    hand_to_engine();
  });
  // The engine asks for the lists each time it starts a web process.
  g_signal_connect(m_context.get(), "initialize-notification-permissions",
                   G_CALLBACK(on_initialize), this);
}

KeptAnswers::~KeptAnswers() {
  // Both registrations hold a bare pointer to this object and must go before it does.
  m_answers.on_kept_changed(nullptr);
  g_signal_handlers_disconnect_by_data(m_context.get(), this);
}

void KeptAnswers::hand_to_engine() {
  GList* allowed = nullptr;
  GList* denied = nullptr;
  for (const auto& [origin, answer] : m_answers.kept()) {
    WebKitSecurityOrigin* security = webkit_security_origin_new_for_uri(origin.c_str());
    if (answer == Answer::Allow)
      allowed = g_list_prepend(allowed, security);
    else
      denied = g_list_prepend(denied, security);
  }
  webkit_web_context_initialize_notification_permissions(m_context.get(), allowed, denied);
  // Each list owns the origins created above, so they are released with it, after the engine call
  // has returned.
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void KeptAnswers::save() {
  if (m_writer) m_writer->write(m_answers.kept());
}

void KeptAnswers::on_initialize(WebKitWebContext*, gpointer self) {
  static_cast<KeptAnswers*>(self)->hand_to_engine();
}

}  // namespace orvane::platform
