// The page-side host API. Runs in the page's own script world at the start of
// every top-frame document. It cannot reach native code by itself: requests go
// through DOM events to the relay, which lives in a script world that page
// script cannot enter and which tells native code the document's real URL.
(() => {
  "use strict";
  // The name pages find the API under, filled in from host_api_names.h
  // when the program is built.
  const GLOBAL = "@PAGE_HOST_GLOBAL@";
  // The operations behind listen(), from the same header.
  const LISTEN = "@PAGE_EVENT_LISTEN@";
  const UNLISTEN = "@PAGE_EVENT_UNLISTEN@";
  if (Object.prototype.hasOwnProperty.call(window, GLOBAL)) return;

  // Captured now, so that a page replacing these later cannot break the API.
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const addListener = EventTarget.prototype.addEventListener;
  const NewCustomEvent = CustomEvent;
  const initCustomEvent = CustomEvent.prototype.initCustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NewPromise = Promise;
  const NewMap = Map;
  const isView = ArrayBuffer.isView;
  const hasOwn = Object.prototype.hasOwnProperty;
  const withResolvers = Promise.withResolvers;
  const isWellFormed = String.prototype.isWellFormed;
  // A listener that throws is reported as any uncaught error is, and the
  // listeners after it still run.
  const report = typeof reportError === "function"
    ? reportError
    : (error) => setTimeout(() => { throw error; });
  const toWellFormed = String.prototype.toWellFormed;
  const toBase64 = (bytes) => {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  };

  // The DOM events shared with the relay, filled in from host_events.h
  // when the program is built.
  const REQUEST = "@HOST_EVENT_REQUEST@";
  const PIECE = "@HOST_EVENT_PIECE@";
  const RESPONSE = "@HOST_EVENT_RESPONSE@";
  const EVENT = "@HOST_EVENT_EVENT@";

  // Every request goes out on one event, set up again for each: a call
  // would otherwise leave a DOM event behind for the collector. A request
  // raised while that one is still being dispatched (from a listener of a
  // page's own) gets an event of its own.
  const requestEvent = new NewCustomEvent(REQUEST);
  let requestBusy = false;
  const raiseRequest = (detail) => {
    if (requestBusy) {
      dispatch.call(doc, new NewCustomEvent(REQUEST, { detail }));
      return;
    }
    requestBusy = true;
    try {
      initCustomEvent.call(requestEvent, REQUEST, false, false, detail);
      dispatch.call(doc, requestEvent);
    } finally {
      requestBusy = false;
    }
  };

  const pending = new NewMap();
  // Each event's handlers, by their ids, in the order they listened.
  const listeners = new NewMap();
  let nextCall = 1;
  let nextHandler = 1;

  // Answers and events come from the relay as JSON text; anything else on
  // those event types is not ours.
  const onMessage = (type, handle) => addListener.call(doc, type, (event) => {
    if (typeof event.detail !== "string") return;
    let message;
    try {
      message = parse(event.detail);
    } catch (_) {
      return;
    }
    handle(message);
  }, true);

  onMessage(RESPONSE, (answer) => {
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.value);
  });

  // One message for all of this document's handlers of one event, called
  // in the order they listened: those listening when it came, less any a
  // handler before them stopped.
  onMessage(EVENT, (message) => {
    if (typeof message.event !== "string") return;
    const own = listeners.get(message.event);
    if (!own) return;
    const ids = [];
    for (const id of own.keys()) ids.push(id);
    for (const id of ids) {
      const handler = own.get(id);
      if (typeof handler !== "function") continue;
      try {
        handler(message.payload);
      } catch (error) {
        report(error);
      }
    }
  });

  // The request's format is described, and read, in platform/channel/wire.h; in
  // short: id "\0" count "\0" command "\0" body, where the command is a JSON
  // string and the body 'J' and JSON text, or 'B' and base64. Long strings
  // (an installer piece is megabytes of base64) are not written into the
  // text, which would copy and escape them only to be parsed again: each is
  // replaced by a placeholder and sent just before the request, as a piece
  // event of its own, so that no long string is ever joined to another.
  // Any string that merely starts like a placeholder is lifted too, so every
  // placeholder in the text is one. An unpaired surrogate in the text is
  // written as an escape, which native code repairs in keys and values
  // alike; a lifted string crosses as script text, which would lose it, so
  // it is repaired here.
  const LONG = 4096;
  // The placeholder's start, from wire.h, as a string and as stringify
  // writes it.
  const LIFTED = "\u0000@WIRE_PLACEHOLDER_WORD@";
  const LIFTED_IN_JSON = "\\u0000@WIRE_PLACEHOLDER_WORD@";

  function hasLongTopLevelString(args) {
    if (typeof args !== "object" || args === null) return false;
    for (const key in args) {
      if (!hasOwn.call(args, key)) continue;
      const value = args[key];
      if (typeof value === "string" && value.length >= LONG) return true;
    }
    return false;
  }

  // The long strings lifted out of the request encode() wrote last.
  let lifted = null;

  // Gives the request's text, and leaves in `lifted` the long strings taken
  // out of it. Most requests lift nothing and cost no object beyond their
  // text.
  function encode(id, cmd, args) {
    lifted = null;
    const head = id + "\u0000";
    const name = stringify(cmd) + "\u0000";
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (isView(args)) {
      const bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return head + "\u0000" + name + "B" + toBase64(bytes);
    }
    if (args === undefined) args = {};
    // Most requests are short and plain: one stringify without a replacer,
    // which the engine runs far faster. A long text or a look-alike
    // placeholder takes the full path, and so does, at once, a long string
    // at the top of the arguments (an installer piece), which the plain
    // write-out would copy for nothing.
    if (!hasLongTopLevelString(args)) {
      const plain = stringify(args);
      // A value JSON cannot write (a function) stands for no arguments.
      if (plain === undefined) return head + "\u0000" + name + "J{}";
      if (plain.length < LONG && !plain.includes(LIFTED_IN_JSON)) {
        return head + "\u0000" + name + "J" + plain;
      }
    }
    const strings = [];
    let text = stringify(args, (key, value) => {
      if (typeof value !== "string") return value;
      if (value.length >= LONG || value.startsWith(LIFTED)) {
        strings.push(isWellFormed.call(value) ? value : toWellFormed.call(value));
        return LIFTED + (strings.length - 1);
      }
      return value;
    });
    if (text === undefined) text = "{}";
    if (strings.length === 0) return head + "\u0000" + name + "J" + text;
    lifted = strings;
    return head + strings.length + "\u0000" + name + "J" + text;
  }

  // A call's promise with its two settling functions, as one object, kept
  // in `pending` as it is: no executor closure and no second object per
  // call for the collector.
  const deferred = typeof withResolvers === "function"
    ? () => withResolvers.call(NewPromise)
    : () => {
      // Own properties from the start, so that a page's setter on the
      // prototype never sees the assignments below.
      const call = { promise: null, resolve: null, reject: null };
      call.promise = new NewPromise((resolve, reject) => {
        call.resolve = resolve;
        call.reject = reject;
      });
      return call;
    };

  function invoke(cmd, args) {
    const call = deferred();
    if (typeof cmd !== "string") {
      call.reject("command name must be a string");
      return call.promise;
    }
    const id = nextCall++;
    let request;
    let strings;
    try {
      request = encode(id, cmd, args);
      // Taken at once: page code run from here on (a hook of its own on
      // the table below, a listener of the events) may make a call of its
      // own, which would write over them.
      strings = lifted;
      lifted = null;
    } catch (error) {
      call.reject(String(error));
      return call.promise;
    }
    // A call that cannot be raised is rejected, never thrown, and leaves
    // nothing waiting for an answer that will not come.
    try {
      pending.set(id, call);
      if (strings !== null) {
        for (const piece of strings) dispatch.call(doc, new NewCustomEvent(PIECE, { detail: piece }));
      }
      raiseRequest(request);
    } catch (error) {
      pending.delete(id);
      call.reject(error);
    }
    return call.promise;
  }

  function listen(event, handler) {
    if (typeof handler !== "function") {
      return NewPromise.reject("handler must be a function");
    }
    const id = nextHandler++;
    // As native code will name it: a lone surrogate arrives there as U+FFFD.
    const name = typeof event === "string" ? toWellFormed.call(event) : event;
    let own = listeners.get(name);
    if (!own) {
      own = new NewMap();
      listeners.set(name, own);
    }
    own.set(id, handler);
    const forget = () => {
      own.delete(id);
      if (own.size === 0 && listeners.get(name) === own) listeners.delete(name);
    };
    return invoke(LISTEN, { event, handler: id }).then(
      () => () => {
        forget();
        return invoke(UNLISTEN, { event, handler: id });
      },
      (error) => {
        forget();
        throw error;
      });
  }

  Object.defineProperty(window, GLOBAL, {
    value: Object.freeze({ invoke, listen }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
