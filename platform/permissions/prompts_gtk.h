#pragma once
// In-window prompts for the web-platform features a page may ask for:
// location, notifications, camera and microphone. Each prompt is a bar over
// the web view's top edge naming the requesting host, with Allow and Deny; closing it
// denies. Every other kind of request is refused as before.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/permissions/prompts.h"

namespace orvane::platform {

class PermissionPrompts {
 public:
  // Bars are packed at the top of `bar_area`. `answers` outlives this.
  PermissionPrompts(WebKitWebView* view, GtkBox* bar_area, PermissionAnswers& answers);
  ~PermissionPrompts();
  PermissionPrompts(const PermissionPrompts&) = delete;
  PermissionPrompts& operator=(const PermissionPrompts&) = delete;

  // The widget name every prompt bar carries.
  static constexpr char kBarName[] = "permission-prompt";
  // The action of the context-menu item that forgets the page's answers.
  static constexpr char kResetAction[] = "reset-permissions";

 private:
  struct Prompt {
    std::string origin;
    Features features;
    std::vector<GObjectPtr<WebKitPermissionRequest>> requests;
    GtkWidget* bar = nullptr;  // weak: cleared when the bar goes
    guint arming = 0;          // until it fires, the answer buttons are dead
  };

  // How long a new bar ignores its Allow and Deny buttons: a click meant for
  // the page (the second of a double-click, say) must not answer it.
  static constexpr guint kArmingMs = 500;

  bool on_request(WebKitPermissionRequest* request);
  void answer(Prompt* prompt, Answer answer, bool remember);
  // Denies everything still asked without remembering it: the page that
  // asked has gone.
  void withdraw_all();
  void drop(Prompt* prompt);
  void forget_bar(Prompt* prompt);

  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_response(GtkInfoBar*, gint response, gpointer prompt);
  static gboolean on_armed(gpointer prompt);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);
  static void on_reset(GSimpleAction*, GVariant*, gpointer alive);
  std::optional<std::string> document_origin() const;

  WebKitWebView* m_view;   // weak: cleared when the view goes
  GtkBox* m_bar_area;      // weak: cleared when the box goes
  std::string m_document;  // the top document last committed
  PermissionAnswers& m_answers;
  std::vector<std::unique_ptr<Prompt>> m_prompts;
  // What a menu item, which the engine may keep past this, reaches this by.
  std::shared_ptr<PermissionPrompts*> m_alive = std::make_shared<PermissionPrompts*>(this);
};

}  // namespace orvane::platform
