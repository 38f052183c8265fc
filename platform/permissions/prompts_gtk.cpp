#include "platform/permissions/prompts_gtk.h"

#include <glib/gi18n.h>

#include <algorithm>
#include <optional>

#include "platform/bidi.h"

namespace orvane::platform {

namespace {

// The features a request asks for; empty for every kind no prompt is offered
// for (pointer lock, screen capture, device lists, storage access...).
Features features_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {Feature::Location};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {Feature::Notifications};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return {};
    Features features;
    if (webkit_user_media_permission_is_for_video_device(media)) features.insert(Feature::Camera);
    if (webkit_user_media_permission_is_for_audio_device(media))
      features.insert(Feature::Microphone);
    return features;
  }
  return {};
}

void settle(WebKitPermissionRequest* request, Answer answer) {
  if (answer == Answer::Allow)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
}

}  // namespace

PermissionPrompts::PermissionPrompts(WebKitWebView* view, GtkBox* bar_area,
                                     PermissionAnswers& answers)
    : m_view(view), m_bar_area(bar_area), m_answers(answers) {
  g_object_add_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
  g_object_add_weak_pointer(G_OBJECT(m_bar_area), reinterpret_cast<gpointer*>(&m_bar_area));
  g_signal_connect(m_view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(m_view, "context-menu", G_CALLBACK(on_context_menu), this);
}

PermissionPrompts::~PermissionPrompts() {
  for (auto& prompt : m_prompts) {
    forget_bar(prompt.get());
    for (auto& request : prompt->requests) webkit_permission_request_deny(request.get());
  }
  m_prompts.clear();
  if (m_view) {
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_object_remove_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
  }
  if (m_bar_area)
    g_object_remove_weak_pointer(G_OBJECT(m_bar_area), reinterpret_cast<gpointer*>(&m_bar_area));
}

bool PermissionPrompts::on_request(WebKitPermissionRequest* request) {
  Features features = features_of(request);
  // The top document is the one a user can see and judge. Frames on other
  // origins get these features only when the top document delegates them
  // (permissions policy), so it answers for them. The view's address would
  // already name a page still loading; the committed one asked.
  std::optional<std::string> origin;
  std::string host;
  if (!m_document.empty()) {
    if (auto parsed = url::parse(m_document)) {
      origin = prompt_origin(*parsed);
      host = parsed->host();
    }
  }

  if (features.empty() || !origin || !m_bar_area) {
    webkit_permission_request_deny(request);
    return true;
  }
  if (auto known = m_answers.recall(*origin, features)) {
    settle(request, *known);
    return true;
  }
  // The same question already on screen takes this request too.
  for (auto& prompt : m_prompts) {
    if (prompt->origin == *origin && prompt->features == features) {
      prompt->requests.push_back(retain(request));
      return true;
    }
  }

  auto prompt = std::make_unique<Prompt>();
  prompt->origin = *origin;
  prompt->features = features;
  prompt->requests.push_back(retain(request));

  GtkWidget* bar = gtk_info_bar_new_with_buttons(_("_Deny"), GTK_RESPONSE_REJECT, _("_Allow"),
                                                 GTK_RESPONSE_ACCEPT, nullptr);
  gtk_widget_set_name(bar, kBarName);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_QUESTION);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  // Plain text: a host name is never read as markup.
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_text(
      GTK_LABEL(label),
      in_direction(prompt_text(host, features), gtk_widget_get_direction(label) == GTK_TEXT_DIR_RTL)
          .c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  g_signal_connect(bar, "response", G_CALLBACK(on_response), prompt.get());
  // Added as a container's child, which the area it lies in hears of.
  gtk_container_add(GTK_CONTAINER(m_bar_area), bar);
  gtk_box_reorder_child(m_bar_area, bar, 0);
  gtk_widget_show_all(bar);
  gtk_info_bar_set_response_sensitive(GTK_INFO_BAR(bar), GTK_RESPONSE_ACCEPT, FALSE);
  gtk_info_bar_set_response_sensitive(GTK_INFO_BAR(bar), GTK_RESPONSE_REJECT, FALSE);
  prompt->arming = g_timeout_add(kArmingMs, on_armed, prompt.get());
  // The window may take the bar with it before any answer.
  prompt->bar = bar;
  g_object_add_weak_pointer(G_OBJECT(bar), reinterpret_cast<gpointer*>(&prompt->bar));
  g_object_set_data(G_OBJECT(bar), "orvane-prompts", this);
  m_prompts.push_back(std::move(prompt));
  return true;
}

void PermissionPrompts::answer(Prompt* prompt, Answer answer, bool remember) {
  if (remember) m_answers.remember(prompt->origin, prompt->features, answer);
  auto requests = std::move(prompt->requests);
  drop(prompt);
  for (auto& request : requests) settle(request.get(), answer);
}

void PermissionPrompts::forget_bar(Prompt* prompt) {
  // Every way a prompt ends comes through here, so the timer never outlives
  // it.
  if (prompt->arming) {
    g_source_remove(prompt->arming);
    prompt->arming = 0;
  }
  if (!prompt->bar) return;
  g_signal_handlers_disconnect_by_data(prompt->bar, prompt);
  g_object_remove_weak_pointer(G_OBJECT(prompt->bar), reinterpret_cast<gpointer*>(&prompt->bar));
}

void PermissionPrompts::drop(Prompt* prompt) {
  GtkWidget* bar = prompt->bar;
  forget_bar(prompt);
  if (bar) gtk_widget_destroy(bar);
  auto it = std::find_if(m_prompts.begin(), m_prompts.end(),
                         [&](const auto& p) { return p.get() == prompt; });
  if (it != m_prompts.end()) m_prompts.erase(it);
}

void PermissionPrompts::withdraw_all() {
  while (!m_prompts.empty()) answer(m_prompts.front().get(), Answer::Deny, false);
}

gboolean PermissionPrompts::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                                  gpointer self) {
  return static_cast<PermissionPrompts*>(self)->on_request(request);
}

void PermissionPrompts::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<PermissionPrompts*>(data);
  const char* address = webkit_web_view_get_uri(view);
  self->m_document = address ? address : "";
  self->withdraw_all();
}

gboolean PermissionPrompts::on_armed(gpointer data) {
  auto* prompt = static_cast<Prompt*>(data);
  prompt->arming = 0;
  if (prompt->bar) {
    gtk_info_bar_set_response_sensitive(GTK_INFO_BAR(prompt->bar), GTK_RESPONSE_ACCEPT, TRUE);
    gtk_info_bar_set_response_sensitive(GTK_INFO_BAR(prompt->bar), GTK_RESPONSE_REJECT, TRUE);
  }
  return G_SOURCE_REMOVE;
}

void PermissionPrompts::on_response(GtkInfoBar* bar, gint response, gpointer data) {
  auto* prompt = static_cast<Prompt*>(data);
  // An Allow that arrives before the buttons work, by any route, is not
  // the user's answer.
  if (response == GTK_RESPONSE_ACCEPT && prompt->arming) return;
  auto* self = static_cast<PermissionPrompts*>(g_object_get_data(G_OBJECT(bar), "orvane-prompts"));
  // Allow only when asked for; the close button, Escape and anything else
  // deny, and are remembered as the user's answer.
  self->answer(prompt, response == GTK_RESPONSE_ACCEPT ? Answer::Allow : Answer::Deny, true);
}

std::optional<std::string> PermissionPrompts::document_origin() const {
  if (m_document.empty()) return std::nullopt;
  auto parsed = url::parse(m_document);
  return parsed ? prompt_origin(*parsed) : std::nullopt;
}

gboolean PermissionPrompts::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                            WebKitHitTestResult*, gpointer data) {
  auto* self = static_cast<PermissionPrompts*>(data);
  auto origin = self->document_origin();
  if (!origin) return FALSE;
  // Offered on every web page, so that it is where a person looks; it does
  // something only once the site was answered.
  auto action = adopt(g_simple_action_new(kResetAction, nullptr));
  g_simple_action_set_enabled(action.get(), self->m_answers.knows(*origin));
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(on_reset),
      new std::weak_ptr<PermissionPrompts*>(self->m_alive),
      [](gpointer alive, GClosure*) {
        delete static_cast<std::weak_ptr<PermissionPrompts*>*>(alive);
      },
      GConnectFlags(0));
  WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(
      G_ACTION(action.get()),
      /* Translators: a context-menu item: forget whether this site may know the
         location, show notifications, use the camera or microphone, so that it
         asks again. */
      _("Reset _Permissions"), nullptr);
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, item);
  return FALSE;
}

void PermissionPrompts::on_reset(GSimpleAction*, GVariant*, gpointer data) {
  auto alive = static_cast<std::weak_ptr<PermissionPrompts*>*>(data)->lock();
  if (!alive) return;
  PermissionPrompts* self = *alive;
  auto origin = self->document_origin();
  if (!origin) return;
  const bool notifications = self->m_answers.kept().count(*origin) > 0;
  if (!self->m_answers.forget(*origin) || !self->m_view) return;
  // The page learns of it as it loads again, and asks anew. A web process
  // holds the notification answers it was started with for good, so that
  // one is replaced: the window loads the page again in a new one.
  if (notifications)
    webkit_web_view_terminate_web_process(self->m_view);
  else
    webkit_web_view_reload(self->m_view);
}

}  // namespace orvane::platform
