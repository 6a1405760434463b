// The page side of the shell's command transport: window.tarvoShell.
//
//   invoke(command, args)    → Promise of the answer (JSON-decoded), rejected with the error (a string).
//                              args: an object of named arguments (default {}), or an ArrayBuffer / typed
//                              array sent as bytes.
//   listen(event, handler)   → Promise of an unlisten function, resolved once the registration is in force:
//                              events sent to every page and events sent to this web view.
//   listenOwn(event, handler)→ the same for events sent to this web view only.
//   handler receives {event, payload}.
//
// Injected by the shell at the creation of every main-frame document, before the page's own scripts, with
// qwebchannel.js in front of it inside one function, so QWebChannel does not become a page global. Only a
// document of the local origin gets any of it: in every other document the shell's guard in front of the
// function removes the engine's transport object and returns before the invoke key is used (a remote page
// may call nothing, and a page that replaces JSON.stringify or the transport would see the key). The
// native side decides the origin of every call from the page's committed address; nothing here is trusted.
//
// Every call carries this document's own number, and an answer counts only in the document that made the
// call: call ids start at 1 in every document, so an answer to the document before a reload would
// otherwise settle the new document's call of the same id.
// The drag region's listener is installed in a window's chrome page only, and the shell acts on a gesture
// from no other web view.
'use strict';
(function () {
  if (window.tarvoShell) return;
  const KEY = '@TARVO_INVOKE_KEY@';
  const DOCUMENT = (() => {
    const words = new Uint32Array(4);
    crypto.getRandomValues(words);
    return Array.from(words, (w) => w.toString(16).padStart(8, '0')).join('');
  })();
  // Only the chrome page of a window has a title bar; no other document gets the drag-region listener.
  const DRAG_REGION = @TARVO_DRAG_REGION@ && location.origin === '@TARVO_LOCAL_ORIGIN@';
  let bridge = null;
  const waiting = [];  // calls made before the channel is up, in order
  const calls = new Map();  // call id → {resolve, reject, onOk}
  const handlers = new Map();  // listener id → handler
  let nextCall = 1;

  function send(command, kind, payload, onOk) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      calls.set(id, {resolve, reject, onOk});
      const go = () => bridge.call(KEY, DOCUMENT, command, kind, payload, id);
      if (bridge) go(); else waiting.push(go);
    });
  }

  function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  }

  function invoke(command, args) {
    if (args instanceof ArrayBuffer) return send(String(command), 'bytes', base64(new Uint8Array(args)));
    if (ArrayBuffer.isView(args)) {
      return send(String(command), 'bytes',
                  base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)));
    }
    return send(String(command), 'json', JSON.stringify(args === undefined || args === null ? {} : args));
  }

  function register(event, handler, own) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler');
    // The handler is in place before any event of this registration can arrive.
    return send('shell:event|listen', 'json', JSON.stringify({event: String(event), own: own}),
                (id) => handlers.set(id, handler))
        .then((id) => () => {
          handlers.delete(id);
          return send('shell:event|unlisten', 'json', JSON.stringify({id: id})).then(() => undefined);
        });
  }

  // The title bar's drag region (elements marked data-drag-region): a press there moves the window, a double
  // press maximises or restores it. A platform gesture, not a command.
  function onPress(e) {
    if (e.button !== 0 || !bridge) return;
    const el = e.target instanceof Element ? e.target.closest('[data-drag-region]') : null;
    if (!el) return;
    bridge.gesture(KEY, e.detail === 2 ? 'toggle-maximize' : 'move');
  }

  const api = {
    invoke: invoke,
    listen: (event, handler) => register(event, handler, false),
    listenOwn: (event, handler) => register(event, handler, true),
  };
  Object.freeze(api);
  Object.defineProperty(window, 'tarvoShell', {value: api, writable: false, configurable: false});
  if (DRAG_REGION) window.addEventListener('mousedown', onPress, true);

  new QWebChannel(qt.webChannelTransport, (channel) => {
    bridge = channel.objects.tarvoBridge;
    // A large answer arrives in parts, in order, before its last one.
    bridge.answerPart.connect((doc, id, part) => {
      if (doc !== DOCUMENT) return;
      const call = calls.get(id);
      if (call) (call.parts = call.parts || []).push(part);
    });
    bridge.answer.connect((doc, id, ok, text) => {
      if (doc !== DOCUMENT) return;
      const call = calls.get(id);
      if (!call) return;
      calls.delete(id);
      if (call.parts) text = call.parts.join('') + text;
      let value = null;
      try { value = JSON.parse(text); } catch (err) { value = text; }
      if (ok) {
        if (call.onOk) call.onOk(value);
        call.resolve(value);
      } else {
        call.reject(value);
      }
    });
    bridge.event.connect((ids, name, text) => {
      let payload = null;
      try { payload = JSON.parse(text); } catch (err) { payload = text; }
      for (const id of JSON.parse(ids)) {
        const h = handlers.get(id);
        if (h) {
          try { h({event: name, payload: payload}); } catch (err) { console.error(err); }
        }
      }
    });
    for (const go of waiting.splice(0)) go();
  });
})();
