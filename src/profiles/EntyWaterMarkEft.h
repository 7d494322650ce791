#pragma once
#include <cstdint>
#include <string>

namespace profiles {

struct TRGBColor {
  uint8_t R = 0, G = 0, B = 0;
};

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A text watermark; positions in percent of the source picture's width and height.
class TWarterMarkEft {
 public:
  bool Enabled = false;
  std::string Text;
  double Left = 0;
  double Top = 0;
  std::string FontName;  // empty: no font chosen
  int32_t FontSize = 0;  // points; 0: no font chosen
  TRGBColor FontColor;
  uint8_t FontStyle = 0;  // TFontStyle bits
};

}  // namespace profiles
