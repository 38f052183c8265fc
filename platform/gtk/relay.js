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

  // The host API sends a request with long strings as
  //   "\0" lengths "\0" text string0 string1 ...
  // where the text holds a placeholder for each string. The pieces go to
  // native code as they are: slices of the one string, never parsed here.
  const split = (detail) => {
    if (detail.charCodeAt(0) !== 0) return { request: detail };
    const end = detail.indexOf("\u0000", 1);
    if (end < 0) return { request: detail };
    const lengths = detail.slice(1, end).split(",").map(Number);
    let at = detail.length;
    for (const length of lengths) at -= length;
    if (!lengths.every((n) => Number.isSafeInteger(n) && n >= 0) || at < end + 1) {
      return { request: detail };
    }
    const strings = [];
    for (let i = 0, from = at; i < lengths.length; from += lengths[i], ++i) {
      strings.push(detail.slice(from, from + lengths[i]));
    }
    return { request: detail.slice(end + 1, at), strings };
  };

  const deliver = (type, text) =>
    document.dispatchEvent(new CustomEvent(type, { detail: text }));

  // Read here as well, so that a request native code cannot read is still
  // answered under its own id.
  const idOf = (text) => {
    try {
      const id = JSON.parse(text).id;
      return typeof id === "number" ? id : undefined;
    } catch (_) {
      return undefined;
    }
  };

  document.addEventListener(REQUEST, (event) => {
    const request = event.detail;
    if (typeof request !== "string") return;
    const url = document.URL;
    const parts = split(request);
    const id = idOf(parts.request);
    const failed = (error) =>
      deliver(RESPONSE, JSON.stringify({ id, ok: false, value: String(error) }));
    let reply;
    try {
      reply = channel.postMessage({ token, url, id, ...parts });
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
