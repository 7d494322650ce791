#pragma once

namespace profiles {

// Crop margins in percent of the picture's width (Left, Right) or height (Top, Bottom).
class TCropEft {
 public:
  bool Enabled = false;
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

}  // namespace profiles
