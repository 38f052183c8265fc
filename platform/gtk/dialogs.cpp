#include "platform/gtk/dialogs.h"

#include <glib/gi18n.h>

#include <algorithm>

#include "platform/page_host.h"

namespace orvane::platform {

namespace {

// Sign-in requests of one host waiting behind its dialog; past this, a
// page's flood of them is cancelled at once.
constexpr size_t kWaitingSignIns = 64;

// A dialog is as wide as its title needs beside the window manager's
// buttons, so that the host it names is never cut, and wide enough that its
// text wraps into lines a person reads at a glance; never wider than a
// column of text.
void fit_to_title(GtkWidget* dialog, const char* title) {
  constexpr int kDecoration = 128;  // the title bar's buttons and margins
  constexpr int kNarrowest = 320;
  constexpr int kWidest = 640;
  auto layout = adopt(gtk_widget_create_pango_layout(dialog, title));
  int title_width = 0;
  pango_layout_get_pixel_size(layout.get(), &title_width, nullptr);
  gtk_window_set_default_size(GTK_WINDOW(dialog),
                              std::clamp(title_width + kDecoration, kNarrowest, kWidest), -1);
}

}  // namespace

struct Dialogs::Open {
  Dialogs* owner = nullptr;
  GtkWidget* dialog = nullptr;
  WebKitScriptDialog* script = nullptr;  // a reference of ours
  GObjectPtr<WebKitAuthenticationRequest> request;
  GtkWidget* text = nullptr;  // the prompt's entry
  GtkWidget* user = nullptr;
  GtkWidget* password = nullptr;
  std::string protection_space;  // of a sign-in: who is asked, and for whom
  // Further sign-in requests of that host, answered with this one.
  std::vector<GObjectPtr<WebKitAuthenticationRequest>> waiting;
};

Dialogs::Dialogs(GtkWindow* window, WebKitWebView* view, std::string fallback_title)
    : m_window(retain(window)), m_view(retain(view)), m_fallback_title(std::move(fallback_title)) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), this);
}

Dialogs::~Dialogs() {
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
  // What is still open is answered as cancelled, so the engine waits no more.
  while (!m_open.empty()) finish(m_open.back().get(), GTK_RESPONSE_CANCEL);
}

std::string Dialogs::title_for(const char* host) const {
  return host && *host ? std::string(host) : m_fallback_title;
}

Dialogs::Open& Dialogs::keep(GtkWidget* dialog) {
  auto open = std::make_unique<Open>();
  open->owner = this;
  open->dialog = dialog;
  // Kept above the window but not modal: a modal grab would stop the
  // window's close button, and a page that opens dialog after dialog must
  // not hold the window open.
  gtk_window_set_transient_for(GTK_WINDOW(dialog), m_window.get());
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open.get());
  m_open.push_back(std::move(open));
  return *m_open.back();
}

gboolean Dialogs::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer data) {
  auto* self = static_cast<Dialogs*>(data);
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  bool question = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  // The message is the page's text: passed as an argument, never as a format
  // or as markup.
  GtkWidget* dialog = gtk_message_dialog_new(self->m_window.get(), GtkDialogFlags(0),
                                             question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             question ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                             "%s", webkit_script_dialog_get_message(script));
  const char* uri = webkit_web_view_get_uri(view);
  const std::string title = self->title_for(page_host(uri ? uri : "").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  fit_to_title(dialog, title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  Open& open = self->keep(dialog);
  open.script = webkit_script_dialog_ref(script);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open.text = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(open.text), webkit_script_dialog_prompt_get_default_text(script));
    gtk_entry_set_activates_default(GTK_ENTRY(open.text), TRUE);
    gtk_container_add(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), open.text);
  }
  gtk_widget_show_all(dialog);
  if (open.text) gtk_widget_grab_focus(open.text);
  return TRUE;
}

Dialogs::Open* Dialogs::sign_in_for(const std::string& protection_space) {
  for (const auto& open : m_open)
    if (open->user && open->protection_space == protection_space) return open.get();
  return nullptr;
}

namespace {

// What one answer may be given to: a proxy or a server, and its scheme, host
// and port. A password typed for https://host is never sent to http://host,
// another port of it, or a proxy that asks in its name; realms of one server
// share it, as they share the server.
std::string protection_space_of(WebKitAuthenticationRequest* request) {
  std::string space = webkit_authentication_request_is_for_proxy(request) ? "proxy " : "server ";
  if (WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request)) {
    GCharPtr text(webkit_security_origin_to_string(origin));
    webkit_security_origin_unref(origin);
    if (text) space += text.get();
  }
  const char* host = webkit_authentication_request_get_host(request);
  space += " ";
  space += host ? host : "";
  space += ":" + std::to_string(webkit_authentication_request_get_port(request));
  return space;
}

}  // namespace

gboolean Dialogs::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                  gpointer data) {
  auto* self = static_cast<Dialogs*>(data);
  const char* host_name = webkit_authentication_request_get_host(request);
  const std::string space = protection_space_of(request);
  if (Open* asking = self->sign_in_for(space)) {
    if (asking->waiting.size() >= kWaitingSignIns) {
      webkit_authentication_request_cancel(request);
      return TRUE;
    }
    asking->waiting.push_back(retain(request));
    g_signal_connect(request, "cancelled", G_CALLBACK(on_waiting_cancelled), asking);
    return TRUE;
  }
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      self->title_for(host_name).c_str(), self->m_window.get(), GtkDialogFlags(0), _("_Cancel"),
      GTK_RESPONSE_CANCEL, _("_Sign in"), GTK_RESPONSE_OK, nullptr);
  gtk_widget_set_name(dialog, "sign-in");
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  Open& open = self->keep(dialog);
  open.request = retain(request);
  open.protection_space = space;

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  // The realm is the server's text: a plain label, never markup.
  const char* realm = webkit_authentication_request_get_realm(request);
  GtkWidget* heading = gtk_label_new(realm && *realm ? realm : "");
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  gtk_label_set_line_wrap(GTK_LABEL(heading), TRUE);
  gtk_grid_attach(GTK_GRID(grid), heading, 0, 0, 2, 1);
  open.user = gtk_entry_new();
  open.password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(open.password), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(open.password), GTK_INPUT_PURPOSE_PASSWORD);
  gtk_entry_set_activates_default(GTK_ENTRY(open.user), TRUE);
  gtk_entry_set_activates_default(GTK_ENTRY(open.password), TRUE);
  GtkWidget* user_label = gtk_label_new_with_mnemonic(_("_User name"));
  GtkWidget* password_label = gtk_label_new_with_mnemonic(_("_Password"));
  gtk_label_set_mnemonic_widget(GTK_LABEL(user_label), open.user);
  gtk_label_set_mnemonic_widget(GTK_LABEL(password_label), open.password);
  gtk_label_set_xalign(GTK_LABEL(user_label), 1);
  gtk_label_set_xalign(GTK_LABEL(password_label), 1);
  gtk_grid_attach(GTK_GRID(grid), user_label, 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), open.user, 1, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), password_label, 0, 2, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), open.password, 1, 2, 1, 1);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
  if (WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request)) {
    if (const char* name = webkit_credential_get_username(proposed))
      gtk_entry_set_text(GTK_ENTRY(open.user), name);
    webkit_credential_free(proposed);
  }
  // The engine gives up on its own when the load goes away.
  g_signal_connect(request, "cancelled", G_CALLBACK(on_request_cancelled), &open);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(open.user);
  return TRUE;
}

void Dialogs::on_response(GtkDialog*, gint response, gpointer data) {
  auto* open = static_cast<Open*>(data);
  open->owner->finish(open, response);
}

void Dialogs::on_request_cancelled(WebKitAuthenticationRequest*, gpointer data) {
  auto* open = static_cast<Open*>(data);
  // Nothing left to answer; and no handler left on a request that may
  // outlive this dialog.
  g_signal_handlers_disconnect_by_data(open->request.get(), open);
  open->request.reset();
  // Others of the host still wait for what the user answers.
  if (!open->waiting.empty()) return;
  open->owner->finish(open, GTK_RESPONSE_CANCEL);
}

void Dialogs::on_waiting_cancelled(WebKitAuthenticationRequest* request, gpointer data) {
  auto* open = static_cast<Open*>(data);
  g_signal_handlers_disconnect_by_data(request, open);
  auto& waiting = open->waiting;
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                               [request](const auto& w) { return w.get() == request; }),
                waiting.end());
  // Nobody is left to answer.
  if (!open->request && waiting.empty()) open->owner->finish(open, GTK_RESPONSE_CANCEL);
}

void Dialogs::finish(Open* open, gint response) {
  auto it =
      std::find_if(m_open.begin(), m_open.end(), [open](const auto& o) { return o.get() == open; });
  if (it == m_open.end()) return;
  std::unique_ptr<Open> done = std::move(*it);
  m_open.erase(it);
  bool ok = response == GTK_RESPONSE_OK;
  if (done->script) {
    switch (webkit_script_dialog_get_dialog_type(done->script)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(done->script, ok);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Cancel is the page's null; OK is the text, empty or not.
        if (ok)
          webkit_script_dialog_prompt_set_text(done->script,
                                               gtk_entry_get_text(GTK_ENTRY(done->text)));
        break;
      default:
        break;
    }
    webkit_script_dialog_close(done->script);
    webkit_script_dialog_unref(done->script);
  }
  if (done->request || !done->waiting.empty()) {
    // The dialog's own request may have gone (its load ended) while others
    // of the host still wait for the answer.
    std::vector<GObjectPtr<WebKitAuthenticationRequest>> answered = std::move(done->waiting);
    if (done->request) answered.insert(answered.begin(), std::move(done->request));
    bool sign_in = ok && done->user;
    WebKitCredential* credential =
        sign_in ? webkit_credential_new(gtk_entry_get_text(GTK_ENTRY(done->user)),
                                        gtk_entry_get_text(GTK_ENTRY(done->password)),
                                        WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION)
                : nullptr;
    for (const auto& request : answered) {
      g_signal_handlers_disconnect_by_data(request.get(), done.get());
      if (credential)
        webkit_authentication_request_authenticate(request.get(), credential);
      else
        webkit_authentication_request_cancel(request.get());
    }
    if (credential) webkit_credential_free(credential);
  }
  g_signal_handlers_disconnect_by_data(done->dialog, done.get());
  gtk_widget_destroy(done->dialog);
}

}  // namespace orvane::platform
