#pragma once
// The distribution channel a build is made for, and the outcome every plugin request
// reports. The numbers are what the host application and its channel SDKs pass back.

namespace qv::game {

enum class channelID {
  aibei = 1001,
  huawei = 1002,
  oppo = 1003,
  vivo = 1004,
  xiaomi = 1005,
  mezhu = 1006,
  tx = 1007,
  baidu = 1008,
  phone360 = 1009,
  uc = 1010,
  appstore = 1011,
  SDK_4399 = 1012,
};

/// The spelling is the host protocol's own; it is not ours to correct.
enum class PayResult {
  Fial = -1,
  Success = 0,
};

}  // namespace qv::game
