// Draws an item's text watermark onto the output pictures of its conversion task. Runs on the task's worker
// thread; everything it reads is copied from the job when the task's turn comes, so it never looks at a row.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <memory>

#include "EntyMediaInfo.h"
#include "RunController.h"

class TWatermarkRenderer : public queue::ITaskHook {
 public:
  // Null when the job has no enabled watermark: the task then draws nothing and pays nothing.
  static std::unique_ptr<queue::ITaskHook> For(const profiles::TMediaInfo& job);

  explicit TWatermarkRenderer(const profiles::TMediaInfo& job);
  // Frame 1 sets the font; the text is drawn from frame 2 on.
  void Draw(media::THookPicture& picture, int64_t frameNumber) override;

 private:
  void ChooseFont();
  void PrepareText(media::THookPicture& picture);

  profiles::TWarterMarkEft Watermark;
  // The part of the picture the crop keeps, as the effects editor shows it: the text keeps its size against it.
  int EditorWidth = 0, EditorHeight = 0;
  QFont Font;
  QColor Color;
  QImage Text;                // the text drawn once, with alpha, at the output's scale
  int TextX = 0, TextY = 0;   // where it goes in the output frame
  bool TextReady = false;
};
