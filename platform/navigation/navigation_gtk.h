#pragma once
// The window's answer to requests to go elsewhere: WebKit's "decide-policy"
// for navigations and new windows, and "create", which never makes a view.
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>

#include "platform/navigation/navigation.h"

namespace orvane::platform {

// Opens an address, file or folder with the desktop's default handler: it
// is the one argument of `xdg-open`, no shell reads it, and nobody waits
// for the child on the UI thread.
void hand_to_desktop(const std::string& address);

class NavigationPolicy {
 public:
  explicit NavigationPolicy(WebKitWebView* view);
  ~NavigationPolicy();
  NavigationPolicy(const NavigationPolicy&) = delete;
  NavigationPolicy& operator=(const NavigationPolicy&) = delete;

  // Whether the user's own action (a click, a key, a context-menu choice)
  // asked for `address` in this view lately: a download of it then counts
  // as asked for. The request is used up by the answer.
  bool take_user_request(const std::string& address);
  // Notes an address the user asked for.
  void note_user_request(std::string address);
  WebKitWebView* view() const { return m_view; }
  // Hands `address` to the desktop unless another went just now: one user
  // action starts at most one program.
  void hand_over(const std::string& address);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_user_input(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer self);

  WebKitWebView* m_view;  // outlives this; handlers are disconnected first
  // The last few addresses the user asked for; downloads follow their
  // navigation closely, so a short list is enough.
  std::deque<std::string> m_user_requests;
  HandOverGate m_hand_over_gate;
  // Context-menu choices outlive no policy: they hold this weakly.
  std::shared_ptr<NavigationPolicy*> m_alive = std::make_shared<NavigationPolicy*>(this);
};

}  // namespace orvane::platform
