/*
 * Posted functions become queued calls on one plain QObject, whose thread runs them and whose
 * deletion drops those still waiting.
 */
#include "QtDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

TQtDispatcher::TQtDispatcher() : Context(new QObject) {}

TQtDispatcher::~TQtDispatcher() { delete Context; }

void TQtDispatcher::post(std::function<void()> fn) {
  // Queued even when posted from the same thread, so fn never runs inside post.
  QMetaObject::invokeMethod(Context, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

void TQtDispatcher::processPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
