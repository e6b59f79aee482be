#pragma once

// The system lays windows out in twips: 15 twips = 1 px at 96 dpi.
namespace twips {
constexpr int kPerPixel = 15;
constexpr int toPx(int tw) { return tw / kPerPixel; }
constexpr int fromPx(int px) { return px * kPerPixel; }
}  // namespace twips
