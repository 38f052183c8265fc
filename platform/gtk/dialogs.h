#pragma once
// The engine's script dialogs (alert, confirm, prompt, leaving the page) and
// its sign-in prompt, as dialogs of the window titled with the host that
// asks. None runs a nested main loop: the engine waits for the answer while
// the window goes on. A server (scheme, host and port) asks for sign-in in
// one dialog at a time: what else it asks meanwhile waits for that dialog's
// answer and gets the same.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"

namespace orvane::platform {

class Dialogs {
 public:
  // `fallback_title` names pages that have no host (the shell's own).
  Dialogs(GtkWindow* window, WebKitWebView* view, std::string fallback_title);
  ~Dialogs();
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

 private:
  struct Open;
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                  gpointer self);
  static void on_response(GtkDialog*, gint response, gpointer open);
  static void on_request_cancelled(WebKitAuthenticationRequest*, gpointer open);
  static void on_waiting_cancelled(WebKitAuthenticationRequest* request, gpointer open);

  std::string title_for(const char* host) const;
  Open& keep(GtkWidget* dialog);
  Open* sign_in_for(const std::string& protection_space);
  // Answers the engine (if it still waits) and closes the dialog.
  void finish(Open* open, gint response);

  GObjectPtr<GtkWindow> m_window;
  GObjectPtr<WebKitWebView> m_view;
  std::string m_fallback_title;
  std::vector<std::unique_ptr<Open>> m_open;
};

}  // namespace orvane::platform
