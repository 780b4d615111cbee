/*
 * Supplies the panel layout as one fixed JSON text: the 1000 x 276 design size, each control's
 * kind, strip frame count, centre, radius and boxes, then the VU meter geometry, the memory bar
 * and the logo box. The background drawing reads parts, vu, memory and logo from its parsed form,
 * so a renamed key here changes the printed panel.
 */
#include "tools/artgen/LayoutText.h"

namespace artgen
{
// The four-number arrays differ in form: each part's "box" and "logo" are left, top, right, bottom
// (the hf box 163 to 193 brackets centre 178), while "memory" and the VU "face" are x, y, width,
// height.
juce::String layoutJson()
{
    // Written by hand so every number keeps the digits the panel was designed with.
    return R"json({
  "size": [1000.0, 276.0],
  "parts": {
    "hf": {
      "kind": "knob",
      "frames": 128,
      "centre": [178, 190],
      "radius": 13,
      "shadowBox": [157, 170, 233, 242],
      "box": [163, 175, 193, 205]
    },
    "gain": {
      "kind": "knob",
      "frames": 128,
      "centre": [318, 152],
      "radius": 36,
      "shadowBox": [260, 98, 470, 276],
      "box": [277, 111, 359, 193]
    },
    "peak": {
      "kind": "knob",
      "frames": 128,
      "centre": [682, 152],
      "radius": 36,
      "shadowBox": [624, 98, 834, 276],
      "box": [641, 111, 723, 193]
    },
    "lc": {
      "kind": "toggle",
      "frames": 2,
      "centre": [112, 196],
      "box": [96, 164, 128, 228]
    },
    "pw": {
      "kind": "toggle",
      "frames": 2,
      "centre": [868, 196],
      "box": [852, 164, 884, 228]
    },
    "meter": {
      "kind": "switch",
      "frames": 3,
      "centre": [858, 104],
      "radius": 13,
      "box": [832, 74, 884, 130],
      "angles": [-50, 0, 50]
    },
    "lamp": {
      "kind": "lamp",
      "frames": 2,
      "centre": [812, 196],
      "box": [798, 182, 826, 210]
    }
  },
  "vu": {
    "pivot": [500.0, 179.16216216216216],
    "needle": 96.07207207207207,
    "angle0": -46.0,
    "angleSpan": 92.0,
    "face": [414.0, 49.0, 172.0, 102.0],
    "noseY": 151.0
  },
  "memory": [432.0, 175.8, 136, 3.4],
  "logo": [84, 55.15725165605545, 239.83940482139587, 92.3236608505249]
}
)json";
}
} // namespace artgen
