/*
 * Words what a conversion failed to deliver, joining a cut-short clause and an unusable-audio
 * clause with "；" when both apply.
 */
#include "RunReport.h"

#include <cmath>
#include <cstdio>

namespace {

// Seconds as the user reads them: whole from 10 on, one decimal below ("2.4", "10").
std::string Seconds(int64_t us) {
  const double s = static_cast<double>(us) / 1e6;
  char buf[32];
  // The 0.05 margin keeps a decimal from printing as .0: 2.96 s gives "3", 2.4 s gives "2.4".
  if (s >= 10 || std::fabs(s - std::round(s)) < 0.05) std::snprintf(buf, sizeof buf, "%.0f", s);
  else std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

}  // namespace

std::string ShortfallFact(const media::TShortfall& s) {
  std::string fact;
  if (s.Short())
    fact = std::string(s.ReadError ? "源文件读取出错" : "源文件不完整") + "：只转换了 " + Seconds(s.WrittenUs) +
           " 秒（共 " + Seconds(s.ExpectedUs) + " 秒）";
  if (s.UnusableChannels >= 0)
    fact += std::string(fact.empty() ? "" : "；") + "源音频声道数为 " + std::to_string(s.UnusableChannels) +
            "，无法转换：输出只有画面";
  return fact;
}
