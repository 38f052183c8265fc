// The benchmark workloads, run in the page's own world as the body of an
// async function. `call(cmd, args)` is the transport under test (the shell's
// host API or the baseline's echo handler), `listen(event, handler)` the
// shell's event subscription (a no-op on the baseline).
async function workload(mode, options, call, listen) {
  const now = () => performance.now();
  const summary = (samples) => {
    const sorted = Float64Array.from(samples).sort();
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
    return { median_ms: at(0.5), p99_ms: at(0.99), samples: sorted.length };
  };

  // The clock's step decides how per-call times are taken: a coarse clock
  // cannot time one call, so calls are then timed in groups and each group's
  // mean stands for its calls.
  let step = Infinity;
  for (let i = 0, last = now(); i < 200000 && step > 0.001; ++i) {
    const t = now();
    if (t > last) {
      step = Math.min(step, t - last);
      last = t;
    }
  }
  const group = step <= 0.005 ? 1 : 50;

  if (mode === "invoke") {
    const cmd = "tts_available";
    for (let i = 0; i < 500; ++i) await call(cmd, {});

    const sequential = [];
    const seqStart = now();
    for (let done = 0; done < options.calls; done += group) {
      const start = now();
      for (let k = 0; k < group; ++k) await call(cmd, {});
      sequential.push((now() - start) / group);
    }
    const seqTotal = now() - seqStart;

    // All calls are issued before the first answer can arrive; each call's
    // time runs from its own issue to its own answer.
    const concurrent = new Array(options.calls);
    const conStart = now();
    const calls = [];
    for (let i = 0; i < options.calls; ++i) {
      const start = now();
      calls.push(call(cmd, {}).then(() => { concurrent[i] = now() - start; }));
    }
    await Promise.all(calls);
    const conTotal = now() - conStart;
    return {
      clock_step_ms: step,
      group,
      sequential: { ...summary(sequential), total_ms: seqTotal },
      concurrent: { ...summary(concurrent), total_ms: conTotal },
    };
  }

  if (mode === "batch") {
    for (let i = 0; i < options.calls; ++i) await call("tts_available", {});
    return { calls: options.calls };
  }

  if (mode === "steps") {
    // The page's and the relay's shares of one call, each step alone, timed
    // over many repetitions (the clock is too coarse for one). The DOM
    // events are the host API's own; what a listener does with a detail
    // that is not a request, or an answer for no call, is return at once.
    const n = options.calls;
    const time = (step) => {
      const start = now();
      for (let i = 0; i < n; ++i) step(i);
      return ((now() - start) * 1000) / n;
    };
    const events = options.events;
    const sink = [];
    return {
      stringify_us: time((i) => {
        sink[i & 7] = i + "\u0000\u0000" + JSON.stringify("app:version") + "\u0000J" +
          JSON.stringify({});
      }),
      event_same_world_us: time((i) => {
        const type = "bench-step";
        if (i === 0) document.addEventListener(type, (e) => { sink[0] = e.detail; }, true);
        document.dispatchEvent(new CustomEvent(type, { detail: "x" }));
      }),
      request_event_to_relay_us: time(() => {
        document.dispatchEvent(new CustomEvent(events.request, { detail: "x" }));
      }),
      response_event_to_host_api_us: time(() => {
        document.dispatchEvent(new CustomEvent(events.response,
                                               { detail: '{"id":0,"ok":true,"value":"1"}' }));
      }),
      parse_answer_us: time((i) => { sink[i & 7] = JSON.parse('{"id":12345,"ok":true,"value":"1.0.0"}'); }),
      promise_us: time((i) => { sink[i & 7] = new Promise((resolve) => resolve(i)).then(() => i); }),
    };
  }

  if (mode === "oversize") {
    // Five times the request limit, as a page's own argument.
    const pad = "D".repeat(300 << 20);
    const start = now();
    const answer = await call("app:version", { pad }).then((value) => ({ ok: true, value }),
                                                          (value) => ({ ok: false, value }));
    return { ms: now() - start, answer };
  }

  if (mode === "upload") {
    // One random piece, encoded once, so the figure is the transport's and
    // not the page's encoder's. Each call gets a string of its own (a join
    // of the two halves, flattened when it is sent), as a page encoding
    // every piece would: the engine caches work on a string it has sent
    // before, which a reused string would get for free.
    const bytes = new Uint8Array(options.piece);
    for (let i = 0; i < bytes.length; i += 65536)
      crypto.getRandomValues(bytes.subarray(i, Math.min(bytes.length, i + 65536)));
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    const piece = btoa(binary);
    binary = "";
    const cut = Math.floor(piece.length / 8) * 4;
    const head = piece.slice(0, cut);
    const tail = piece.slice(cut);

    let events = 0;
    await listen("orvane://update-progress", () => { ++events; });
    await call("orvane_update_begin", { filename: "orvane-bench.deb", total: options.total });
    const pieces = Math.ceil(options.total / options.piece);
    let received = 0;
    const start = now();
    for (let i = 0; i < pieces; ++i) received = await call("orvane_update_chunk", { data: head + tail });
    const ms = now() - start;
    // Let the last progress events arrive before counting them.
    await new Promise((resolve) => setTimeout(resolve, 50));
    return {
      ms,
      pieces,
      received,
      events,
      mb_per_s: (pieces * options.piece) / 1e6 / (ms / 1000),
    };
  }
  throw new Error("unknown workload " + mode);
}
