// Delivers the media components' events on the user-interface thread through Qt's event queue.
#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

#include "MediaTypes.h"

class TQtDispatcher : public media::IDispatcher {
 public:
  // Create on the user-interface thread; queued calls run there.
  TQtDispatcher();
  ~TQtDispatcher() override;
  // Any thread: queues fn for the user-interface thread. Calls still queued when the dispatcher goes are dropped.
  void post(std::function<void()> fn) override;
  // User-interface thread: runs what is queued (and any other pending event), without waiting.
  void processPending() override;

 private:
  QObject* Context;
};
