// The desktop bridge. Runs in the page's own script world at the start of
// every top-level document, before the panel's scripts. The panel posts its
// text-to-speech requests ("orvane.tts.*" window messages) to its parent
// window, which here is its own window; the bridge answers them with the
// native speech commands. Where native speech is missing it stays silent, so
// the panel keeps its own in-page speech.
(() => {
  "use strict";

  if (window.__ORVANE_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__ORVANE_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__ORVANE_DESKTOP__ = true;

  // Filled in when the program is built; the second from host_api_names.h.
  const SERVICE_DOMAIN = "@ORVANE_SERVICE_DOMAIN@";
  const HOST_GLOBAL = "@PAGE_HOST_GLOBAL@";
  const MESSAGE_PREFIX = "orvane.tts.";
  // Longest text forwarded, in UTF-16 code units.
  const MAX_TEXT = 400;

  // One probe per document: started at most once, its answer kept.
  let nativeTtsProbed = false;
  let nativeTtsAvailable = false;

  // window.origin is "null" for an opaque origin, where location.origin may
  // still show the address's origin.
  const ownOrigin = () =>
    typeof window.origin === "string" ? window.origin : window.location.origin;

  // Hosts compare parsed: a text test would let "evil-orvane.example" or
  // "orvane.example.evil.test" through.
  const isTrustedOrigin = (origin) => {
    if (origin === ownOrigin()) return true;
    let hostname;
    try {
      hostname = new URL(origin).hostname;
    } catch (_) {
      return false;
    }
    return hostname === SERVICE_DOMAIN ||
      hostname.endsWith(`.${SERVICE_DOMAIN}`) ||
      hostname === "localhost" ||
      hostname === "127.0.0.1";
  };

  // Looked up on every call, so it does not matter whether the host API was
  // injected before or after this script.
  const invoke = (cmd, args) => {
    try {
      const host = window[HOST_GLOBAL];
      if (!host || !host.invoke) return null;
      return host.invoke(cmd, args);
    } catch (_) {
      return null;
    }
  };

  const isThenable = (value) => {
    try {
      return value !== null && value !== undefined && typeof value.then === "function";
    } catch (_) {
      return false;
    }
  };

  // Speak and stop report nothing to the panel; a failure must not surface
  // as an unhandled rejection either.
  const ignoreOutcome = (pending) => {
    if (!isThenable(pending)) return;
    try {
      pending.then(undefined, () => {});
    } catch (_) {
      // Nothing to report to.
    }
  };

  // Resolves with whether native speech is available; never rejects. While
  // the one probe is pending, later callers get the answer so far: false.
  const probeNativeTts = () => {
    if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    const pending = invoke("tts_available", {});
    // No answer is coming, and nativeTtsAvailable keeps the false it started
    // with: nothing else has touched it before this one probe.
    if (!isThenable(pending)) return Promise.resolve(false);
    return new Promise((resolve) => {
      const unavailable = () => {
        nativeTtsAvailable = false;
        resolve(false);
      };
      try {
        pending.then((value) => {
          nativeTtsAvailable = !!value;
          resolve(nativeTtsAvailable);
        }, unavailable);
      } catch (_) {
        unavailable();
      }
    });
  };

  // The first MAX_TEXT units, less the first half of a surrogate pair that
  // the cut would split: a lone surrogate cannot travel as JSON to native
  // code, and the whole request would be refused.
  const firstUnits = (text) => {
    const cut = text.slice(0, MAX_TEXT);
    const last = cut.charCodeAt(cut.length - 1);
    const next = text.charCodeAt(cut.length);
    if (last >= 0xd800 && last <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
      return cut.slice(0, cut.length - 1);
    }
    return cut;
  };

  const speak = (data) => {
    const text = typeof data.text === "string" ? firstUnits(data.text).trim() : "";
    if (text === "") return;
    const lang = typeof data.lang === "string" ? data.lang : "fa-IR";
    const rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then((available) => {
      if (available) ignoreOutcome(invoke("tts_speak", { text, lang, rate }));
    });
  };

  // Never starts a probe: before the first answer there is nothing to stop.
  const stop = () => {
    if (nativeTtsAvailable) ignoreOutcome(invoke("tts_stop", {}));
  };

  const ping = ({ source, origin }) => {
    probeNativeTts().then((available) => {
      if (!available) return;
      try {
        (source || window).postMessage({ type: "orvane.tts.pong" }, origin === "null" ? "*" : origin);
      } catch (_) {
        // The sender may be gone or unreachable; it simply gets no pong.
      }
    });
  };

  window.addEventListener("message", (event) => {
    const data = event.data;
    // The type comes first, so other protocols' messages are dropped without
    // looking at where they came from.
    if (!data || typeof data.type !== "string" || !data.type.startsWith(MESSAGE_PREFIX)) return;
    if (!isTrustedOrigin(event.origin)) return;
    // Our own pong comes back to this window too, and is ignored here.
    switch (data.type) {
      case "orvane.tts.speak":
        speak(data);
        break;
      case "orvane.tts.stop":
        stop();
        break;
      case "orvane.tts.ping":
        ping(event);
        break;
    }
  });
})();
