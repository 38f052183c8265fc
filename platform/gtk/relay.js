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

  // A request this long (an installer piece) has its long strings sent
  // beside the request text, each replaced in the text by a marker that
  // holds this document's token, so that native code never reads them
  // character by character. Shorter requests go as they are.
  const LONG = 4096;
  const marker = "\u0000orvane:" + token + ":";
  const lift = (value, strings) => {
    if (typeof value === "string") {
      if (value.length < LONG) return value;
      strings.push(value);
      return marker + (strings.length - 1);
    }
    if (value === null || typeof value !== "object") return value;
    for (const key of Object.keys(value)) value[key] = lift(value[key], strings);
    return value;
  };
  const split = (request) => {
    if (request.length < LONG) return { request };
    try {
      const strings = [];
      const text = JSON.stringify(lift(JSON.parse(request), strings));
      return strings.length ? { request: text, strings } : { request };
    } catch (_) {
      // Not JSON, or nested too deeply to walk: native code judges the text.
      return { request };
    }
  };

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
      reply = channel.postMessage({ token, url, ...split(request) });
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
