#pragma once
// The device's preferred languages, best first, as SDL reports them from the
// system (LANGUAGE/LANG here, navigator.languages in a browser): "en_US", "zh_CN"…

#include <string>
#include <vector>

namespace qv {

std::vector<std::string> SystemLocales();

}  // namespace qv
