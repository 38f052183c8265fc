// The relay between the host API and native code. It runs in a script world of
// its own in the top frame only: page script can neither enter this world nor
// reach the message handler registered in it, and frames have no relay. It
// attaches the document's own URL to every request, so native code judges an
// invocation by the document that really sent it.
(() => {
  "use strict";
  if (window.__orvaneRelay) return;

  const REQUEST = "orvane-host-request";
  const RESPONSE = "orvane-host-response";
  const EVENT = "orvane-host-event";
  const channel = window.webkit.messageHandlers.orvaneHost;

  // Identifies this document to native code, so that events for listeners of
  // an earlier document are never delivered to a later one.
  const token = Array.from(crypto.getRandomValues(new Uint32Array(4)),
                           (n) => n.toString(16).padStart(8, "0")).join("");

  const deliver = (type, text) =>
    document.dispatchEvent(new CustomEvent(type, { detail: text }));

  const idOf = (request) => {
    try {
      return JSON.parse(request).id;
    } catch (_) {
      return undefined;
    }
  };

  document.addEventListener(REQUEST, (event) => {
    const request = event.detail;
    if (typeof request !== "string") return;
    const url = document.URL;
    const failed = (error) =>
      deliver(RESPONSE, JSON.stringify({ id: idOf(request), ok: false, value: String(error) }));
    let reply;
    try {
      reply = channel.postMessage({ token, url, request });
    } catch (error) {
      failed(error);
      return;
    }
    reply.then((answer) => deliver(RESPONSE, answer), failed);
  }, true);

  Object.defineProperty(window, "__orvaneRelay", {
    value: Object.freeze({
      token,
      emit(target, text) {
        if (target === token) deliver(EVENT, text);
      },
    }),
  });
})();
