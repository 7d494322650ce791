// The states a row shows for its conversion. The values are the row's state codes; 6 and 7 come from the batch
// (an item waits for a free slot; an item that an error ended is told apart from one that was stopped), 8 from
// the check of what a finished task wrote.
#pragma once

enum class TItemState : int {
  Finished = 0,    // "转换完成"
  Converting = 1,  // "转换中..." with the percent in the gauge
  Paused = 2,      // "暂停中"
  Resumed = 3,     // "转换中..."
  Ended = 4,       // "已终止"
  Stopping = 5,    // "正在终止..."
  Waiting = 6,     // "等待中"
  Failed = 7,      // "转换失败"
  Partial = 8,     // "部分完成": ran to its end, but the output holds less than the source promised
};
