// The relay between the host API and native code. It runs in a script world of
// its own in the top frame only: page script can neither enter this world nor
// reach the message handler registered in it, and frames have no relay. It
// attaches the document's own URL to every request, so native code judges an
// invocation by the document that really sent it.
(() => {
  "use strict";
  // The relay's own mark, native code's channel and the DOM events shared
  // with the host API, filled in from relay_names.h and host_events.h when
  // the program is built.
  const MARK = "@RELAY_MARK@";
  const CHANNEL = "@RELAY_CHANNEL@";
  const REQUEST = "@HOST_EVENT_REQUEST@";
  const PIECE = "@HOST_EVENT_PIECE@";
  const RESPONSE = "@HOST_EVENT_RESPONSE@";
  const EVENT = "@HOST_EVENT_EVENT@";
  // Words of the wire format, from wire.h.
  const MALFORMED = "@WIRE_MALFORMED@";
  const TOO_LARGE = "@WIRE_TOO_LARGE@";
  // Every UTF-16 unit of a string is at least one byte of its UTF-8, so a
  // request longer in units than native code's limit in bytes is one native
  // code would refuse: it is refused here, and never copied into the UI
  // process at all.
  const MAX_UNITS = Number("@WIRE_MAX_REQUEST_MEBIBYTES@") * 1048576;
  // Pieces beside one request: no more are kept, and a request after more
  // is refused as too large, whatever it says it has.
  const MAX_PIECES = Number("@WIRE_MAX_PIECES@");
  const WAIT = "@WIRE_NOTICE_WAIT@";
  const AWAY = "@WIRE_NOTICE_AWAY@";
  const GONE = "@WIRE_NOTICE_GONE@";
  const BATCH = "@WIRE_NOTICE_BATCH@";
  const COLLECT = "@WIRE_NOTICE_COLLECT@";
  const BATCH_REQUESTS = Number("@WIRE_BATCH_REQUESTS@");
  const BATCHED_UNITS = Number("@WIRE_BATCHED_HEAD_UNITS@");
  const SEPARATOR = String.fromCharCode(Number("@WIRE_BATCH_SEPARATOR_CODE@"));
  const ITEM = String.fromCharCode(Number("@WIRE_ITEM_SEPARATOR_CODE@"));
  const LATE = Number("@WIRE_LATE_MARK_CODE@");
  if (window[MARK]) return;
  const channel = window.webkit.messageHandlers[CHANNEL];

  // Identifies this document to native code, so that events for listeners of
  // an earlier document are never delivered to a later one.
  const token = Array.from(crypto.getRandomValues(new Uint32Array(4)),
                           (n) => n.toString(16).padStart(8, "0")).join("");

  // The host API sends each request as one string, id "\0" count "\0" rest,
  // where the rest holds a placeholder for each of `count` long strings;
  // those come just before it, each as a piece event. Nothing is parsed
  // here: the format is platform/channel/wire.h's.
  let pieces = [];
  let piecesRaised = 0;
  // Waits posted so far (see `wait` below).
  let waits = 0;
  document.addEventListener(PIECE, (event) => {
    if (typeof event.detail !== "string") return;
    if (++piecesRaised <= MAX_PIECES) pieces.push(event.detail);
  }, true);

  // Answers and events go to the page on one event, set up again for each,
  // so that a call leaves no DOM event behind for the collector; one
  // delivered while that is still being dispatched gets an event of its own.
  const delivery = new CustomEvent(RESPONSE);
  let delivering = false;
  const deliver = (type, text) => {
    if (delivering) {
      document.dispatchEvent(new CustomEvent(type, { detail: text }));
      return;
    }
    delivering = true;
    try {
      delivery.initCustomEvent(type, false, false, text);
      document.dispatchEvent(delivery);
    } finally {
      delivering = false;
    }
  };

  const fail = (id, error) =>
    deliver(RESPONSE, JSON.stringify({ id, ok: false, value: String(error) }));

  // A request's answer: a string, or an array of its events and the answer,
  // events first.
  const answered = (id, answer) => {
    if (typeof answer === "string") {
      deliver(RESPONSE, answer);
      return;
    }
    if (!Array.isArray(answer) || answer.length === 0) {
      fail(id, "malformed host answer");
      return;
    }
    for (let i = 0; i < answer.length - 1; ++i) deliver(EVENT, answer[i]);
    deliver(RESPONSE, answer[answer.length - 1]);
  };

  // Requests posted and not yet answered.
  let inFlight = 0;
  const settled = () => {
    --inFlight;
  };

  const post = (message, id) => {
    let reply;
    try {
      reply = channel.postMessage(message);
    } catch (error) {
      fail(id, error);
      return;
    }
    ++inFlight;
    reply.then((answer) => {
      settled();
      answered(id, answer);
    }, (error) => {
      settled();
      fail(id, error);
    });
  };

  // Requests raised while others are on their way go together, as one
  // message, once the page's script yields (see wire.h): a page making
  // many calls at once costs native code one message, not one each. A
  // request with nothing on its way goes at once, as a page awaiting each
  // call makes them.
  let heads = [];
  let ids = [];
  let flushing = false;
  const queueFlush = queueMicrotask;

  const item = (id, text) => {
    if (text.charCodeAt(0) === LATE) {
      if (text.length > 1) fail(id, text.slice(1));
      else post("\u0000" + COLLECT + "\u0000" + token + "\u0000" + id, id);
      return;
    }
    if (text.indexOf(ITEM) < 0) {
      deliver(RESPONSE, text);
      return;
    }
    const parts = text.split(ITEM);
    for (let i = 0; i < parts.length - 1; ++i) deliver(EVENT, parts[i]);
    deliver(RESPONSE, parts[parts.length - 1]);
  };

  const flush = () => {
    flushing = false;
    if (heads.length === 0) return;
    if (heads.length === 1) {
      const head = heads[0];
      const id = ids[0];
      heads.length = 0;
      ids.length = 0;
      post(head, id);
      return;
    }
    const sent = heads;
    const sentIds = ids;
    heads = [];
    ids = [];
    const failAll = (error) => {
      for (const id of sentIds) fail(id, error);
    };
    let reply;
    try {
      reply = channel.postMessage("\u0000" + BATCH + "\u0000" + sent.join(SEPARATOR));
    } catch (error) {
      failAll(error);
      return;
    }
    ++inFlight;
    reply.then((answer) => {
      settled();
      const items = typeof answer === "string" ? answer.split(SEPARATOR) : null;
      if (!items || items.length !== sentIds.length) {
        failAll("malformed host answer");
        return;
      }
      for (let i = 0; i < items.length; ++i) item(sentIds[i], items[i]);
    }, (error) => {
      settled();
      failAll(error);
    });
  };

  document.addEventListener(REQUEST, (event) => {
    const request = event.detail;
    if (typeof request !== "string") return;
    const url = document.URL;
    // Most requests have no pieces: their (empty) list is kept, not
    // replaced by a new one for the collector.
    const strings = pieces;
    const raised = piecesRaised;
    if (raised > 0) {
      pieces = [];
      piecesRaised = 0;
    }
    // id "\0" count "\0" rest, read where it lies: a request leaves no
    // object of its own behind for the collector.
    const first = request.indexOf("\u0000");
    const second = first < 0 ? -1 : request.indexOf("\u0000", first + 1);
    // Not the host API's format: nothing to answer to.
    if (second < 0) return;
    const id = Number(request.slice(0, first));
    if (!Number.isSafeInteger(id)) return;
    if (raised > MAX_PIECES) {
      fail(id, TOO_LARGE);
      return;
    }
    // Pieces that are not this request's (a page can raise the event too)
    // make it unreadable rather than wrong.
    const lifted = second !== first + 1;
    if (lifted) {
      const count = Number(request.slice(first + 1, second));
      if (!Number.isSafeInteger(count) || count !== strings.length) {
        fail(id, MALFORMED);
        return;
      }
    }
    let units = request.length;
    for (let i = 0; i < strings.length; ++i) units += strings[i].length;
    if (units > MAX_UNITS) {
      fail(id, TOO_LARGE);
      return;
    }
    const rest = request.slice(second + 1);
    // One string, token "\0" url "\0" id "\0" request, is the cheapest
    // thing to hand across; long strings, when there are any, follow it in
    // an array.
    const head = token + "\u0000" + url + "\u0000" + id + "\u0000" + rest;
    // A document has listeners only once it has asked for one, and that is
    // a request; until its first, it needs no wait, and a page that never
    // calls costs native code no script context for its messages.
    if (waits === 0) wait();
    // Only the host API's own text is free of the separator; anything else
    // a page dispatched goes on its own, where it cannot pass for a second
    // request.
    if (!lifted && head.length <= BATCHED_UNITS && (inFlight > 0 || heads.length > 0) &&
        rest.indexOf(SEPARATOR) < 0) {
      heads.push(head);
      ids.push(id);
      if (heads.length >= BATCH_REQUESTS) {
        flush();
      } else if (!flushing) {
        flushing = true;
        queueFlush(flush);
      }
      return;
    }
    // Requests gathered before this one go first, so that native code sees
    // them in the order they were made.
    flush();
    post(lifted ? [head, ...strings] : head, id);
  }, true);

  const notify = (kind) => {
    flush();
    try {
      return channel.postMessage("\u0000" + kind + "\u0000" + token);
    } catch (_) {
      return null;  // the view is going
    }
  };

  // Events come as the answer to a wait kept posted to native code. They
  // must not come as a script native code runs in the page: the engine runs
  // such a script as the user's own action, and a listener could then open
  // windows or hand addresses to the desktop as if the user had asked.
  // Anything but a batch lets the wait go (the document went away, the
  // window is closing); a wait posted since takes over from an older one,
  // whose late batch is still delivered.
  const wait = () => {
    const mine = ++waits;
    const reply = notify(WAIT);
    if (!reply) return;
    reply.then((batch) => {
      if (!Array.isArray(batch)) return;
      if (mine === waits) wait();
      for (const text of batch) deliver(EVENT, text);
    }, () => {});
  };

  // Native code keeps the listeners of a document the view has left, for it
  // may come back from the back-forward cache; one that is unloaded for good
  // lets them go. Only the engine's own events count: page script can raise
  // look-alikes.
  window.addEventListener("pagehide", (event) => {
    if (!event.isTrusted || waits === 0) return;
    // A document going for good takes its listeners with it; one kept
    // whole gets no events until it shows again.
    const reply = notify(event.persisted ? AWAY : GONE);
    if (reply) reply.catch(() => {});
  }, true);
  window.addEventListener("pageshow", (event) => {
    if (event.isTrusted && event.persisted && waits > 0) wait();
  }, true);

  Object.defineProperty(window, MARK, { value: Object.freeze({ token }) });
})();
