#include "platform/navigation/navigation_gtk.h"

#include <algorithm>

#include <glib/gi18n.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/navigation/navigation.h"
#include "platform/process/process.h"
#include "platform/url/url.h"

namespace orvane::platform {

namespace {

constexpr size_t kRememberedRequests = 16;

// The engine's first document is about:blank (or no address at all).
ViewContent content_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || !*uri || std::string_view(uri) == "about:blank") return ViewContent::Empty;
  return ViewContent::Document;
}

// `href` is what the desktop is given when the answer is a hand-over.
NavigationAction decide(WebKitWebView* view, RequestKind kind, WebKitNavigationAction* action,
                        std::string* href) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto parsed = url::parse(uri ? uri : "");
  if (parsed)
    *href = parsed->scheme() == "mailto" ? mail_address_for_desktop(*parsed) : parsed->href();
  UserGesture gesture =
      webkit_navigation_action_is_user_gesture(action) ? UserGesture::Yes : UserGesture::No;
  return decide_navigation(kind, parsed ? &*parsed : nullptr, gesture, content_of(view));
}

}  // namespace

void hand_to_desktop(const std::string& address) {
  if (address.size() > kMaxDesktopAddressBytes) {
    g_warning("not handing %s to the desktop: too long", address_for_log(address).c_str());
    return;
  }
  auto pid = spawn({"xdg-open", address}, StdStreams{Stream::Null, Stream::Null, Stream::Null});
  if (!pid) {
    g_warning("cannot hand %s to the desktop: %s", address_for_log(address).c_str(),
              pid.error().c_str());
    return;
  }
  reap_in_background(*pid);
}

NavigationPolicy::NavigationPolicy(WebKitWebView* view) : m_view(view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
  // Before the view's own handlers, so the press counts before the page sees it.
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_user_input), this);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_user_input), this);
}

gboolean NavigationPolicy::on_user_input(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<NavigationPolicy*>(data)->m_hand_over_gate.note_user_input();
  return FALSE;
}

NavigationPolicy::~NavigationPolicy() { g_signal_handlers_disconnect_by_data(m_view, this); }

void NavigationPolicy::hand_over(const std::string& address) {
  if (!m_hand_over_gate.pass()) {
    g_message("not handing %s to the desktop: no fresh user action allows it",
              address_for_log(address).c_str());
    return;
  }
  hand_to_desktop(address);
}

bool NavigationPolicy::take_user_request(const std::string& address) {
  auto it = std::find(m_user_requests.begin(), m_user_requests.end(), address);
  if (it == m_user_requests.end()) return false;
  m_user_requests.erase(it);
  return true;
}

void NavigationPolicy::note_user_request(std::string address) {
  m_user_requests.push_back(std::move(address));
  if (m_user_requests.size() > kRememberedRequests) m_user_requests.pop_front();
}

gboolean NavigationPolicy::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<NavigationPolicy*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return FALSE;  // the engine's own choice: show it, or download what it cannot show
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  RequestKind kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                         ? RequestKind::NewWindow
                         : RequestKind::Navigation;
  std::string href;
  NavigationAction result = decide(self->m_view, kind, action, &href);
  // What the user followed may turn out to be a download.
  if (kind == RequestKind::Navigation && result == NavigationAction::Load &&
      webkit_navigation_action_is_user_gesture(action))
    self->note_user_request(href);
  switch (result) {
    case NavigationAction::Load:
      // New windows never reach here with Load; for navigations the engine
      // goes on with its own checks.
      webkit_policy_decision_use(decision);
      break;
    case NavigationAction::HandOver:
      self->hand_over(href);
      webkit_policy_decision_ignore(decision);
      break;
    case NavigationAction::Refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

GtkWidget* NavigationPolicy::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                       gpointer data) {
  auto* self = static_cast<NavigationPolicy*>(data);
  // Requests that skip the new-window decision (window.open, for one) end
  // here. No view is ever made, so window.open gives the page null.
  std::string href;
  if (decide(self->m_view, RequestKind::NewWindow, action, &href) == NavigationAction::HandOver)
    self->hand_over(href);
  return nullptr;
}

namespace {

// What a context-menu item of ours acts on. The engine's own items for
// these two reach no handler of the window (the new window is never made,
// and the download carries no sign of the user's choice), so they are
// replaced by items that know they were chosen by the user.
struct MenuChoice {
  std::weak_ptr<NavigationPolicy*> policy;
  std::string link;  // serialised, parsed
};

void open_link_elsewhere(GSimpleAction*, GVariant*, gpointer data) {
  const auto* choice = static_cast<const MenuChoice*>(data);
  auto policy = choice->policy.lock();
  auto parsed = url::parse(choice->link);
  if (!policy || !parsed) return;
  // What a new window would hold: the current document stays either way.
  if (decide_navigation(RequestKind::NewWindow, &*parsed, UserGesture::Yes,
                        ViewContent::Document) != NavigationAction::HandOver)
    return;
  (*policy)->hand_over(parsed->scheme() == "mailto" ? mail_address_for_desktop(*parsed)
                                                    : choice->link);
}

void download_link(GSimpleAction*, GVariant*, gpointer data) {
  const auto* choice = static_cast<const MenuChoice*>(data);
  auto policy = choice->policy.lock();
  if (!policy) return;
  (*policy)->note_user_request(choice->link);
  // The engine keeps the download while it runs; the reference it returns is ours to drop.
  adopt(webkit_web_view_download_uri((*policy)->view(), choice->link.c_str()));
}

WebKitContextMenuItem* item_for(const char* name, const char* label, GCallback activate,
                                MenuChoice choice) {
  auto action = adopt(g_simple_action_new(name, nullptr));
  g_signal_connect_data(
      action.get(), "activate", activate, new MenuChoice(std::move(choice)),
      [](gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); }, GConnectFlags(0));
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label, nullptr);
}

}  // namespace

gboolean NavigationPolicy::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                           WebKitHitTestResult* hit, gpointer data) {
  auto* self = static_cast<NavigationPolicy*>(data);
  if (!webkit_hit_test_result_context_is_link(hit)) return FALSE;
  auto link = url::parse(webkit_hit_test_result_get_link_uri(hit));
  if (!link) return FALSE;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  gint position = 0;
  for (GList* l = items; l; l = l->next, ++position) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    WebKitContextMenuItem* replacement = nullptr;
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        replacement = item_for("open-link-elsewhere", _("Open Link in New _Window"),
                               G_CALLBACK(open_link_elsewhere), {self->m_alive, link->href()});
        break;
      case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        replacement = item_for("download-link", _("_Download Linked File"), G_CALLBACK(download_link),
                               {self->m_alive, link->href()});
        break;
      default:
        break;
    }
    if (!replacement) continue;
    webkit_context_menu_insert(menu, replacement, position);
    webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  return FALSE;
}

}  // namespace orvane::platform
