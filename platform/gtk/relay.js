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

  // The host API sends each request as one string:
  //   id "\0" lengths "\0" text string0 string1 ...
  // where the JSON text holds a placeholder for each long string. The pieces
  // go to native code as slices of that string, never parsed here.
  const split = (detail) => {
    const first = detail.indexOf("\u0000");
    const second = first < 0 ? -1 : detail.indexOf("\u0000", first + 1);
    if (second < 0) return null;
    const id = Number(detail.slice(0, first));
    if (!Number.isSafeInteger(id)) return null;
    if (second === first + 1) return { id, request: detail.slice(second + 1) };
    const lengths = detail.slice(first + 1, second).split(",").map(Number);
    let at = detail.length;
    for (const length of lengths) at -= length;
    if (!lengths.every((n) => Number.isSafeInteger(n) && n >= 0) || at < second + 1) return null;
    const strings = [];
    for (let i = 0, from = at; i < lengths.length; from += lengths[i], ++i) {
      strings.push(detail.slice(from, from + lengths[i]));
    }
    return { id, request: detail.slice(second + 1, at), strings };
  };

  const deliver = (type, text) =>
    document.dispatchEvent(new CustomEvent(type, { detail: text }));

  document.addEventListener(REQUEST, (event) => {
    const request = event.detail;
    if (typeof request !== "string") return;
    const url = document.URL;
    const parts = split(request);
    // Not the host API's format: nothing to answer to.
    if (!parts) return;
    const failed = (error) =>
      deliver(RESPONSE, JSON.stringify({ id: parts.id, ok: false, value: String(error) }));
    // One string, token "\0" url "\0" id "\0" request, is the cheapest
    // thing to hand across; long strings, when there are any, follow it in
    // an array.
    const head = token + "\u0000" + url + "\u0000" + parts.id + "\u0000" + parts.request;
    let reply;
    try {
      reply = channel.postMessage(parts.strings ? [head, ...parts.strings] : head);
    } catch (error) {
      failed(error);
      return;
    }
    // Events native code raised for this document while handling the
    // request come in the same message, ahead of the answer, as an array.
    reply.then((answer) => {
      if (typeof answer === "string") {
        deliver(RESPONSE, answer);
        return;
      }
      if (!Array.isArray(answer) || answer.length === 0) {
        failed("malformed host answer");
        return;
      }
      for (let i = 0; i < answer.length - 1; ++i) deliver(EVENT, answer[i]);
      deliver(RESPONSE, answer[answer.length - 1]);
    }, failed);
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
