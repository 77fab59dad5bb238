#include "app/style/fontconfig_rule.hpp"

#include <fontconfig/fontconfig.h>

namespace vesk {

namespace {

constexpr const char* FONTCONFIG_RULE = R"(  <match target="pattern">
    <test name="family" compare="eq"><string>iA Writer Quattro S</string></test>
    <test name="weight" compare="{weight}"><int>150</int></test>
    <test name="slant" compare="{slant}"><int>0</int></test>
    <edit name="style" mode="assign"><string>{style}</string></edit>{embolden}
  </match>
)";

std::string fill_rule(const std::string& weight, const std::string& slant, const std::string& style,
                      bool embolden) {
  std::string rule = FONTCONFIG_RULE;
  auto put = [&rule](const std::string& key, const std::string& value) {
    rule.replace(rule.find(key), key.size(), value);
  };
  put("{weight}", weight);
  put("{slant}", slant);
  put("{style}", style);
  put("{embolden}",
      embolden ? "\n    <edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit>" : "");
  return rule;
}

// Bold is synthesised over the family's Regular or Italic face only. When the
// family is missing, the face found in its place may be bold already, and
// emboldening it again runs an "i"'s dot into its stem.
constexpr const char* BOLD_FACE_RULE = R"(  <match target="font">
    <test target="pattern" name="family" compare="eq"><string>iA Writer Quattro S</string></test>
    <test name="weight" compare="more_eq"><int>150</int></test>
    <edit name="embolden" mode="assign"><bool>false</bool></edit>
  </match>
)";

}  // namespace

std::string fontconfig_rules() {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
         "<fontconfig>\n" +
         fill_rule("less", "eq", "Regular", false) + fill_rule("less", "more", "Italic", false) +
         fill_rule("more_eq", "eq", "Regular", true) + fill_rule("more_eq", "more", "Italic", true) +
         BOLD_FACE_RULE + "</fontconfig>\n";
}

void load_fontconfig_rules() {
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return;
  const std::string xml = fontconfig_rules();
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue);
}

}  // namespace vesk
