// The family "iA Writer Quattro S" always uses its Regular or Italic face;
// bold is synthesised for weights of 150 and above, but never over a face
// that is bold already (another family's, found when this one is missing).
#pragma once

#include <string>

namespace vesk {

std::string fontconfig_rules();
// Loads the rules into the current configuration; failures are ignored.
void load_fontconfig_rules();

}  // namespace vesk
