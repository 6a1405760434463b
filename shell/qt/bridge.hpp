// The one object each page's QWebChannel carries: the page API's calls come in here, answers and events go
// out through its signals. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace shell::qt {

class Bridge : public QObject {
  Q_OBJECT
 public:
  using CallFn = std::function<void(const QString& key, const QString& document, const QString& command,
                                    const QString& kind, const QString& payload, double call_id)>;
  using GestureFn = std::function<void(const QString& key, const QString& kind)>;
  Bridge(CallFn call, GestureFn gesture, QObject* parent)
      : QObject(parent), call_(std::move(call)), gesture_(std::move(gesture)) {}

  // kind: "json" (payload = JSON text) or "bytes" (payload = base64). `document`: the calling document's own
  // number, which its answer carries back (call ids start afresh in every document).
  Q_INVOKABLE void call(const QString& key, const QString& document, const QString& command,
                        const QString& kind, const QString& payload, double call_id) {
    call_(key, document, command, kind, payload, call_id);
  }
  // The drag region's gestures: "move", "toggle-maximize".
  Q_INVOKABLE void gesture(const QString& key, const QString& kind) { gesture_(key, kind); }

 signals:
  // A large answer comes as parts first (`answerPart`, in order), then `answer` with its last part; each
  // names the document that made the call.
  void answer(const QString& document, double call_id, bool ok, const QString& json_text);
  void answerPart(const QString& document, double call_id, const QString& json_text_part);
  void event(const QString& listener_ids_json, const QString& name, const QString& json_text);

 private:
  CallFn call_;
  GestureFn gesture_;
};

}  // namespace shell::qt
