#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/app.h"
#include "platform/channel/late_answers.h"
#include "platform/channel/wire.h"
#include "platform/downloads/downloads_gtk.h"
#include "platform/events/event_delivery.h"
#include "platform/events/event_outbox.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/navigation/navigation_gtk.h"

namespace orvane::platform {

class GtkApp;
class PermissionPrompts;
class Recovery;
class Accelerators;
class Dialogs;
class FindBar;
class AwayBar;
class ZoomMemory;

class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(GtkApp& app, WindowConfig config);
  ~GtkWebWindow() override;

  const std::string& label() const override { return m_config.label; }
  GtkWindow* gtk_window() const override { return m_window; }
  WebKitWebView* web_view() const override { return m_view; }
  void load(const Page& page) override;
  void load_html(std::string_view html, std::string_view base_uri) override;
  void close() override;

  // Hands an event message to the relay of `document`, in the answer to its
  // wait, while that document is the one showing.
  void emit_to_document(const std::string& document, std::string message);
  // The relay's waits and the events queued for them. An answer that may
  // come after the window has gone holds it weakly.
  const std::shared_ptr<EventDelivery>& events() const { return m_events; }
  // While a request is handled, events for its document are held in
  // `outbox` and go with the answer; gives back the outbox this replaces.
  std::shared_ptr<EventOutbox> hold_events(std::shared_ptr<EventOutbox> outbox) {
    return std::exchange(m_outbox, std::move(outbox));
  }
  // Answers of batched requests that outlive their batch's answer. An
  // answer that may come after the window has gone holds them weakly.
  const std::shared_ptr<LateAnswers>& late_answers() const { return m_late; }
  // The sending document's address, parsed; null when it does not parse.
  // A document sends many calls, so the last parse is kept.
  const url::Url* sender_url(const std::string& address);
  // Shows a download that this view started in the window's bar, or
  // cancels it before anything is written when the page may not download.
  void accept_download(WebKitDownload* download);

 private:
  void install_scripts();
  void attach_helpers();
  void detach_helpers();
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);

  GtkApp& m_app;
  WindowConfig m_config;
  GtkWindow* m_window = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* m_view = nullptr;
  GtkBox* m_content_box = nullptr;  // the view and, above it, the window's bars
  std::unique_ptr<PermissionPrompts> m_prompts;
  GObjectPtr<WebKitUserContentManager> m_content;
  std::shared_ptr<EventOutbox> m_outbox;
  std::shared_ptr<EventDelivery> m_events = std::make_shared<EventDelivery>();
  std::shared_ptr<LateAnswers> m_late = std::make_shared<LateAnswers>(wire::kMaxLateAnswers);
  std::string m_sender_address;
  std::optional<url::Url> m_sender;
  std::unique_ptr<FrameDownloads> m_frame_downloads;
  std::unique_ptr<NavigationPolicy> m_navigation;
  std::unique_ptr<DownloadBar> m_downloads;
  std::unique_ptr<Recovery> m_recovery;
  std::unique_ptr<Accelerators> m_keys;
  std::unique_ptr<Dialogs> m_dialogs;
  std::unique_ptr<FindBar> m_find;
  std::unique_ptr<AwayBar> m_away;
  std::unique_ptr<ZoomMemory> m_zoom;  // with the application's profile, not the view
};

}  // namespace orvane::platform
