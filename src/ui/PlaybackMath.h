// The players' arithmetic: time texts, the seek bar's steps against media time and the end of playback. Plain
// logic without any window toolkit, shared by the playback controller and the effects editor's trim.
#pragma once
#include <cstdint>
#include <string>

namespace playback {

// What the players show of a media time: hours, minutes and seconds (the first 8 characters of the full text).
std::string TimeText(int64_t us);

// The media time a seek-bar position stands for, duration * position / maximum in 64-bit integers, rounded up,
// so that the bar position of that time is the position itself; 0 when the maximum is 0 or less.
int64_t SeekTarget(int64_t duration, int position, int maximum);
// The seek-bar position of a media time, pts * maximum / duration in 64-bit integers, truncated.
int BarPosition(int64_t pts, int maximum, int64_t duration);
// The editor's thumb time: position / maximum * duration rounded to the nearest microsecond; 0 while maximum <= 0.
int64_t ThumbTime(int position, int maximum, int64_t duration);
// A position report at or after a known duration is the end of playback.
inline bool ReachesEnd(int64_t pts, int64_t duration) { return duration > 0 && pts >= duration; }

}  // namespace playback
