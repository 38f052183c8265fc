#pragma once
// Downloads of one window: each is written under a private partial name in
// the user's download folder and published under a name that replaces
// nothing, with a bar below the view that shows its name, progress and
// outcome.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/navigation/navigation_gtk.h"

namespace orvane::platform {

class DownloadRow;

class DownloadBar {
 public:
  DownloadBar();
  ~DownloadBar();
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;

  // The container of the rows, to be packed into the window.
  GtkWidget* widget() const { return m_box.get(); }
  // Takes over a download that the window admitted.
  void track(WebKitDownload* download);
  // Frees a row once its bar is dismissed.
  void remove(DownloadRow* row);

 private:
  GObjectPtr<GtkWidget> m_box;  // a reference of our own, so rows outlive the window's teardown
  std::vector<std::unique_ptr<DownloadRow>> m_rows;
};

// Whether a download that the view in window `window_label` started may go
// on: the user asked for it, or the application's own top document did.
bool download_allowed(WebKitDownload* download, NavigationPolicy& navigation,
                      const OwnPageRule& own_pages, const std::string& window_label);

}  // namespace orvane::platform
