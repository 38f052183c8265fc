#pragma once

// The icon the platform puts on every window that sets none of its own,
// decoded from icons/32x32.png when the program is built: 32 x 32 pixels,
// 4 bytes a pixel (R, G, B, A; not premultiplied), rows top to bottom.
namespace orvane::icons {

extern const unsigned char kDefaultWindowIconRgba[4096];
extern const int kDefaultWindowIconWidth;
extern const int kDefaultWindowIconHeight;

}  // namespace orvane::icons
