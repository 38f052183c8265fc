// Build-time tool: decodes the default window icon into raw RGBA and writes
// it out as C++ source, so the running program needs neither the PNG file
// nor an image decoder to show it. Anything but a 32 x 32 image with an
// alpha channel is refused, which stops the build.
//
// Usage: decode_window_icon <icon.png> <output.cpp>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 32;
constexpr int kBytesPerPixel = 4;

using PixbufPtr = orvane::platform::GObjectPtr<GdkPixbuf>;
using orvane::platform::ErrorSlot;
using orvane::platform::GErrorPtr;

int refuse(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "decode_window_icon: %s: %s\n", path.c_str(), why.c_str());
  return 1;
}

std::string render_source(const GdkPixbuf* pixbuf) {
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);

  std::ostringstream out;
  out << "// Generated from icons/32x32.png at build time. Do not edit.\n"
      << "#include \"icons/default_window_icon.h\"\n\n"
      << "namespace orvane::icons {\n\n"
      << "const int kDefaultWindowIconWidth = " << kWidth << ";\n"
      << "const int kDefaultWindowIconHeight = " << kHeight << ";\n\n"
      << "const unsigned char kDefaultWindowIconRgba[" << kWidth * kHeight * kBytesPerPixel
      << "] = {\n";
  char byte[8];
  for (int y = 0; y < kHeight; ++y) {
    // Rows may be padded in memory; only the pixels themselves are written.
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < kWidth; ++x) {
      out << (x % 4 == 0 ? "    " : " ");
      for (int c = 0; c < kBytesPerPixel; ++c) {
        std::snprintf(byte, sizeof byte, "0x%02x,", row[x * kBytesPerPixel + c]);
        out << byte;
      }
      if (x % 4 == 3) out << '\n';
    }
  }
  out << "};\n\n}  // namespace orvane::icons\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <icon.png> <output.cpp>\n", argv[0]);
    return 2;
  }
  const std::string input = argv[1];
  const std::filesystem::path output = argv[2];

  GErrorPtr error;
  PixbufPtr pixbuf(gdk_pixbuf_new_from_file(input.c_str(), ErrorSlot(error)));
  if (!pixbuf) return refuse(input, error ? error->message : "cannot be decoded");

  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  if (width != kWidth || height != kHeight) {
    return refuse(input, "is " + std::to_string(width) + "x" + std::to_string(height) +
                             ", the default window icon must be 32x32");
  }
  if (!gdk_pixbuf_get_has_alpha(pixbuf.get()) ||
      gdk_pixbuf_get_n_channels(pixbuf.get()) != kBytesPerPixel) {
    return refuse(input, "has no alpha channel, the default window icon must be RGBA");
  }
  if (gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8) {
    return refuse(input, "is not 8-bit RGB");
  }

  // Written beside the target and renamed over it, so a failed run never
  // leaves a half-written file that a later build would take as current.
  const std::filesystem::path partial = output.string() + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << render_source(pixbuf.get());
    if (!file.flush()) return refuse(partial.string(), "cannot be written");
  }
  std::error_code rename_error;
  std::filesystem::rename(partial, output, rename_error);
  if (rename_error) return refuse(output.string(), rename_error.message());
  return 0;
}
