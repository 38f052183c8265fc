// The page-side host API. Runs in the page's own script world at the start of
// every top-frame document. It cannot reach native code by itself: requests go
// through DOM events to the relay, which lives in a script world that page
// script cannot enter and which tells native code the document's real URL.
(() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__ORVANE_HOST__")) return;

  // Captured now, so that a page replacing these later cannot break the API.
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const addListener = EventTarget.prototype.addEventListener;
  const NewCustomEvent = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NewPromise = Promise;
  const NewMap = Map;
  const isView = ArrayBuffer.isView;
  const keys = Object.keys;
  const isWellFormed = String.prototype.isWellFormed;
  const toWellFormed = String.prototype.toWellFormed;
  const toBase64 = (bytes) => {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  };

  const REQUEST = "orvane-host-request";
  const RESPONSE = "orvane-host-response";
  const EVENT = "orvane-host-event";

  const pending = new NewMap();
  const handlers = new NewMap();
  let nextCall = 1;
  let nextHandler = 1;

  addListener.call(doc, RESPONSE, (event) => {
    if (typeof event.detail !== "string") return;
    let answer;
    try {
      answer = parse(event.detail);
    } catch (_) {
      return;
    }
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.value);
  }, true);

  addListener.call(doc, EVENT, (event) => {
    if (typeof event.detail !== "string") return;
    let message;
    try {
      message = parse(event.detail);
    } catch (_) {
      return;
    }
    const handler = handlers.get(message.handler);
    if (typeof handler === "function") handler(message.payload);
  }, true);

  // A request travels as one string:
  //   id "\0" lengths "\0" text string0 string1 ...
  // Long strings (an installer piece is megabytes of base64) are not written
  // into the JSON text, which would copy and escape them only to be parsed
  // again: each is replaced by a placeholder and sent after the text, with
  // its length in the comma-separated list. Any string that merely starts
  // like a placeholder is lifted too, so every placeholder in the text is one.
  const LONG = 4096;
  const LIFTED = "\u0000lifted:";

  function hasLongTopLevelString(args) {
    if (typeof args !== "object" || args === null) return false;
    for (const key of keys(args)) {
      const value = args[key];
      if (typeof value === "string" && value.length >= LONG) return true;
    }
    return false;
  }

  function encode(id, cmd, args) {
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (isView(args)) {
      const bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return id + "\u0000\u0000" + stringify({ id, cmd, bytes: toBase64(bytes) });
    }
    const request = { id, cmd, args: args === undefined ? {} : args };
    // Most requests are short and plain: one stringify without a replacer,
    // which the engine runs far faster. A long text, an escaped unpaired
    // surrogate ("\\ud..") or a look-alike placeholder takes the full path.
    // An installer piece is a long string at the top of the arguments:
    // writing it out plainly first would only be thrown away.
    if (!hasLongTopLevelString(request.args)) {
      const plain = stringify(request);
      if (plain.length < LONG && !plain.includes("\\ud") && !plain.includes("\\u0000lifted:")) {
        return id + "\u0000\u0000" + plain;
      }
    }
    const lifted = [];
    const text = stringify(request, (key, value) => {
      if (typeof value !== "string") return value;
      // An unpaired surrogate has no UTF-8 form: native code would refuse
      // the request, or lose the character. It becomes U+FFFD.
      if (!isWellFormed.call(value)) value = toWellFormed.call(value);
      if (value.length >= LONG || value.startsWith(LIFTED)) {
        lifted.push(value);
        return LIFTED + (lifted.length - 1);
      }
      return value;
    });
    if (lifted.length === 0) return id + "\u0000\u0000" + text;
    return id + "\u0000" + lifted.map((s) => s.length).join(",") + "\u0000" + text +
      lifted.join("");
  }

  function invoke(cmd, args) {
    return new NewPromise((resolve, reject) => {
      if (typeof cmd !== "string") {
        reject("command name must be a string");
        return;
      }
      const id = nextCall++;
      let request;
      try {
        request = encode(id, cmd, args);
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(id, { resolve, reject });
      dispatch.call(doc, new NewCustomEvent(REQUEST, { detail: request }));
    });
  }

  function listen(event, handler) {
    if (typeof handler !== "function") {
      return NewPromise.reject("handler must be a function");
    }
    const id = nextHandler++;
    handlers.set(id, handler);
    return invoke("event:listen", { event, handler: id }).then(
      () => () => {
        handlers.delete(id);
        return invoke("event:unlisten", { event, handler: id });
      },
      (error) => {
        handlers.delete(id);
        throw error;
      });
  }

  Object.defineProperty(window, "__ORVANE_HOST__", {
    value: Object.freeze({ invoke, listen }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
